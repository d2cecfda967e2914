/*
 * Builds a template registry from a FAST templates XML file by running a Xerces SAX2 reader over
 * an in-memory copy of the stream. The builder handler turns each start tag into a template,
 * field, segment body or operator. It attaches that item to the element on top of its stack and
 * pushes it there, so nested tags attach to it, and the matching end tag pops it. The end of the
 * document finalises the registry. Reader warnings and errors, missing or bad attributes, unknown
 * tags and too-deep nesting are all thrown as exceptions. The parser's constructor must initialise
 * the platform before parse runs.
 */
#include "Fast/Codecs/XMLTemplateParser.h"
#include "Fast/Codecs/FieldInstructionAscii.h"
#include "Fast/Codecs/FieldInstructionBlob.h"
#include "Fast/Codecs/FieldInstructionDecimal.h"
#include "Fast/Codecs/FieldInstructionGroup.h"
#include "Fast/Codecs/FieldInstructionInteger.h"
#include "Fast/Codecs/FieldInstructionSequence.h"
#include "Fast/Codecs/FieldInstructionTemplateRef.h"
#include "Fast/Codecs/FieldOp.h"
#include "Fast/Codecs/SegmentBody.h"
#include "Fast/Codecs/Template.h"
#include "Fast/Codecs/TemplateRegistry.h"
#include "Fast/Common/Exceptions.h"
#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace Fast {
namespace Codecs {

namespace {

using namespace xercesc;

// Texts from the reader arrive as UTF-16; the library works in UTF-8 whatever the locale.
std::string toUtf8(const XMLCh* text)
{
    // Null and empty input both give an empty string without building a transcoder.
    if (text == nullptr || *text == 0) {
        return std::string();
    }
    // The byte count comes from the transcoder rather than from a terminator.
    TranscodeToStr utf8(text, "UTF-8");
    return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
}

using AttributeMap = std::map<std::string, std::string>;

// Entity expansions a templates file may use before the load is refused.
constexpr XMLSize_t ENTITY_EXPANSION_LIMIT = 1000;

// Answers every request for an external DTD, schema or entity with empty content, so the
// reader never opens a file or a URL.
class NoExternalEntities : public EntityResolver
{
public:
    // Both identifiers are ignored, so a DTD, a schema and an entity all resolve to the same
    // zero-length source.
    InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override
    {
        static const XMLByte nothing[] = { 0 };
        // The last argument false means the source does not adopt the buffer, so the static byte
        // is never freed.
        return new MemBufInputSource(nothing, 0, "external", false);
    }
};

// SAX handler that builds the model. schemaElements_ mirrors the open elements that produced
// something, and its top is where the next child attaches.
class TemplateBuilder : public DefaultHandler
{
public:
    explicit TemplateBuilder(TemplateRegistryPtr registry)
        : registry_(std::move(registry))
    {}

    // Text, whitespace and processing instructions carry nothing for the model and are dropped.
    void startDocument() override {}
    void characters(const XMLCh* const, const XMLSize_t) override {}
    void ignorableWhitespace(const XMLCh* const, const XMLSize_t) override {}
    void processingInstruction(const XMLCh* const, const XMLCh* const) override {}

    void setDocumentLocator(const Locator* const locator) override { locator_ = locator; }

    void startElement(
        const XMLCh* const, const XMLCh* const localname, const XMLCh* const, const Attributes& attrs) override
    {
        // The reader keeps its own stack, but what is built here is finalised and freed
        // recursively: a file nested too deep must not get that far.
        if (++depth_ > XMLTemplateParser::MAX_ELEMENT_DEPTH) {
            throw TemplateDefinitionError(std::string(ErrorCode::S1) + " Template file error at line "
                + std::to_string(locator_ == nullptr ? 0 : locator_->getLineNumber()) + " column "
                + std::to_string(locator_ == nullptr ? 0 : locator_->getColumnNumber())
                + ": elements nested deeper than " + std::to_string(XMLTemplateParser::MAX_ELEMENT_DEPTH) + " levels.");
        }
        // Keyed by qualified name, so a prefixed attribute such as "scp:reset" is looked up with
        // its prefix.
        AttributeMap attributes;
        for (XMLSize_t i = 0; i < attrs.getLength(); ++i) {
            attributes[toUtf8(attrs.getQName(i))] = toUtf8(attrs.getValue(i));
        }
        // Every recognised tag is handled in build. An unknown tag throws there.
        build(toUtf8(localname), attributes);
    }

