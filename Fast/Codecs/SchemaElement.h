/*
 * Forward declarations and shared-pointer aliases for the codec's schema classes, and the
 * SchemaElement base with the virtual hooks through which a child is attached to an element; the
 * C-suffixed aliases point to const objects, for readers that must not change a finished element.
 */
#pragma once
#include <boost/shared_ptr.hpp>
#include <string>

namespace Fast {
namespace Codecs {

// Declared only, so this header can name these classes in aliases and signatures without including
// their definitions.
class SchemaElement;
class FieldOp;
class FieldInstruction;
class SegmentBody;
class Template;
class TemplateRegistry;
class DictionaryIndexer;
class Decoder;
class Context;

using SchemaElementPtr = boost::shared_ptr<SchemaElement>;
using FieldOpPtr = boost::shared_ptr<FieldOp>;
using FieldOpCPtr = boost::shared_ptr<const FieldOp>;
using FieldInstructionPtr = boost::shared_ptr<FieldInstruction>;
using FieldInstructionCPtr = boost::shared_ptr<const FieldInstruction>;
using SegmentBodyPtr = boost::shared_ptr<SegmentBody>;
using SegmentBodyCPtr = boost::shared_ptr<const SegmentBody>;
using TemplatePtr = boost::shared_ptr<Template>;
using TemplateCPtr = boost::shared_ptr<const Template>;
using TemplateRegistryPtr = boost::shared_ptr<TemplateRegistry>;
using TemplateRegistryCPtr = boost::shared_ptr<const TemplateRegistry>;

// Common base of everything a templates file turns into objects; the defaults reject a
// child element placed where it does not belong.
class SchemaElement
{
public:
    // Virtual so that an element held through a base pointer, as the aliases allow, is destroyed
    // as its real type.
    virtual ~SchemaElement();
    virtual void finalize(TemplateRegistry& registry);
    virtual void addTemplate(const TemplatePtr& value);
    virtual void setFieldOp(const FieldOpPtr& fieldOp);
    virtual void setApplicationType(const std::string& type, const std::string& ns);
    virtual void addLengthInstruction(const FieldInstructionPtr& field);
    virtual void addInstruction(const FieldInstructionPtr& field);
    virtual void setMantissaInstruction(const FieldInstructionPtr& field);
    // The result comes back through the out parameter; the default throws rather than leave it
    // unchanged.
    virtual void getMantissaInstruction(FieldInstructionCPtr& field) const;
    virtual void setExponentInstruction(const FieldInstructionPtr& field);
    virtual void getExponentInstruction(FieldInstructionCPtr& field) const;
};

} // namespace Codecs
} // namespace Fast
