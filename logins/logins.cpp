/*
 * Fills the shared login state from the saved file, then connects it to the program. A submitted
 * login comes in through the "creds" message and waits in pendCred; the page listener turns it
 * into a prompt, which the snapshot hands out. Each callback takes the state lock for itself.
 */
#include "logins/logins.h"

#include "common/json_member.h"
#include "common/text_format.h"
#include "logins/account_commands.h"
#include "logins/creds.h"

namespace formiqa {

Logins::Logins(App& host) : app(host) {
  SavedAccts saved = loadAccts();
  {
    auto restored = state.lock();
    restored->accts = std::move(saved.list);
    restored->unopened = saved.unopened;
  }
  if (!saved.warning.empty()) app.log("warn", "%s", saved.warning);

  addLoginCommands(app, *this);
  app.addSnapshotMember("accts", [this] {
    auto logins = state.lock();
    return scriptJSON(acctsState(logins->accts, logins->lastAcct));
  });
  app.addSnapshotMember("credPrompt", [this] {
    return quote(state.lock()->credPrompt);
  });
  app.addMessageHandler("creds", [this](const nlohmann::json& message) {
    onCreds(*this, textMember(message, "user"), textMember(message, "pass"));
  });
  // The portal has let the clerk in: now ask whether to save the login typed before.
  app.addPageListener([this](const PageInfo& page, bool) {
    auto logins = state.lock();
    // Only the user name goes into the prompt; the password stays behind in pendCred.
    if (logins->pendCred && page.Portal && !page.IsLogin) logins->credPrompt = logins->pendCred->User;
  });
}

}  // namespace formiqa
