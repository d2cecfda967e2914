#pragma once
#include "Fast/Codecs/SegmentBody.h"
#include "Fast/Common/Types.h"
#include <string>

namespace Fast {
namespace Codecs {

// One FAST template: a segment body with its identifier, names and reset/ignore flags.
class Template : public SegmentBody
{
public:
    Template();
    ~Template() override;

    void setId(template_id_t id) { templateId_ = id; }
    template_id_t getId() const { return templateId_; }
    void setTemplateName(const std::string& name) { templateName_ = name; }
    const std::string& getTemplateName() const { return templateName_; }
    void setTemplateNamespace(const std::string& ns) { templateNamespace_ = ns; }
    const std::string& getTemplateNamespace() const { return templateNamespace_; }
    void setNamespace(const std::string& ns) { namespace_ = ns; }
    const std::string& getNamespace() const { return namespace_; }
    void setReset(bool reset) { reset_ = reset; }
    bool getReset() const { return reset_; }
    void setIgnore(bool ignore) { ignore_ = ignore; }
    bool getIgnore() const { return ignore_; }

    // Also refuses a template that expands to more fields than a message may hold
    // (TemplateRegistry::MAX_TEMPLATE_FIELDS).
    void finalize(TemplateRegistry& registry) override;
    bool isTemplate() const override { return true; }

    // The name alone, or name TAB template namespace.
    static void qualifyName(std::string& out, const std::string& name, const std::string& templateNamespace);

private:
    template_id_t templateId_ = 0;
    std::string templateName_;
    std::string templateNamespace_;
    std::string namespace_;
    bool reset_ = false;
    bool ignore_ = false;
};

} // namespace Codecs
} // namespace Fast
