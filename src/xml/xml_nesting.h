#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A file's bytes as TinyXML reads them when it loads the file itself, followed by NUL bytes
// past the farthest any of its reads reaches. The nesting scan and TinyXML both read this one
// copy, so what is checked is what is parsed.
class TinyXmlText
{
public:
    explicit TinyXmlText(std::string_view bytes);

    const char* c_str() const { return text_.data(); }

private:
    std::vector<char> text_;
};

// TinyXML reads, copies and frees elements recursively, so a document nested deep enough
// exhausts the stack. This finds how deep TinyXML would nest the elements of a file's text
// without running it: it reads the text the way TinyXML 2.6 does (comments, CDATA,
// declarations, quoted attribute values, entities, UTF-8 sequences), so that no element
// TinyXML would open is missed. Returns 0 when no element lies deeper than `limit`, else
// the line of the first element that does.
size_t LineNestedDeeperThan(const TinyXmlText& text, size_t limit);

// The same of a file's bytes.
size_t LineNestedDeeperThan(const std::string& text, size_t limit);
