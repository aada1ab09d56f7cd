#include "logins/account_commands.h"

#include "app/portal_address.h"
#include "logins/accounts.h"

#include <mutex>

namespace formiqa {

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr auto kPortalOpenWait = 40s;
constexpr auto kLoginStepWait = 15s;

// Changes the list under the lock, then saves a copy outside it. Changes and their saves go one at
// a time, so the file always ends with the newest list. A change that could not be saved is taken
// back, so the list shown is the list kept.
template <class Change>
Result<json> changeAccts(App& app, Change change) {
  static std::mutex changing;
  std::lock_guard inOrder(changing);
  std::vector<PortalAcct> before, after;
  int lastBefore;
  {
    std::lock_guard lock(app.mu);
    before = app.accts;
    lastBefore = app.lastAcct;
    change();
    after = app.accts;
  }
  auto saved = saveAccts(after);
  if (saved) return true;
  {
    std::lock_guard lock(app.mu);
    app.accts = std::move(before);
    app.lastAcct = lastBefore;
  }
  app.push();
  return std::unexpected("Portal login not saved — " + saved.error());
}

Result<json> acctAdd(App& app, const Args& args) {
  std::string label = trimBlanks(str(args, "label")), user = trimBlanks(str(args, "user")), pass = str(args, "pass");
  if (user.empty() || pass.empty()) return std::unexpected("Enter user name and password");
  return changeAccts(app, [&] { upsertAcctLocked(app, label, user, pass); });
}

Result<json> acctDel(App& app, const Args& args) {
  double k = num(args, "i");
  return changeAccts(app, [&] {
    if (k < 0 || k >= static_cast<double>(app.accts.size())) return;
    int index = static_cast<int>(k);
    app.accts.erase(app.accts.begin() + index);
    if (app.lastAcct == index) app.lastAcct = -1;
    else if (app.lastAcct > index) --app.lastAcct;
  });
}

Result<json> credSave(App& app, const Args& args) {
  std::string label = trimBlanks(str(args, "label"));
  auto saved = changeAccts(app, [&] {
    if (app.pendCred) upsertAcctLocked(app, label, app.pendCred->User, app.pendCred->Pass);
  });
  if (!saved) return saved;  // the question stays, so the clerk can try again
  std::lock_guard lock(app.mu);
  app.pendCred.reset();
  app.credPrompt.clear();
  return saved;
}

Result<json> credDismiss(App& app, const Args&) {
  std::lock_guard lock(app.mu);
  app.pendCred.reset();
  app.credPrompt.clear();
  return true;
}

Result<json> fillLogin(App& app, const Args& args) {
  double k = num(args, "i");
  std::string user, pass;
  PageInfo page;
  {
    std::lock_guard lock(app.mu);
    if (k < 0 || k >= static_cast<double>(app.accts.size())) return std::unexpected("Account not found");
    int index = static_cast<int>(k);
    user = app.accts[index].User;
    pass = app.accts[index].Pass;
    app.lastAcct = index;
    page = app.page;
  }
  if (!(page.Portal && page.IsLogin)) {
    app.b.Navigate(portalStartURL());
    auto [opened, now] = app.waitPage(page.Seq, kPortalOpenWait, [](const PageInfo&) { return true; });
    if (!opened) return std::unexpected("Portal did not open");
    if (now.Portal && !now.IsLogin)
      return std::unexpected("Already signed in to the portal \u2014 log out on the portal first to switch user");
  }
  auto filled = app.runStep("portalLogin", {{"user", user}, {"pass", pass}}, kLoginStepWait);
  if (!filled) return std::unexpected("Could not fill the login form: " + filled.error());
  app.log("info", "Login filled for %s \u2014 click Login on the portal", user);
  return true;
}

// The page that asked may be gone by the time the fill fails (the portal opened in its place), so
// a failure is also written to the log, which the side panel shows.
Result<json> acctLogin(App& app, const Args& args) {
  Result<json> filled = fillLogin(app, args);
  if (!filled) app.log("error", "%s", filled.error());
  return filled;
}

}  // namespace

void addLoginCommands(std::map<std::string, Command>& table) {
  table["acctAdd"] = acctAdd;
  table["acctDel"] = acctDel;
  table["acctLogin"] = acctLogin;
  table["credSave"] = credSave;
  table["credDismiss"] = credDismiss;
}

}  // namespace formiqa
