// A stand-in for Explorer in the Windows tests: writes the arguments it was given, as the C
// runtime's parser reads its command line, to the file STANDIN_REPORT names: "<count>|<arg>|...".
#include "common/wide_text_windows.h"

#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::string record = std::to_string(count - 1) + "|";
  for (int i = 1; i < count; ++i) record += formiqa::utf8(arguments[i]) + "|";
  std::wstring report = _wgetenv(L"STANDIN_REPORT");
  std::ofstream(std::filesystem::path(report + L".part"), std::ios::binary) << record;
  ::MoveFileExW((report + L".part").c_str(), report.c_str(), MOVEFILE_REPLACE_EXISTING);
  return 0;
}