    void endElement(const XMLCh* const, const XMLCh* const localname, const XMLCh* const) override
    {
        // Runs for every end tag, matching the increment in startElement. An element refused at
        // its start throws, so it never reaches this point.
        --depth_;
        const std::string tag = toUtf8(localname);
        // Elements that pushed nothing, such as "templates" and "typeRef", have a different tag on
        // top of the stack. The tag check keeps their end tags from popping the enclosing element.
        // Nested same-named tags, such as a group inside a group, each pushed once and each pop
        // once.
        if (tag != "templates" && !schemaElements_.empty() && schemaElements_.back().first == tag) {
            schemaElements_.pop_back();
        }
    }

    // Runs only after the whole document has been read. A throw from any handler ends the parse
    // first, so a partly built registry is never finalised.
    void endDocument() override { registry_->finalize(); }

    // A warning aborts the load just as an error does.
    void warning(const SAXParseException& e) override { fail("warning", e); }
    void error(const SAXParseException& e) override { fail("error", e); }
    void fatalError(const SAXParseException& e) override { fail("fatal error", e); }

private:
    // Reports the position from the exception itself, not from the locator.
    [[noreturn]] static void fail(const char* kind, const SAXParseException& e)
    {
        throw TemplateDefinitionError(std::string(ErrorCode::S1) + " Template file " + kind + " at line "
            + std::to_string(e.getLineNumber()) + " column " + std::to_string(e.getColumnNumber()) + ": "
            + toUtf8(e.getMessage()));
    }

    // Reports whether the attribute is present. value is left untouched when it is absent.
    static bool getOptional(const AttributeMap& attributes, const char* name, std::string& value)
    {
        auto found = attributes.find(name);
        if (found == attributes.end()) {
            return false;
        }
        value = found->second;
        return true;
    }

    // Absent and empty-valued attributes both give an empty string here.
    static std::string getOptional(const AttributeMap& attributes, const char* name)
    {
        std::string value;
        getOptional(attributes, name, value);
        return value;
    }

    // Throws when the attribute is absent. An empty value is still accepted.
    static std::string getRequired(const AttributeMap& attributes, const char* name)
    {
        std::string value;
        if (!getOptional(attributes, name, value)) {
            throw TemplateDefinitionError(std::string(ErrorCode::S1) + " Missing required attribute \"" + name + "\"");
        }
        return value;
    }

    // Only the first letter counts, ignoring case: "true", "Yes" and "t" give true, and "false"
    // and "no" give false. An empty value or "1" throws. Returns false only when the attribute is
    // absent, and then value is unchanged.
    static bool getBoolean(const AttributeMap& attributes, const char* name, bool& value)
    {
        std::string text;
        if (!getOptional(attributes, name, text)) {
            return false;
        }
        const char first = text.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        if (first == 'T' || first == 'Y') {
            value = true;
        } else if (first == 'F' || first == 'N') {
            value = false;
        } else {
            throw TemplateDefinitionError(std::string(ErrorCode::S1) + " Invalid boolean \"" + name + "=\"" + text);
        }
        return true;
    }

    // An empty stack means no template is open, for example a <string> before any <template>, or
    // directly under <templates>.
    SchemaElement& parent(const std::string& tag)
    {
        if (schemaElements_.empty()) {
            throw TemplateDefinitionError(std::string(ErrorCode::S1) + " <" + tag + "> outside of a template.");
        }
        return *schemaElements_.back().second;
    }

