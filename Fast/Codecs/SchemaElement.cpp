/*
 * Default behaviour for every schema element: finalize does nothing and each other hook throws
 * TemplateDefinitionError, so a child can be handed to any element and only a subclass that
 * overrides the matching hook accepts it.
 */
#include "Fast/Codecs/SchemaElement.h"
#include "Fast/Codecs/FieldOp.h"
#include "Fast/Common/Exceptions.h"

namespace Fast {
namespace Codecs {

SchemaElement::~SchemaElement() = default;

// An element with nothing to resolve needs no work when the registry finalizes.
void SchemaElement::finalize(TemplateRegistry&) {}

void SchemaElement::addTemplate(const TemplatePtr&)
{
    throw TemplateDefinitionError("<template> not allowed in this context.");
}

void SchemaElement::setFieldOp(const FieldOpPtr& fieldOp)
{
    // fieldOp is dereferenced to name the rejected operator in the message.
    throw TemplateDefinitionError(
        "Field operation <" + FieldOp::opName(fieldOp->opType()) + "> not allowed in this context.");
}

void SchemaElement::setApplicationType(const std::string&, const std::string&)
{
    throw TemplateDefinitionError("<typeRef> not allowed in this context.");
}

void SchemaElement::addLengthInstruction(const FieldInstructionPtr&)
{
    throw TemplateDefinitionError("<length> not allowed in this context.");
}

void SchemaElement::addInstruction(const FieldInstructionPtr&)
{
    throw TemplateDefinitionError("Field instruction not allowed in this context.");
}

// The mantissa and exponent accessors here and below work only in an override; on any other
// element both the setter and the getter throw.
void SchemaElement::setMantissaInstruction(const FieldInstructionPtr&)
{
    throw TemplateDefinitionError("Mantissa applies only to Decimal Field instruction.");
}

void SchemaElement::getMantissaInstruction(FieldInstructionCPtr&) const
{
    throw TemplateDefinitionError("Mantissa applies only to Decimal Field instruction.");
}

void SchemaElement::setExponentInstruction(const FieldInstructionPtr&)
{
    throw TemplateDefinitionError("Exponent applies only to Decimal Field instruction.");
}

void SchemaElement::getExponentInstruction(FieldInstructionCPtr&) const
{
    throw TemplateDefinitionError("Exponent applies only to Decimal Field instruction.");
}

} // namespace Codecs
} // namespace Fast
