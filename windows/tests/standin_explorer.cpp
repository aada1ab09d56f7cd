// A stand-in for Explorer in the Windows tests: writes the arguments it was given, as the C
// runtime's parser reads its command line, to the file STANDIN_REPORT names: "<count>|<arg>|...".
#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::string record = std::to_string(count - 1) + "|";
  for (int i = 1; i < count; ++i) record += utf8(arguments[i]) + "|";
  std::wstring report = _wgetenv(L"STANDIN_REPORT");
  std::ofstream(std::filesystem::path(report + L".part"), std::ios::binary) << record;
  ::MoveFileExW((report + L".part").c_str(), report.c_str(), MOVEFILE_REPLACE_EXISTING);
  return 0;
}
