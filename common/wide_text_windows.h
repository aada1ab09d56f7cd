#pragma once
// UTF-8 inside the program, UTF-16 at the Windows calls.
#include <string>
#include <string_view>
#include <vector>

namespace formiqa {

std::wstring wide(std::string_view utf8Text);
std::string utf8(std::wstring_view wideText);

// The system's text for a Windows error code, without its line break.
std::string systemErrorText(unsigned long code);

// One command line from a program and its arguments, each quoted so that the C runtime's parser
// hands the program exactly these arguments back.
std::wstring commandLine(const std::vector<std::wstring>& arguments);

}  // namespace formiqa
