#pragma once
// Host commands that pages call with window.app(name, args).
#include "app/app.h"

#include <functional>
#include <map>
#include <string>

namespace formiqa {

using Command = std::function<Result<nlohmann::json>(App&, const Args&)>;

// The command table: every command the host knows, by name.
const std::map<std::string, Command>& commandTable();

// Adds a command to the table; the tools and the saved logins add theirs at start, before any call.
void registerCommand(const std::string& name, Command command);

// Takes a command out of the table again: for tests that add one of their own.
void removeCommand(const std::string& name);

// The value under `key` if it is a string, otherwise the empty text.
std::string str(const Args& args, const std::string& key);

// The value under `key` as a number: a JSON number, or a text that begins with one
// (leading blanks allowed); anything else is 0.
double num(const Args& args, const std::string& key);

}  // namespace formiqa