    void push(const std::string& tag, SchemaElementPtr element)
    {
        schemaElements_.emplace_back(tag, std::move(element));
    }

    // Reads "id" and "presence" of a field and attaches it to the enclosing element.
    void addField(const std::string& tag, const AttributeMap& attributes, const FieldInstructionPtr& field)
    {
        // The id is set only when present, so the field otherwise keeps its own default.
        std::string id;
        if (getOptional(attributes, "id", id)) {
            field->setId(id);
        }
        // Presence must be read before the field is attached and pushed, while only this field is
        // affected.
        readPresence(attributes, *field);
        parent(tag).addInstruction(field);
        push(tag, field);
    }

    // "mandatory" sets a mandatory field. Any other value, such as "optional", sets it optional.
    // An absent attribute leaves the field's default.
    static void readPresence(const AttributeMap& attributes, FieldInstruction& field)
    {
        std::string presence;
        if (getOptional(attributes, "presence", presence)) {
            field.setPresence(presence == "mandatory");
        }
    }

    template <typename INSTRUCTION>
    void addInteger(const std::string& tag, const AttributeMap& attributes)
    {
        // name is required and ns defaults to empty.
        auto field = boost::make_shared<INSTRUCTION>(getRequired(attributes, "name"), getOptional(attributes, "ns"));
        std::string id;
        if (getOptional(attributes, "id", id)) {
            field->setId(id);
        }
        readPresence(attributes, *field);
        // ignore_overflows is read only for int32. It is true when its value starts with 'y' or
        // 'Y', and any other value sets it false.
        if (tag == "int32") {
            std::string ignore;
            if (getOptional(attributes, "ignore_overflows", ignore)) {
                field->setIgnoreOverflow(!ignore.empty() && std::tolower(static_cast<unsigned char>(ignore[0])) == 'y');
            }
        }
        parent(tag).addInstruction(field);
        push(tag, field);
    }

    template <typename INSTRUCTION>
    void addSegment(const std::string& tag, const AttributeMap& attributes, bool sequence)
    {
        // Segment fields take the same id, presence and dictionary attributes as other fields.
        auto field = boost::make_shared<INSTRUCTION>(getRequired(attributes, "name"), getOptional(attributes, "ns"));
        std::string id;
        if (getOptional(attributes, "id", id)) {
            field->setId(id);
        }
        readPresence(attributes, *field);
        std::string dictionary;
        if (getOptional(attributes, "dictionary", dictionary)) {
            field->setDictionaryName(dictionary);
        }
        auto body = boost::make_shared<SegmentBody>(0);
        if (sequence) {
            // isMandatory depends on the presence read above, so readPresence must come before
            // this call. Only sequences may take a length instruction.
            body->allowLengthInstruction(field->isMandatory());
        }
        field->setSegmentBody(body);
        parent(tag).addInstruction(field);
        // The body is pushed rather than the field, so the nested fields that follow are added to
        // the body. The field itself never becomes a parent.
        push(tag, body);
    }

    template <typename OPERATOR>
    void addOperator(const std::string& tag, const AttributeMap& attributes)
    {
        // Operators are pushed too, so their own end tag pops them and not their field.
        auto op = boost::make_shared<OPERATOR>();
        std::string text;
        if (getOptional(attributes, "dictionary", text)) {
            op->setDictionaryName(text);
        }
        // nsKey is read only together with key.
        if (getOptional(attributes, "key", text)) {
            op->setKey(text);
            op->setKeyNamespace(getOptional(attributes, "nsKey"));
        }
        if (getOptional(attributes, "value", text)) {
            op->setValue(text);
        }
        if (getOptional(attributes, "pmap", text)) {
            // Parsed in base 10. Text that is not a number gives 0.
            op->setPMapBit(static_cast<size_t>(static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10))));
        }
        // Attaches the operator to the field on top of the stack, so an operator outside a field
        // fails in that element's setFieldOp.
        parent(tag).setFieldOp(op);
        push(tag, op);
    }

