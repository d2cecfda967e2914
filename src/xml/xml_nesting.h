#pragma once
#include <cstddef>
#include <string>

// TinyXML reads, copies and frees elements recursively, so a document nested deep enough
// exhausts the stack. This finds how deep TinyXML would nest the elements of a file's text
// without running it: it reads the text the way TinyXML 2.6 does (comments, CDATA,
// declarations, quoted attribute values, entities, UTF-8 sequences), so that no element
// TinyXML would open is missed. Returns 0 when no element lies deeper than `limit`, else
// the line of the first element that does.
size_t LineNestedDeeperThan(const std::string& text, size_t limit);
