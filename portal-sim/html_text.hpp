// Escaping of text written into HTML.
#pragma once

#include <string>

// Escapes &, <, >, " and ' so the text is safe in element content and attribute values.
std::string escapeHtml(const std::string& text);

// A JavaScript string literal of the text that is safe inside a script element ("</" is broken).
std::string scriptString(const std::string& text);