    template <typename OPERATOR>
    void addValueOperator(const std::string& tag, const AttributeMap& attributes, bool required)
    {
        auto op = boost::make_shared<OPERATOR>();
        std::string value;
        // constant must carry a value and throws without one. For default the value may be left
        // out.
        if (required) {
            op->setValue(getRequired(attributes, "value"));
        } else if (getOptional(attributes, "value", value)) {
            op->setValue(value);
        }
        parent(tag).setFieldOp(op);
        push(tag, op);
    }

    template <typename INSTRUCTION>
    FieldInstructionPtr decimalPart(const std::string& tag, const AttributeMap& attributes)
    {
        // A part is named after its decimal ("Px.exponent"), so its error texts and its
        // dictionary key are the same in every run; "." keeps it apart from the decimal's own entry.
        boost::shared_ptr<INSTRUCTION> part;
        // If the enclosing element is not a field, for example a part placed outside a decimal,
        // the part is built without a name.
        if (const auto* decimal = dynamic_cast<const FieldInstruction*>(&parent(tag))) {
            const auto& identity = decimal->getIdentity();
            part = boost::make_shared<INSTRUCTION>(identity.getLocalName() + "." + tag, identity.getNamespace());
        } else {
            part = boost::make_shared<INSTRUCTION>();
        }
        readPresence(attributes, *part);
        return part;
    }

    void addTemplate(const AttributeMap& attributes)
    {
        // The template is created in full from its attributes before it is registered.
        auto value = boost::make_shared<Template>();
        value->setTemplateName(getRequired(attributes, "name"));
        value->setNamespace(getOptional(attributes, "ns"));
        value->setTemplateNamespace(getOptional(attributes, "templateNs"));
        std::string text;
        if (getOptional(attributes, "id", text)) {
            // A non-numeric id makes lexical_cast throw bad_lexical_cast, not a
            // TemplateDefinitionError.
            value->setId(boost::lexical_cast<template_id_t>(text));
        }
        if (getOptional(attributes, "dictionary", text)) {
            value->setDictionaryName(text);
        }
        bool flag = false;
        // "reset" is tried first. "scp:reset" is read only when "reset" is absent, and the
        // template keeps its own reset setting when neither is present.
        if (getBoolean(attributes, "reset", flag) || getBoolean(attributes, "scp:reset", flag)) {
            value->setReset(flag);
        }
        flag = false;
        if (getBoolean(attributes, "ignore", flag)) {
            value->setIgnore(flag);
        }
        // The template is registered before its body exists. Its fields are added later through
        // the stack, so registration must not depend on them.
        registry_->addTemplate(value);
        push("template", value);
    }

