#include "logins/account_commands.h"

#include "logins/accounts.h"
#include "logins/logins.h"

#include <mutex>

namespace formiqa {

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr auto kLoginStepWait = 15s;

// A file that did not open at start may open now: its list, not the empty one, is what a change
// starts from. Fails while it still does not open.
Result<void> catchUpWithFile(Logins& logins) {
  {
    auto state = logins.state.lock();
    if (!state->unopened) return {};
  }
  SavedAccts saved = loadAccts();
  if (saved.unopened) return std::unexpected(saved.warning);
  if (!saved.warning.empty()) logins.app.log("warn", "%s", saved.warning);
  {
    auto state = logins.state.lock();
    state->accts = std::move(saved.list);
    state->unopened = false;
    state->lastAcct = -1;
  }
  logins.app.push();
  return {};
}

// Changes the list under the lock (`change` is given the locked state), then saves a copy outside it. Changes and their saves go one at
// a time, so the file always ends with the newest list. A change that could not be saved is taken
// back, so the list shown is the list kept.
template <class Change>
Result<json> changeAccts(Logins& logins, Change change) {
  static std::mutex changing;
  std::lock_guard inOrder(changing);
  if (auto known = catchUpWithFile(logins); !known) return std::unexpected("Portal login not saved — " + known.error());
  std::vector<PortalAcct> before, after;
  int lastBefore;
  {
    auto state = logins.state.lock();
    before = state->accts;
    lastBefore = state->lastAcct;
    change(*state);
    after = state->accts;
  }
  auto saved = saveAccts(after);
  if (saved) return true;
  {
    auto state = logins.state.lock();
    state->accts = std::move(before);
    state->lastAcct = lastBefore;
  }
  logins.app.push();
  return std::unexpected("Portal login not saved — " + saved.error());
}

Result<json> acctAdd(Logins& logins, const Args& args) {
  std::string label = trimBlanks(str(args, "label")), user = trimBlanks(str(args, "user")), pass = str(args, "pass");
  if (user.empty() || pass.empty()) return std::unexpected("Enter user name and password");
  return changeAccts(logins, [&](Logins::State& state) { upsertAcct(state.accts, state.lastAcct, label, user, pass); });
}

Result<json> acctDel(Logins& logins, const Args& args) {
  double k = num(args, "i");
  return changeAccts(logins, [&](Logins::State& state) {
    if (k < 0 || k >= static_cast<double>(state.accts.size())) return;
    int index = static_cast<int>(k);
    state.accts.erase(state.accts.begin() + index);
    if (state.lastAcct == index) state.lastAcct = -1;
    else if (state.lastAcct > index) --state.lastAcct;
  });
}

Result<json> credSave(Logins& logins, const Args& args) {
  std::string label = trimBlanks(str(args, "label"));
  auto saved = changeAccts(logins, [&](Logins::State& state) {
    if (state.pendCred) upsertAcct(state.accts, state.lastAcct, label, state.pendCred->User, state.pendCred->Pass);
  });
  if (!saved) return saved;  // the question stays, so the clerk can try again
  auto state = logins.state.lock();
  state->pendCred.reset();
  state->credPrompt.clear();
  return saved;
}

Result<json> credDismiss(Logins& logins, const Args&) {
  auto state = logins.state.lock();
  state->pendCred.reset();
  state->credPrompt.clear();
  return true;
}

// The password goes into no page but the one where the clerk pressed Fill, and only while that page
// is the portal's login page: never into a page opened for it, nor one that replaced the sender.
Result<json> fillLogin(Logins& logins, const Args& args, const PageSender& from) {
  App& app = logins.app;
  double k = num(args, "i");
  PageInfo page = app.currentPage();
  std::string user, pass;
  {
    auto state = logins.state.lock();
    if (k < 0 || k >= static_cast<double>(state->accts.size())) return std::unexpected("Account not found");
    if (!(page.Portal && page.IsLogin && !from.url.empty() && page.URL == from.url))
      return std::unexpected("Open the portal's login page, then press Fill");
    int index = static_cast<int>(k);
    user = state->accts[index].User;
    pass = state->accts[index].Pass;
    state->lastAcct = index;
  }
  auto filled = app.runStepInSender(from, "portalLogin", {{"user", user}, {"pass", pass}}, kLoginStepWait);
  if (!filled) return std::unexpected("Could not fill the login form: " + filled.error().text);
  app.log("info", "Login filled for %s \u2014 click Login on the portal", user);
  return true;
}

// The page that asked may be gone by the time the fill fails (the clerk moved on), so a failure is
// also written to the log, which the side panel shows.
Result<json> acctLogin(Logins& logins, const Args& args, const PageSender& from) {
  Result<json> filled = fillLogin(logins, args, from);
  if (!filled) logins.app.log("error", "%s", filled.error());
  return filled;
}

}  // namespace

void addLoginCommands(App& app, Logins& logins) {
  using LoginCommand = Result<json> (*)(Logins&, const Args&);
  const std::pair<const char*, LoginCommand> commands[] = {
      {"acctAdd", acctAdd}, {"acctDel", acctDel}, {"credSave", credSave}, {"credDismiss", credDismiss}};
  for (auto [name, command] : commands)
    app.addCommand(name, [&logins, command](App&, const Args& args) { return command(logins, args); });
  app.addSenderCommand("acctLogin", [&logins](App&, const Args& args, const PageSender& from) {
    return acctLogin(logins, args, from);
  });
}

}  // namespace formiqa
