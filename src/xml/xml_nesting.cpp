#include "src/xml/xml_nesting.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// How TinyXML reads text and attribute values after its first declaration: as UTF-8, a
// sequence's first byte makes it step over the whole sequence, whatever the bytes are.
enum class Encoding { Unknown, Utf8, Legacy };

// The parts of a document TinyXML tells apart by their first bytes.
enum class Kind { None, Declaration, Comment, CData, Unknown, Element };

// Reads like TinyXML 2.6: each step mirrors one of its reading functions and gives up
// (nullptr) exactly where that function gives up, since TinyXML opens no element after it.
// Its recursion stops one element past the limit.
class NestingScanner
{
public:
    NestingScanner(const char* text, size_t limit, bool utf8WhenUnsure)
        : text_(text)
        , limit_(limit)
        , utf8WhenUnsure_(utf8WhenUnsure)
    {}

    // The first element nested deeper than the limit, or nullptr.
    const char* Run()
    {
        const char* p = text_;
        if (Equal(p, "\xef\xbb\xbf", false)) {
            encoding_ = Encoding::Utf8;
        }
        p = SkipSpace(p);
        while (p != nullptr && *p != 0) {
            const Kind kind = Identify(p);
            if (kind == Kind::None) {
                break;
            }
            std::string declared;
            p = Parse(kind, p, 0, &declared);
            if (kind == Kind::Declaration && encoding_ == Encoding::Unknown) {
                encoding_ = Declared(declared);
            }
            p = SkipSpace(p);
        }
        return tooDeep_;
    }

