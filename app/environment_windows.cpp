#include "app/environment.h"

#include "common/wide_text_windows.h"

#include <windows.h>

namespace formiqa {

std::string environmentVariable(const char* name) {
  std::wstring wideName = wide(name);
  DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) return "";
  std::wstring value(size, L'\0');
  DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  value.resize(length < size ? length : 0);
  return utf8(value);
}

void setEnvironmentVariable(const char* name, const std::string& value) {
  ::SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}

void unsetEnvironmentVariable(const char* name) { ::SetEnvironmentVariableW(wide(name).c_str(), nullptr); }

}  // namespace formiqa
