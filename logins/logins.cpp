#include "logins/logins.h"

#include "common/json_member.h"
#include "common/text_format.h"
#include "logins/account_commands.h"
#include "logins/creds.h"

namespace formiqa {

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
    onCreds(*this, textMember(message, "user"), textMember(message, "pass"));
  });
  // The portal has let the clerk in: now ask whether to save the login typed before.
  app.addPageListener([this](const PageInfo& page, bool) {
    std::lock_guard lock(mu);
    if (pendCred && page.Portal && !page.IsLogin) credPrompt = pendCred->User;
  });
}

}  // namespace formiqa
