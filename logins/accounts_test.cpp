// Saved logins: the list rules, the encrypted file, the capture and the save question.
#include "logins/accounts.h"

#include "app/commands.h"
#include "app/log_file.h"
#include "app/test_support.h"
#include "logins/logins.h"

#include <fstream>
#include <future>

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::RecordingBridge;
using testing::readFile;
using testing::TempDataDir;

// Every test gets its own data folder, recording bridge and app with Logins installed. Tests act
// through commands and page messages, then read the outcome from the locked state or from the file
// on disk.
class Accounts : public ::testing::Test {
 protected:
  // This body runs after the members below are built, so the variable is set when `app` and
  // `logins` already exist.
  Accounts() { setEnvironmentVariable("FORMIQA_PORTAL", "http://127.0.0.1:4567/ords/f?p=112"); }
  ~Accounts() override { unsetEnvironmentVariable("FORMIQA_PORTAL"); }

  // Names no sending page. Tests that press Fill from a particular page pass a PageSender to
  // app.call themselves.
  Result<json> run(const std::string& name, const json& args = json::object()) { return app.call(name, args); }
  // One "label|user|pass" text per login, in list order, so a single comparison checks content and
  // order. A login without a label starts with the bar, as in "|bob|p2".
  std::vector<std::string> rows() {
    auto state = logins.state.lock();
    std::vector<std::string> out;
    for (const PortalAcct& a : state->accts) out.push_back(a.Label + "|" + a.User + "|" + a.Pass);
    return out;
  }
  // The index of the last used login, or -1 for none.
  int lastAcct() {
    auto state = logins.state.lock();
    return state->lastAcct;
  }
  // A page report of the portal's page at kPortalPage (its login page when `isLogin`).
  void report(bool isLogin) {
    // The url is the same as that of `loginPage`, because fillLogin compares the current page's
    // URL with the sender's.
    json ready = {{"t", "ready"}, {"url", kPortalPage}, {"portal", true}, {"isLogin", isLogin}};
    app.onMessage(ready.dump(), loginPage);
  }
  void capture(const std::string& user, const std::string& pass) {
    // Only hands over what was typed; the save question depends on the page report that follows.
    app.onMessage(json{{"t", "creds"}, {"user", user}, {"pass", pass}}.dump(), testing::sentFrom("http://127.0.0.1:4567/ords/f?p=112:101"));
  }
  std::string credPrompt() {
    auto state = logins.state.lock();
    return state->credPrompt;
  }

  static constexpr const char* kPortalPage = "http://127.0.0.1:4567/ords/f?p=112:1:5";
  const PageSender loginPage = testing::sentFrom(kPortalPage, "login-1");
  // The order of these members matters: the data folder must be in place before install<Logins>()
  // reads the saved file, and `logins` refers to what `app` returns.
  TempDataDir temp;
  RecordingBridge bridge;
  App app{bridge, ""};
  Logins& logins = app.install<Logins>();
};

