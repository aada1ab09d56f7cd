#pragma once
// Host commands that pages call with window.app(name, args).
#include "app/app.h"

#include <string>

namespace formiqa {

// Adds the host's own commands to `app`.
void addHostCommands(App& app);

// The value under `key` if it is a string, otherwise the empty text.
std::string str(const Args& args, const std::string& key);

// The value under `key` as a number: a JSON number, or a text that begins with one
// (leading blanks allowed); anything else is 0.
double num(const Args& args, const std::string& key);

}  // namespace formiqa
