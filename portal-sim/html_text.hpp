// Escaping of text written into HTML.
#pragma once

#include <string>

// Escapes &, <, >, " and ' so the text is safe in element content and attribute values.
std::string escapeHtml(const std::string& text);
