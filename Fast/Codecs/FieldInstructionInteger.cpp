/*
 * Explicitly instantiates each integer field instruction the codec uses: eight plain widths plus
 * the exponent, mantissa and length kinds. The header declares these same eleven as extern
 * templates, so files that include it link against these copies instead of instantiating the
 * templates themselves.
 */
#include "Fast/Codecs/FieldInstructionInteger.h"

namespace Fast {
namespace Codecs {

template class FieldInstructionInteger<int8, ValueType::INT8, true>;
template class FieldInstructionInteger<uchar, ValueType::UINT8, false>;
template class FieldInstructionInteger<int16, ValueType::INT16, true>;
template class FieldInstructionInteger<uint16, ValueType::UINT16, false>;
template class FieldInstructionInteger<int32, ValueType::INT32, true>;
template class FieldInstructionInteger<uint32, ValueType::UINT32, false>;
template class FieldInstructionInteger<int64, ValueType::INT64, true>;
template class FieldInstructionInteger<uint64, ValueType::UINT64, false>;
// Exponent, mantissa and length reuse the plain int32, int64 and uint32 code and differ only in
// the value type reported to the builder.
template class FieldInstructionInteger<int32, ValueType::EXPONENT, true>;
template class FieldInstructionInteger<int64, ValueType::MANTISSA, true>;
template class FieldInstructionInteger<uint32, ValueType::LENGTH, false>;

} // namespace Codecs
} // namespace Fast