    // The declared encoding held an entity, whose value decides the reading: both are tried.
    bool Unsure() const { return unsure_; }

private:
    static bool IsSpace(char c) { return c != 0 && std::strchr(" \t\n\v\f\r", c) != nullptr; }
    static bool IsAlpha(unsigned char c) { return c >= 127 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsAlnum(unsigned char c) { return IsAlpha(c) || (c >= '0' && c <= '9'); }
    static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

    // TinyXML's table of UTF-8 sequence lengths by first byte.
    static int SequenceLength(unsigned char c)
    {
        if (c >= 0xc2 && c <= 0xdf) {
            return 2;
        }
        if (c >= 0xe0 && c <= 0xef) {
            return 3;
        }
        if (c >= 0xf0 && c <= 0xf4) {
            return 4;
        }
        return 1;
    }

    Encoding Declared(const std::string& value)
    {
        if (value.find('&') != std::string::npos) {
            unsure_ = true;
            return utf8WhenUnsure_ ? Encoding::Utf8 : Encoding::Legacy;
        }
        if (value.empty() || Equal(value.c_str(), "UTF-8", true) || Equal(value.c_str(), "UTF8", true)) {
            return Encoding::Utf8;
        }
        return Encoding::Legacy;
    }

    // A prefix match, as TinyXML compares.
    static bool Equal(const char* p, const char* tag, bool ignoreCase)
    {
        if (p == nullptr || *p == 0) {
            return false;
        }
        for (; *tag != 0; ++p, ++tag) {
            if (*p == 0 || (ignoreCase ? Lower(*p) != Lower(*tag) : *p != *tag)) {
                return false;
            }
        }
        return true;
    }

    const char* SkipSpace(const char* p) const
    {
        if (p == nullptr || *p == 0) {
            return nullptr;
        }
        while (*p != 0) {
            const auto* u = reinterpret_cast<const unsigned char*>(p);
            // UTF-8 byte order marks count as white space there.
            if (encoding_ == Encoding::Utf8 && u[0] == 0xef
                && ((u[1] == 0xbb && u[2] == 0xbf) || (u[1] == 0xbf && (u[2] == 0xbe || u[2] == 0xbf)))) {
                p += 3;
            } else if (IsSpace(*p)) {
                ++p;
            } else {
                break;
            }
        }
        return p;
    }

    // A character of text or of an attribute value.
    const char* Char(const char* p) const
    {
        const int length = encoding_ == Encoding::Utf8 ? SequenceLength(static_cast<unsigned char>(*p)) : 1;
        if (length > 1) {
            return p + length;
        }
        return *p == '&' ? Entity(p) : p + 1;
    }

    // A numeric reference runs to the next ';' and is read backwards to its 'x' or '#',
    // which need not be its own: it can step over markup.
    static const char* Entity(const char* p)
    {
        if (p[1] == '#' && p[2] != 0) {
            const bool hex = p[2] == 'x';
            if (hex && p[3] == 0) {
                return nullptr;
            }
            const char* end = std::strchr(p + (hex ? 3 : 2), ';');
            if (end == nullptr) {
                return nullptr;
            }
            for (const char* q = end - 1; *q != (hex ? 'x' : '#'); --q) {
                const bool digit = (*q >= '0' && *q <= '9')
                    || (hex && ((*q >= 'a' && *q <= 'f') || (*q >= 'A' && *q <= 'F')));
                if (!digit) {
                    return nullptr;
                }
            }
            return end + 1;
        }
        for (const char* named : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" }) {
            if (std::strncmp(named, p, std::strlen(named)) == 0) {
                return p + std::strlen(named);
            }
        }
        return p + 1;
    }

    const char* Text(const char* p, const char* end, bool trim) const
    {
        if (trim) {
            p = SkipSpace(p);
        }
        while (p != nullptr && *p != 0 && !Equal(p, end, false)) {
            p = IsSpace(*p) ? p + 1 : Char(p);
        }
        if (p != nullptr && *p != 0) {
            p += std::strlen(end);
        }
        return p != nullptr && *p != 0 ? p : nullptr;
    }

    static const char* Name(const char* p)
    {
        if (p == nullptr || !(IsAlpha(static_cast<unsigned char>(*p)) || *p == '_')) {
            return nullptr;
        }
        while (*p != 0 && (IsAlnum(static_cast<unsigned char>(*p)) || std::strchr("_-.:", *p) != nullptr)) {
            ++p;
        }
        return p;
    }

    const char* Attribute(const char* p, std::string* value) const
    {
        p = Name(SkipSpace(p));
        if (p == nullptr || *p == 0) {
            return nullptr;
        }
        p = SkipSpace(p);
        if (p == nullptr || *p != '=') {
            return nullptr;
        }
        p = SkipSpace(p + 1);
        if (p == nullptr) {
            return nullptr;
        }
        const char* start = p;
        if (*p == '\'' || *p == '"') {
            const char quote[] = { *p, 0 };
            p = Text(p + 1, quote, false);
            if (p != nullptr && value != nullptr) {
                value->assign(start + 1, p - 1);
            }
            return p;
        }
        while (*p != 0 && !IsSpace(*p) && *p != '/' && *p != '>') {
            if (*p == '\'' || *p == '"') {
                return nullptr;
            }
            ++p;
        }
        if (value != nullptr) {
            value->assign(start, p);
        }
        return p;
    }

    Kind Identify(const char* p) const
    {
        p = SkipSpace(p);
        if (p == nullptr || *p != '<') {
            return Kind::None;
        }
        if (Equal(p, "<?xml", true)) {
            return Kind::Declaration;
        }
        if (Equal(p, "<!--", false)) {
            return Kind::Comment;
        }
        if (Equal(p, "<![CDATA[", false)) {
            return Kind::CData;
        }
        if (Equal(p, "<!", false)) {
            return Kind::Unknown;
        }
        if (IsAlpha(static_cast<unsigned char>(p[1])) || p[1] == '_') {
            return Kind::Element;
        }
        return Kind::Unknown;
    }

    // One part, from its '<'; `depth` is the number of elements around it.
    const char* Parse(Kind kind, const char* p, size_t depth, std::string* declared)
    {
        switch (kind) {
        case Kind::Declaration:
            return Declaration(p, declared);
        case Kind::Comment:
            p += 4;
            while (*p != 0 && !Equal(p, "-->", false)) {
                ++p;
            }
            return *p != 0 ? p + 3 : p;
        case Kind::CData:
            p += 9;
            while (*p != 0 && !Equal(p, "]]>", false)) {
                ++p;
            }
            return Text(p, "]]>", false);
        case Kind::Unknown:
            p = std::strchr(p, '>');
            return p != nullptr ? p + 1 : nullptr;
        case Kind::Element:
            return Element(p, depth + 1);
        case Kind::None:
            break;
        }
        return nullptr;
    }

    const char* Declaration(const char* p, std::string* encoding) const
    {
        p += 5;
        while (p != nullptr && *p != 0) {
            if (*p == '>') {
                return p + 1;
            }
            p = SkipSpace(p);
            if (Equal(p, "version", true) || Equal(p, "standalone", true)) {
                p = Attribute(p, nullptr);
            } else if (Equal(p, "encoding", true)) {
                p = Attribute(p, encoding);
            } else {
                while (p != nullptr && *p != 0 && *p != '>' && !IsSpace(*p)) {
                    ++p;
                }
            }
        }
        return nullptr;
    }

    const char* Element(const char* p, size_t depth)
    {
        if (depth > limit_) {
            tooDeep_ = p;
            return nullptr;
        }
        const char* name = SkipSpace(p + 1);
        p = Name(name);
        if (p == nullptr || *p == 0) {
            return nullptr;
        }
        const std::string_view tag(name, p - name);
        while (p != nullptr && *p != 0) {
            p = SkipSpace(p);
            if (p == nullptr) {
                return nullptr;
            }
            if (*p == '/') {
                return p[1] == '>' ? p + 2 : nullptr;
            }
            if (*p == '>') {
                p = Content(p + 1, depth);
                if (p == nullptr || *p == 0 || !Equal(p, "</", false)
                    || std::strncmp(p + 2, tag.data(), tag.size()) != 0) {
                    return nullptr;
                }
                p = SkipSpace(p + 2 + tag.size());
                return p != nullptr && *p == '>' ? p + 1 : nullptr;
            }
            p = Attribute(p, nullptr);
        }
        return nullptr;
    }

    // What lies between an element's tags, up to its end tag.
    const char* Content(const char* p, size_t depth)
    {
        p = SkipSpace(p);
        while (p != nullptr && *p != 0) {
            if (*p != '<') {
                p = Text(p, "<", true);
                p = p != nullptr ? p - 1 : nullptr;
            } else if (Equal(p, "</", false)) {
                return p;
            } else {
                p = Parse(Identify(p), p, depth, nullptr);
            }
            p = SkipSpace(p);
        }
        return p;
    }

    const char* text_;
    size_t limit_;
    bool utf8WhenUnsure_;
    Encoding encoding_ = Encoding::Unknown;
    bool unsure_ = false;
    const char* tooDeep_ = nullptr;
};

} // namespace