    void build(const std::string& tag, const AttributeMap& attributes)
    {
        // The root element only sets the registry-wide dictionary name and pushes nothing. Its end
        // tag is excluded from popping explicitly.
        if (tag == "templates") {
            getOptional(attributes, "ns");
            getOptional(attributes, "templateNs");
            std::string dictionary;
            if (getOptional(attributes, "dictionary", dictionary)) {
                registry_->setDictionaryName(dictionary);
            }
        } else if (tag == "template") {
            addTemplate(attributes);
        } else if (tag == "typeRef") {
            // A type reference applies to the element that encloses it and pushes nothing.
            std::string name = getRequired(attributes, "name");
            parent(tag).setApplicationType(name, getOptional(attributes, "ns"));
        } else if (tag == "int8") {
            addInteger<FieldInstructionInt8>(tag, attributes);
        } else if (tag == "uInt8") {
            addInteger<FieldInstructionUInt8>(tag, attributes);
        } else if (tag == "int16") {
            addInteger<FieldInstructionInt16>(tag, attributes);
        } else if (tag == "uInt16") {
            addInteger<FieldInstructionUInt16>(tag, attributes);
        } else if (tag == "int32") {
            addInteger<FieldInstructionInt32>(tag, attributes);
        } else if (tag == "uInt32") {
            addInteger<FieldInstructionUInt32>(tag, attributes);
        } else if (tag == "int64") {
            addInteger<FieldInstructionInt64>(tag, attributes);
        } else if (tag == "uInt64") {
            addInteger<FieldInstructionUInt64>(tag, attributes);
        } else if (tag == "decimal") {
            addField(tag, attributes,
                boost::make_shared<FieldInstructionDecimal>(
                    getRequired(attributes, "name"), getOptional(attributes, "ns")));
        } else if (tag == "string") {
            std::string name = getRequired(attributes, "name");
            std::string ns = getOptional(attributes, "ns");
            // Only "unicode" selects the UTF-8 field. An absent charset and any other value give
            // an ASCII string.
            std::string charset = "ascii";
            getOptional(attributes, "charset", charset);
            FieldInstructionPtr field;
            if (charset == "unicode") {
                field = boost::make_shared<FieldInstructionUtf8>(name, ns);
            } else {
                field = boost::make_shared<FieldInstructionAscii>(name, ns);
            }
            addField(tag, attributes, field);
        } else if (tag == "byteVector") {
            addField(tag, attributes,
                boost::make_shared<FieldInstructionByteVector>(
                    getRequired(attributes, "name"), getOptional(attributes, "ns")));
        } else if (tag == "group") {
            addSegment<FieldInstructionGroup>(tag, attributes, false);
        } else if (tag == "sequence") {
            addSegment<FieldInstructionSequence>(tag, attributes, true);
        } else if (tag == "nop") {
            addOperator<FieldOpNop>(tag, attributes);
        } else if (tag == "constant") {
            addValueOperator<FieldOpConstant>(tag, attributes, true);
        } else if (tag == "default") {
            addValueOperator<FieldOpDefault>(tag, attributes, false);
        } else if (tag == "copy") {
            addOperator<FieldOpCopy>(tag, attributes);
        } else if (tag == "delta") {
            addOperator<FieldOpDelta>(tag, attributes);
        } else if (tag == "increment") {
            addOperator<FieldOpIncrement>(tag, attributes);
        } else if (tag == "tail") {
            addOperator<FieldOpTail>(tag, attributes);
        } else if (tag == "length") {
            // A length element reads no presence. It is attached through addLengthInstruction, so
            // it is accepted only where the enclosing element allows it.
            auto field = boost::make_shared<FieldInstructionLength>(
                getRequired(attributes, "name"), getOptional(attributes, "ns"));
            std::string id;
            if (getOptional(attributes, "id", id)) {
                field->setId(id);
            }
            parent(tag).addLengthInstruction(field);
            push(tag, field);
        } else if (tag == "exponent") {
            auto part = decimalPart<FieldInstructionExponent>(tag, attributes);
            // The part is built with its enclosing element as parent, then set as that element's
            // exponent.
            parent(tag).setExponentInstruction(part);
            push(tag, part);
        } else if (tag == "mantissa") {
            auto part = decimalPart<FieldInstructionMantissa>(tag, attributes);
            parent(tag).setMantissaInstruction(part);
            push(tag, part);
        } else if (tag == "templateRef") {
            // A name makes the reference static, resolved by name and namespace. Without a name it
            // is a dynamic reference.
            FieldInstructionPtr reference;
            std::string name;
            if (getOptional(attributes, "name", name)) {
                reference = boost::make_shared<FieldInstructionStaticTemplateRef>(name, getOptional(attributes, "ns"));
            } else {
                reference = boost::make_shared<FieldInstructionDynamicTemplateRef>();
            }
            parent(tag).addInstruction(reference);
            push(tag, reference);
        } else {
            throw TemplateDefinitionError(std::string(ErrorCode::S1) + " Unknown XML tag: " + tag);
        }
    }

