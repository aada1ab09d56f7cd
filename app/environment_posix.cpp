#include "app/environment.h"

#include <cstdlib>

namespace formiqa {

std::string environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void setEnvironmentVariable(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

void unsetEnvironmentVariable(const char* name) { ::unsetenv(name); }

}  // namespace formiqa
