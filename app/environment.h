#pragma once
// The process's environment variables, as UTF-8 text on every platform.
#include <string>

namespace formiqa {

// The variable's value; empty when it is not set.
std::string environmentVariable(const char* name);

// Sets the variable for this process and the programs it starts.
void setEnvironmentVariable(const char* name, const std::string& value);

void unsetEnvironmentVariable(const char* name);

}  // namespace formiqa
