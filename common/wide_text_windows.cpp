/*
 * Converts text between UTF-8 and UTF-16 for Windows calls, and builds error messages and command
 * lines from it. Both conversions call the system twice, first to learn the size and then to fill
 * a string of that size.
 */
#include "common/wide_text_windows.h"

#include <windows.h>

namespace formiqa {

std::wstring wide(std::string_view utf8Text) {
  // The system call treats a length of zero as an error, so empty text returns early.
  if (utf8Text.empty()) return {};
  // The length is passed explicitly, so the result counts no terminator and the text need not end
  // in one.
  int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8Text.data(), static_cast<int>(utf8Text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8Text.data(), static_cast<int>(utf8Text.size()), out.data(), size);
  return out;
}

std::string utf8(std::wstring_view wideText) {
  if (wideText.empty()) return {};
  int size = ::WideCharToMultiByte(CP_UTF8, 0, wideText.data(), static_cast<int>(wideText.size()), nullptr, 0,
                                   nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wideText.data(), static_cast<int>(wideText.size()), out.data(), size, nullptr,
                        nullptr);
  return out;
}

std::string systemErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the pointer
  // argument, hence the cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as
  // %1 alone, since no values are supplied for them.
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length ? std::wstring(text, length) : L"Windows error " + std::to_wstring(code);
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  return utf8(message);
}

namespace {

// The rules of CommandLineToArgvW: backslashes are literal except before a quote, where each
// pair stands for one backslash and an odd one escapes the quote.
std::wstring quoted(const std::wstring& argument) {
  // An empty argument still needs its quotes, or it would vanish from the line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes three: two stand for the backslash and the third
    // escapes the quote. Before other characters the count stays as it was.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  // Trailing backslashes are doubled because the closing quote follows them; a single one would
  // escape it.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

}  // namespace

std::wstring commandLine(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const std::wstring& argument : arguments) {
    // Even an empty argument adds two quotes, so an empty line here means the first argument.
    if (!line.empty()) line.push_back(L' ');
    line += quoted(argument);
  }
  return line;
}

}  // namespace formiqa
