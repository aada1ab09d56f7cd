#pragma once
// Host commands that pages call with window.app(name, args).
#include "app/app.h"

#include <string>

namespace formiqa {

// Opens the portal page at the remembered address, or else the page `pageAddress` names
// ("f?p=112:419:<session>:::419::" with "<session>" standing for the session) in the clerk's session.
// Fails when neither is known: the clerk has not logged in to the portal.
Result<nlohmann::json> openPortalPage(App& app, const std::string& remembered, const std::string& pageAddress);

// Saves a remembered page address to `file` off the window thread, which delivers the page reports.
// An address that cannot be saved is said in the log: it holds only until Formiqa is closed.
void saveRememberedAddress(App& app, const std::string& file, const std::string& url, const std::string& page);

// Adds the host's own commands to `app`.
void addHostCommands(App& app);

// The value under `key` if it is a string, otherwise the empty text.
std::string str(const Args& args, const std::string& key);

// Whether the value under `key` is the JSON value true.
bool isTrue(const Args& args, const std::string& key);

// The value under `key` as a number: a JSON number, or a text that begins with one
// (leading blanks allowed); anything else is 0.
double num(const Args& args, const std::string& key);

}  // namespace formiqa