TEST_F(Accounts, AddingUpdatesTheSameUserWhateverItsCase) {
  // The steps share one list, each starting from what the one before left. In the last, "Bob"
  // matches "bob" at index 1, so that row gets the label and no third row appears.
  struct Step {
    json args;
    std::vector<std::string> want;
    int last;
  } steps[] = {
      {{{"label", " Acme Ltd "}, {"user", "  clerk1 "}, {"pass", "p1"}}, {"Acme Ltd|clerk1|p1"}, 0},
      {{{"label", ""}, {"user", "bob"}, {"pass", "p2"}}, {"Acme Ltd|clerk1|p1", "|bob|p2"}, 1},
      // same user in capitals, empty label: the label stays, the case and password are taken
      {{{"label", ""}, {"user", "CLERK1"}, {"pass", "new"}}, {"Acme Ltd|CLERK1|new", "|bob|p2"}, 0},
      {{{"label", "Bob & Co"}, {"user", "Bob"}, {"pass", "p3"}}, {"Acme Ltd|CLERK1|new", "Bob & Co|Bob|p3"}, 1},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(run("acctAdd", step.args));
    EXPECT_EQ(rows(), step.want) << step.args.dump();
    EXPECT_EQ(lastAcct(), step.last);
  }
  // A user of blanks is trimmed to nothing and refused like an empty password. The refusal comes
  // before the list is touched, so two rows remain.
  for (json bad : {json{{"user", "  "}, {"pass", "x"}}, json{{"user", "u"}, {"pass", ""}}}) {
    auto refused = run("acctAdd", bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Enter user name and password");
  }
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(Accounts, UserNamesCompareByUnicodeCase) {
  EXPECT_TRUE(sameUser("ÄNNE", "änne"));
  EXPECT_TRUE(sameUser("Олег", "ОЛЕГ"));
  // Only letter case is folded; an accent still makes another name.
  EXPECT_FALSE(sameUser("anne", "änne"));
  EXPECT_FALSE(sameUser("ann", "anne"));
  // Neither last byte starts a valid sequence, so each stands for itself, as 0xE9 and 0xEA. Were
  // both read as the replacement character U+FFFD, two different users would count as one.
  EXPECT_FALSE(sameUser("ann\xE9", "ann\xEA")) << "bytes that are not UTF-8 differ as bytes";
  EXPECT_TRUE(sameUser("ANN\xE9", "ann\xE9"));
}

TEST_F(Accounts, DeletingKeepsOrderAndMovesTheLastUsed) {
  // The steps run on one shrinking list: a b c d loses a, then c, then nothing twice, then b,
  // because 0.9 becomes index 0. Only d is left.
  struct Step {
    int lastBefore;
    double remove;
    int lastAfter;
    size_t left;
  } steps[] = {
      {2, 0, 1, 3},   // below the last used: it moves down
      {1, 1, -1, 2},  // the last used itself
      {0, 5, 0, 2},   // beyond the list: nothing changes
      {0, -1, 0, 2},
      {1, 0.9, 0, 1},  // the index is truncated
  };
  for (const char* user : {"a", "b", "c", "d"}) run("acctAdd", {{"user", user}, {"pass", "p"}});
  for (const Step& step : steps) {
    {
      // The block gives the lock back before run(), whose command takes the same lock.
      auto state = logins.state.lock();
      state->lastAcct = step.lastBefore;
    }
    // An index outside the list still answers with success: the change does nothing and the same
    // list is saved again.
    EXPECT_TRUE(run("acctDel", {{"i", step.remove}}));
    EXPECT_EQ(lastAcct(), step.lastAfter) << step.remove;
    EXPECT_EQ(rows().size(), step.left);
  }
  EXPECT_EQ(rows(), std::vector<std::string>{"|d|p"});
}

TEST_F(Accounts, TheFileIsEncryptedAndReadBackAtStart) {
  run("acctAdd", {{"label", "Acme"}, {"user", "clerk.rahman"}, {"pass", "S3cret-pass"}});
  fs::path file = temp.data() / "portal-accounts.dat";
  std::string sealed = readFile(file);
  EXPECT_EQ(sealed.find("clerk.rahman"), std::string::npos);
  EXPECT_EQ(sealed.find("S3cret-pass"), std::string::npos);
  for (const std::string& name : testing::namesIn(temp.data()))
    EXPECT_FALSE(name.starts_with("portal-accounts.dat.tmp")) << name;

  // A second app on the same data folder stands for the next start; its Logins reads the file the
  // first one wrote.
  App restarted(bridge, "");
  Logins& restored = restarted.install<Logins>();
  json shown = testing::snapshot(restarted)["accts"];
  // `last` is false because the file holds label, user and password but not which login was last
  // used; it starts again at -1.
  EXPECT_EQ(shown, json::parse(R"([{"i":0,"label":"Acme","user":"clerk.rahman","last":false}])"));
  EXPECT_EQ(restarted.snapshotText().find("S3cret"), std::string::npos);
  auto state = restored.state.lock();
  ASSERT_EQ(state->accts.size(), 1u);
  EXPECT_EQ(state->accts[0].Pass, "S3cret-pass");
  EXPECT_EQ(state->lastAcct, -1);
}

TEST_F(Accounts, ADamagedFileIsMovedAsideNeverOverwrittenAndTheLogSaysSoOnce) {
  run("acctAdd", {{"user", "clerk"}, {"pass", "pw"}});
  fs::path file = temp.data() / "portal-accounts.dat";
  std::string sealed = readFile(file);
  // Shows that the whole file opens, so the failures below come from the cuts.
  ASSERT_EQ(loadAccts().list.size(), 1u);

  std::vector<std::string> damaged;
  // One byte short is enough to fail. Length 0 counts as a damaged file, not as a missing one, so
  // it is moved aside too.
  for (size_t length : {sealed.size() - 1, size_t{30}, size_t{3}, size_t{0}}) {
    damaged.push_back(sealed.substr(0, length));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged.back();
    // Loading also moves the damaged file away, so the next round writes a new file under the free
    // name.
    EXPECT_TRUE(loadAccts().list.empty()) << length;
  }
  // Each kept under a name of its own.
  std::string aside = "portal-accounts.dat.unreadable-" + localTimestamp().substr(0, 10);
  EXPECT_EQ(readFile(temp.data() / aside), damaged[0]);
  EXPECT_EQ(readFile(temp.data() / (aside + "-2")), damaged[1]);
  EXPECT_EQ(readFile(temp.data() / (aside + "-4")), damaged[3]);

  // At the next start: one warning, no logins, and a new login is saved beside the kept files.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged[1];
  App restarted(bridge, "");
  Logins& restored = restarted.install<Logins>();
  {
    EXPECT_TRUE(restored.state.lock()->accts.empty());
    // Held only to the end of this block, so the app's state is not locked while the command below
    // runs.
    auto host = restarted.lockState();
    ASSERT_EQ(host->logs.size(), 1u);
    EXPECT_EQ(host->logs[0].Lvl, "warn");
    EXPECT_EQ(host->logs[0].Msg,
              "The saved portal logins could not be read (saved with another key, or damaged); the file is kept as " +
                  aside + "-5 — add the logins again");
  }
  // The save succeeds because the damaged file has already been moved; saveAccts refuses while an
  // undecryptable file is still in place.
  ASSERT_TRUE(restarted.call("acctAdd", {{"user", "new"}, {"pass", "pw2"}}));
  EXPECT_EQ(loadAccts().list.size(), 1u);
  EXPECT_EQ(readFile(temp.data() / (aside + "-5")), damaged[1]);
}

// A folder where the file should be: there, but it does not open as a file, as a file held by
// another program does not.
TEST_F(Accounts, AFileThatDoesNotOpenIsLeftAsItIsAndNoChangeIsSavedOverIt) {
  run("acctAdd", {{"user", "kept"}, {"pass", "pw"}});
  fs::path file = temp.data() / "portal-accounts.dat";
  std::string sealed = readFile(file);
  // Parked outside the data folder, so it can be put back later and does not show among the names
  // checked there.
  fs::rename(file, temp.path / "sealed");
  fs::create_directories(file / "inside");

  App restarted(bridge, "");
  Logins& restored = restarted.install<Logins>();
  {
    auto host = restarted.lockState();
    ASSERT_EQ(host->logs.size(), 1u);
    EXPECT_EQ(host->logs[0].Lvl, "warn");
    EXPECT_TRUE(host->logs[0].Msg.starts_with("The saved portal logins file " + pathText(file) +
                                                  " could not be opened ("))
        << host->logs[0].Msg;
  }
  // Both commands first try the file again and stop when it still does not open, so the delete is
  // refused before its index is looked at.
  for (const json& change : {json{{"add", true}}, json{{"add", false}}}) {
    auto answer = change["add"] ? restarted.call("acctAdd", {{"user", "clerk"}, {"pass", "pw"}})
                                : restarted.call("acctDel", {{"i", 0}});
    ASSERT_FALSE(answer) << change;
    EXPECT_TRUE(answer.error().starts_with("Portal login not saved — The saved portal logins file ")) << answer.error();
    EXPECT_NE(answer.error().find("it is left as it is"), std::string::npos) << answer.error();
  }
  EXPECT_TRUE(fs::is_directory(file / "inside"));
  // The dot at the end of the prefix matches names made from the file's name, but not the file's
  // own.
  for (const std::string& name : testing::namesIn(temp.data()))
    EXPECT_FALSE(name.starts_with("portal-accounts.dat.")) << name << ": nothing is moved aside or written beside it";
  {
    auto state = restored.state.lock();
    EXPECT_TRUE(state->accts.empty());
  }

  // Once it opens again, a change starts from the logins it holds.
  fs::remove_all(file);
  fs::rename(temp.path / "sealed", file);
  // The list in memory is still empty here. The command reads the file first and adds "clerk" to
  // "kept"; saving from the empty list would have lost "kept".
  ASSERT_TRUE(restarted.call("acctAdd", {{"user", "clerk"}, {"pass", "pw2"}}));
  std::vector<std::string> users;
  for (const PortalAcct& acct : loadAccts().list) users.push_back(acct.User);
  EXPECT_EQ(users, (std::vector<std::string>{"kept", "clerk"}));
  EXPECT_NE(readFile(file), sealed);
}

TEST_F(Accounts, AChangeThatCannotBeSavedIsAnsweredAsAnErrorAndTakenBack) {
  run("acctAdd", {{"user", "kept"}, {"pass", "pw"}});
  // A data folder that cannot be made: a plain file stands where its parent folder should be.
  std::ofstream(temp.path / "plain-file") << "x";
  // The app is already running: saveAccts asks for the data folder at every save, so the new place
  // counts from the next change on.
  setEnvironmentVariable("FORMIQA_DATA_DIR", (temp.path / "plain-file" / "data").string());

  for (const json& change : {json{{"add", true}}, json{{"add", false}}}) {
    auto answer = change["add"] ? run("acctAdd", {{"user", "clerk"}, {"pass", "pw"}}) : run("acctDel", {{"i", 0}});
    ASSERT_FALSE(answer) << change;
    EXPECT_TRUE(answer.error().starts_with("Portal login not saved — Could not save ")) << answer.error();
    // The add had made two rows and the delete none before the save failed; both times the copy
    // taken before the change is put back.
    EXPECT_EQ(rows(), std::vector<std::string>{"|kept|pw"}) << change;
  }
}

TEST_F(Accounts, TheSaveQuestionComesOnlyOnceThePortalLetsTheClerkIn) {
  capture(" newclerk ", "pw1");
  report(true);  // the login failed: the login page again
  EXPECT_EQ(credPrompt(), "");
  capture("newclerk", "pw2");
  report(false);
  EXPECT_EQ(credPrompt(), "newclerk");

  // The command carries only the label. User and password come from the capture held in the state,
  // here the second one with "pw2".
  ASSERT_TRUE(run("credSave", {{"label", " Exporter One "}}));
  EXPECT_EQ(rows(), std::vector<std::string>{"Exporter One|newclerk|pw2"});
  EXPECT_EQ(credPrompt(), "");
  EXPECT_EQ(lastAcct(), 0);
}

TEST_F(Accounts, ASavedLoginWithItsPasswordAsksNothing) {
  run("acctAdd", {{"user", "Clerk"}, {"pass", "pw"}});
  // Makes index 1 the last used, so the 0 expected below must come from the portal login as
  // "CLERK", which matches "Clerk".
  run("acctAdd", {{"user", "other"}, {"pass", "x"}});
  capture("CLERK", "pw");
  report(false);
  EXPECT_EQ(credPrompt(), "");
  EXPECT_EQ(lastAcct(), 0);

  capture("clerk", "changed");  // a known user with a new password is asked about
  report(false);
  EXPECT_EQ(credPrompt(), "clerk");
  ASSERT_TRUE(run("credDismiss"));
  EXPECT_EQ(credPrompt(), "");
  ASSERT_TRUE(run("credSave", {{"label", "x"}}));  // nothing pending: nothing saved
  // The dismissed password was not taken, and neither was the spelling "CLERK".
  EXPECT_EQ(rows(), (std::vector<std::string>{"|Clerk|pw", "|other|x"}));
}

TEST_F(Accounts, ACaptureWithoutUserOrPasswordIsIgnored) {
  capture("   ", "pw");
  capture("clerk", "");
  // The report that would raise the question must follow, or the empty prompt would prove nothing.
  report(false);
  EXPECT_EQ(credPrompt(), "");
}

TEST_F(Accounts, LoginFillRefusesAnUnknownIndex) {
  // The list is empty, so even 0 is out of range. The index is checked before the page, which is
  // why the answer speaks of the account although no login page was reported.
  for (double i : {-1.0, 0.0, 3.0}) {
    auto refused = run("acctLogin", {{"i", i}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Account not found");
  }
}

// The saved login goes as the portalLogin step's arguments to the document that pressed Fill, never
// as script text and never to whatever page is shown.
TEST_F(Accounts, LoginFillTypesIntoTheLoginPageThatAskedAndNoOther) {
  ASSERT_TRUE(run("acctAdd", {{"user", "clerk"}, {"pass", "s3cret"}}));
  report(true);
  // The command waits for the page's answer to the step, so it runs on another thread while the
  // test plays the page.
  auto login = std::async(std::launch::async, [&] { return app.call("acctLogin", {{"i", 0}}, loginPage); });
  ASSERT_TRUE(testing::eventually([&] { return !bridge.texts("call").empty(); }));
  RecordingBridge::Op step;
  for (const RecordingBridge::Op& op : bridge.ops())
    if (op.kind == "call") step = op;
  EXPECT_EQ(step.target, loginPage.context);
  // The call is an array of step id, step name and arguments. The password belongs in the
  // arguments and must not appear in the function text.
  json call = json::parse(step.text);
  EXPECT_EQ(call[1], "portalLogin");
  EXPECT_EQ(call[2], json({{"user", "clerk"}, {"pass", "s3cret"}}));
  EXPECT_EQ(step.function.find("s3cret"), std::string::npos);
  // The answer carries the id of the call, which ties it to the waiting step and lets the command
  // finish.
  app.onMessage(json{{"t", "step"}, {"id", call[0]}, {"ok", true}, {"v", true}}.dump(), loginPage);
  ASSERT_TRUE(login.get());
  EXPECT_EQ(lastAcct(), 0);
  EXPECT_TRUE(bridge.texts("navigate").empty()) << "already on the login page";
}

TEST_F(Accounts, LoginFillRefusesEveryPageButThePortalsLoginPageThatAsked) {
  ASSERT_TRUE(run("acctAdd", {{"user", "clerk"}, {"pass", "s3cret"}}));
  const std::string otherLoginPage = "http://127.0.0.1:4567/ords/f?p=112:102:5";
  // `before` sets the page the app believes is shown, and `from` is the page that presses Fill.
  // Index 0 exists throughout, so each refusal comes from the page check.
  struct Case {
    const char* name;
    std::function<void()> before;
    PageSender from;
  };
  const Case cases[] = {
      {"a portal page that is not the login page", [&] { report(false); }, loginPage},
      {"the home page, with the login page reported before", [&] { report(true); },
       testing::sentFrom("https://formiqa.invalid/", "home-1")},
      {"a login page other than the one reported", [&] { report(true); }, testing::sentFrom(otherLoginPage, "page-2")},
      {"a caller that names no page", [&] { report(true); }, PageSender{}},
      {"the home page after Home",
       [&] {
         report(true);
         ASSERT_TRUE(run("home"));
       },
       testing::sentFrom("https://formiqa.invalid/", "home-1")},
  };
  for (const Case& c : cases) {
    c.before();
    // Forgets what the setup itself sent, so the checks below see only what acctLogin does.
    bridge.clear();
    auto refused = app.call("acctLogin", {{"i", 0}}, c.from);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error(), "Open the portal's login page, then press Fill") << c.name;
    EXPECT_TRUE(bridge.texts("call").empty()) << c.name << ": no step ran";
    EXPECT_TRUE(bridge.texts("navigate").empty()) << c.name << ": no page was opened for it";
  }
}

// The login page that asked was replaced before the step reached it: the login goes nowhere.
TEST_F(Accounts, LoginFillFailsWhenTheLoginPageThatAskedIsGone) {
  ASSERT_TRUE(run("acctAdd", {{"user", "clerk"}, {"pass", "s3cret"}}));
  report(true);
  // The last report still names this page, so fillLogin's own checks pass and the failure comes
  // from running the step.
  bridge.goneContexts = {loginPage.context};
  auto refused = app.call("acctLogin", {{"i", 0}}, loginPage);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Could not fill the login form: page changed");
  EXPECT_TRUE(bridge.texts("call").empty());
}

}  // namespace
}  // namespace formiqa
