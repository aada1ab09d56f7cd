// A stand-in for Explorer in the Windows tests: writes its command line, as UTF-8, to the file
// STANDIN_REPORT names.
#include <windows.h>

#include <fstream>
#include <string>

int main() {
  const wchar_t* line = ::GetCommandLineW();
  int size = ::WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, line, -1, text.data(), size, nullptr, nullptr);
  text.resize(text.size() - 1);
  std::ofstream(_wgetenv(L"STANDIN_REPORT"), std::ios::binary) << text;
  return 0;
}