    TemplateRegistryPtr registry_;
    // Tag and element of each open element that produced something, innermost last.
    std::vector<std::pair<std::string, SchemaElementPtr>> schemaElements_;
    const Locator* locator_ = nullptr;
    // Current element nesting, checked against MAX_ELEMENT_DEPTH on each start tag.
    size_t depth_ = 0;
};

} // namespace

namespace {
// The library's set-up and tear-down are not thread-safe, and parsers are made on several
// threads (the connections' and the recovery client's).
std::mutex& platformMutex()
{
    // A function-local static is constructed on first use, and that construction is thread-safe in
    // C++11, so every parser shares one mutex.
    static std::mutex mutex;
    return mutex;
}
} // namespace

XMLTemplateParser::XMLTemplateParser()
{
    // Each parser initialises once and terminates once in its destructor. The lock keeps these
    // calls from different threads from overlapping.
    std::lock_guard<std::mutex> lock(platformMutex());
    XMLPlatformUtils::Initialize();
}

XMLTemplateParser::~XMLTemplateParser()
{
    std::lock_guard<std::mutex> lock(platformMutex());
    XMLPlatformUtils::Terminate();
}

TemplateRegistryPtr XMLTemplateParser::parse(std::istream& templateStream)
{
    // Checked before any reader is built, so a failed stream costs nothing.
    if (!templateStream.good()) {
        throw TemplateDefinitionError(std::string(ErrorCode::S1) + " Can't read XML templates.");
    }
    auto registry = boost::make_shared<TemplateRegistry>();
    TemplateBuilder builder(registry);
    NoExternalEntities resolver;
    SecurityManager security;
    security.setEntityExpansionLimit(ENTITY_EXPANSION_LIMIT);

    // Declared after the builder, resolver and security manager, so it is destroyed before the
    // objects it points to.
    std::unique_ptr<SAX2XMLReader> reader(XMLReaderFactory::createXMLReader(XMLPlatformUtils::fgMemoryManager));
    reader->setContentHandler(&builder);
    reader->setErrorHandler(&builder);
    reader->setEntityResolver(&resolver);
    // Schema processing is turned on, but no schema is ever loaded. Together with the entity
    // resolver, nothing outside the buffer is read.
    reader->setFeature(XMLUni::fgXercesSchema, true);
    reader->setFeature(XMLUni::fgXercesLoadSchema, false);
    reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    // The limit makes the reader refuse a file that expands more than ENTITY_EXPANSION_LIMIT
    // entities.
    reader->setProperty(XMLUni::fgXercesSecurityManager, &security);

    // The size is found by seeking to the end, so the stream must be seekable. An unseekable
    // stream gives -1 and is refused below.
    templateStream.seekg(0, std::ios::end);
    const std::streamoff length = templateStream.tellg();
    templateStream.seekg(0, std::ios::beg);
    if (length < 0 || !templateStream.good()) {
        throw TemplateDefinitionError(std::string(ErrorCode::S1) + " Can't read XML templates.");
    }
    std::vector<char> buffer(static_cast<size_t>(length));
    templateStream.read(buffer.data(), length);
    // A short read, such as a stream that shrank after it was measured, is refused rather than
    // parsed as truncated XML.
    if (templateStream.gcount() != length) {
        throw TemplateDefinitionError(std::string(ErrorCode::S1) + " Can't read XML templates.");
    }
    // The source does not adopt the buffer, which stays alive until parse returns.
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(buffer.data()), buffer.size(), "FAST", false);
    // Handlers may throw out of this call. The registry is returned only when endDocument has
    // finalised it.
    reader->parse(source);
    return registry;
}

} // namespace Codecs
} // namespace Fast