TinyXmlText::TinyXmlText(std::string_view bytes)
    // A UTF-8 lead byte makes TinyXML step over the whole sequence it begins, NUL or not: it
    // reads up to 3 bytes past the NUL that ends its text (found on millions of generated
    // documents ending at a guard page). The rest is a margin.
    : text_(bytes.size() + 16, 0)
{
    // Line ends made LF up to the first NUL, which ends the text, as TinyXML does in place
    // when it loads a file: the bytes after that NUL stay as they were, and a UTF-8 sequence
    // may step into them.
    std::copy(bytes.begin(), bytes.end(), text_.begin());
    char* q = text_.data();
    for (const char* p = text_.data(); *p != 0;) {
        if (*p == '\r') {
            *q++ = '\n';
            p += p[1] == '\n' ? 2 : 1;
        } else {
            *q++ = *p++;
        }
    }
    *q = 0;
}

size_t LineNestedDeeperThan(const TinyXmlText& text, size_t limit)
{
    NestingScanner scanner(text.c_str(), limit, false);
    const char* found = scanner.Run();
    if (found == nullptr && scanner.Unsure()) {
        found = NestingScanner(text.c_str(), limit, true).Run();
    }
    if (found == nullptr) {
        return 0;
    }
    return static_cast<size_t>(std::count(text.c_str(), found, '\n')) + 1;
}

size_t LineNestedDeeperThan(const std::string& text, size_t limit)
{
    return LineNestedDeeperThan(TinyXmlText(text), limit);
}
