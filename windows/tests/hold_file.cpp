// Holds a file as a running program holds its .exe: open, readable by others but writable by no one,
// until it is ended. Once it holds the file it makes the file STANDIN_REPORT names.
// Usage: hold_file <file>
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (count != 2) return 2;
  HANDLE held = ::CreateFileW(arguments[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  HANDLE report = ::CreateFileW(_wgetenv(L"STANDIN_REPORT"), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (report == INVALID_HANDLE_VALUE) return 1;
  ::CloseHandle(report);
  ::Sleep(INFINITE);
}
