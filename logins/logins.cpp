#include "logins/logins.h"

#include "common/text_format.h"
#include "logins/account_commands.h"
#include "logins/creds.h"

namespace formiqa {

namespace {

std::string textOf(const nlohmann::json& message, const char* key) {
  auto it = message.find(key);
  return it != message.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

Logins::Logins(App& host) : app(host) {
  SavedAccts saved = loadAccts();
  accts = std::move(saved.list);
  unopened = saved.unopened;
  if (!saved.warning.empty()) app.log("warn", "%s", saved.warning);

  addLoginCommands(app, *this);
  app.addSnapshotMember("accts", [this] {
    std::lock_guard lock(mu);
    return scriptJSON(acctsStateLocked(*this));
  });
  app.addSnapshotMember("credPrompt", [this] {
    std::lock_guard lock(mu);
    return quote(credPrompt);
  });
  app.addMessageHandler("creds", [this](const nlohmann::json& message) {
    onCreds(*this, textOf(message, "user"), textOf(message, "pass"));
  });
  // The portal has let the clerk in: now ask whether to save the login typed before.
  app.addPageListener([this](const PageInfo& page, bool) {
    std::lock_guard lock(mu);
    if (pendCred && page.Portal && !page.IsLogin) credPrompt = pendCred->User;
  });
}

}  // namespace formiqa
