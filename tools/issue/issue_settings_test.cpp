// The EXP Issue Settings view's commands: what they accept, what they write to config.json (and
// what they keep there), Reset, and the changes they refuse.
#include "tools/issue/issue_settings.h"

#include "app/files.h"
#include "tools/issue/issue_test_support.h"
#include "tools/sheet/override_reader.h"

#include <fstream>

namespace formiqa {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Gives each test its own data folder, app and installed tool. Members are built in the order
// declared, and that order matters: the app needs the bridge, and the tool is installed into the
// app.
class IssueSettings : public ::testing::Test {
 protected:
  Result<json> set(json args) { return app.call("issueSettingSet", args); }
  Result<json> reset(json args) { return app.call("issueSettingReset", args); }
  fs::path file() { return temp.data() / kConfigFile; }
  void writeConfig(const std::string& text) { std::ofstream(file(), std::ios::binary) << text; }
  json config() { return json::parse(testing::readFile(file())); }
  // Returns a copy taken under the lock, so a test can keep it and compare it with the
  // configuration after a later command.
  FillerCfg inForce() {
    std::lock_guard lock(issue.mu);
    return issue.cfg;
  }
  // Sets the name of the running job without starting one, which is enough for the commands'
  // check.
  void setRunning(const std::string& kind) {
    auto host = app.lockState();
    host->running = kind;
  }

  testing::TempDataDir temp;
  testing::RecordingBridge bridge;
  App app{bridge, ""};
  IssueTool& issue = testing::installIssueTool(app);
};

TEST_F(IssueSettings, EachValueIsCheckedForItsKindAndARefusedOneChangesNothing) {
  const std::string before = R"({"filler":{"row_gap":700}})";
  // An accepted value must differ from what is in force, since the loop expects the configuration
  // to change. Field 6 starts as "Invoice No", column 9, "text", so "k" (10) and 200 (199) both
  // count as changes. Waits are tried at their limits: 100 passes, 99 does not.
  const struct {
    json args;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {{{"field", 6}, {"key", "label"}, {"value", " Invoice Number "}}, ""},
      {{{"field", 6}, {"key", "label"}, {"value", "   "}}, "The label cannot be empty"},
      {{{"field", 6}, {"key", "label"}, {"value", 42}}, "Type the label as the portal shows it"},
      {{{"field", 6}, {"key", "label"}, {"value", std::string(201, 'x')}}, "At most 200 characters"},
      {{{"field", 6}, {"key", "col"}, {"value", "k"}}, ""},
      {{{"field", 6}, {"key", "col"}, {"value", 200}}, ""},
      {{{"field", 6}, {"key", "col"}, {"value", 0}}, "A column from A to GR (1 to 200)"},
      {{{"field", 6}, {"key", "col"}, {"value", "GS"}}, "A column from A to GR (1 to 200)"},
      {{{"field", 6}, {"key", "col"}, {"value", "J1"}}, "A column from A to GR (1 to 200)"},
      {{{"field", 6}, {"key", "type"}, {"value", "select"}}, ""},
      {{{"field", 6}, {"key", "type"}, {"value", "list"}}, "Choose one of: Text, List, Date"},
      {{{"field", 22}, {"key", "label"}, {"value", "Extra"}}, "Field not found"},
      {{{"key", "contract_label"}, {"value", ""}}, "The label cannot be empty"},
      {{{"key", "contract_col"}, {"value", "D"}}, ""},
      {{{"key", "contract_wait"}, {"value", 100}}, ""},
      {{{"key", "contract_wait"}, {"value", "2500"}}, ""},
      {{{"key", "contract_wait"}, {"value", 99}}, "Between 100 and 120000 ms"},
      {{{"key", "contract_wait"}, {"value", 2500.5}}, "Between 100 and 120000 ms"},
      {{{"key", "contract_wait"}, {"value", "soon"}}, "Between 100 and 120000 ms"},
      {{{"key", "result_wait"}, {"value", 300001}}, "Between 1000 and 300000 ms"},
      {{{"key", "row_gap"}, {"value", 0}}, ""},
      {{{"key", "row_gap"}, {"value", -1}}, "Between 0 and 120000 ms"},
      {{{"key", "wait_mode"}, {"value", "fixed"}}, ""},
      {{{"key", "wait_mode"}, {"value", "slow"}}, "Choose one of: When the portal is ready, Fixed pauses"},
      {{{"key", "pdf_url"}, {"value", "x"}}, "Unknown setting"},
  };
  for (const auto& c : cases) {
    // Every case starts again from the same file and configuration, so no case depends on the one
    // before it.
    writeConfig(before);
    issue.applyFillerConfig();
    FillerCfg was = inForce();
    auto answer = set(c.args);
    if (c.refusal.empty()) {
      EXPECT_TRUE(answer) << c.args << ": " << answer.error();
      EXPECT_NE(inForce(), was) << c.args;
      // What is in force must equal a fresh read of the file; a change made only in memory would
      // fail here.
      EXPECT_EQ(inForce(), fillerFromConfig()) << c.args;
    } else {
      // error() may be called only when there is no value, hence the placeholder for a wrongly
      // accepted case.
      EXPECT_EQ(answer ? "(accepted)" : answer.error(), c.refusal) << c.args;
      // Compares the text itself, so even rewriting the same JSON in another layout would fail.
      EXPECT_EQ(testing::readFile(file()), before) << c.args;
      EXPECT_EQ(inForce(), was) << c.args;
    }
  }
}

TEST_F(IssueSettings, AChangeIsWrittenAtOnceKeepingEveryOtherMember) {
  // The seed holds what a careless write would damage: a member spelt in another case, a row_gap
  // belonging to another tool, and members the view does not show.
  writeConfig(R"({"note":"mine","dup":{"row_gap":5},"filler":{"Contract_Wait":5000,"header_rows":2,"x-own":[1,2]}})");
  ASSERT_TRUE(set({{"field", 6}, {"key", "label"}, {"value", "Invoice Number"}}));
  auto view = set({{"key", "contract_wait"}, {"value", 4000}});
  ASSERT_TRUE(view);

  json saved = config();
  EXPECT_EQ(saved["note"], "mine");
  EXPECT_EQ(saved["dup"], json({{"row_gap", 5}}));
  json filler = saved["filler"];
  EXPECT_EQ(filler["Contract_Wait"], 4000);  // changed where the reader takes it from, not added beside it
  EXPECT_FALSE(filler.contains("contract_wait"));
  EXPECT_EQ(filler["header_rows"], 2);
  EXPECT_EQ(filler["x-own"], json({1, 2}));
  ASSERT_EQ(filler["field_map"].size(), 22u);  // a shorter list would drop the fields after it
  EXPECT_EQ(filler["field_map"][6], json({{"label", "Invoice Number"}}));
  // An empty object only holds the place; the field still reads as its built-in value.
  EXPECT_EQ(filler["field_map"][7], json::object());

  FillerCfg cfg = inForce();
  // Only the label was stored, so column 9 and "text" come from the built-in field.
  EXPECT_EQ(cfg.Fields[6], (Field{9, "Invoice Number", "text"}));
  EXPECT_EQ(cfg.Fields[7], defaultFiller().Fields[7]);
  EXPECT_EQ(cfg.ContractWait, 4000);
  EXPECT_EQ(cfg.HeaderRows, 2);
  EXPECT_EQ((*view)["fields"][6]["label"], "Invoice Number");
  EXPECT_TRUE((*view)["fields"][6]["changed"].get<bool>());
  EXPECT_FALSE((*view)["fields"][7]["changed"].get<bool>());
}

TEST_F(IssueSettings, ResetRemovesTheOverrideAndResetAllKeepsWhatTheViewDoesNotShow) {
  writeConfig(R"({"note":"mine","filler":{"header_rows":2}})");
  ASSERT_TRUE(set({{"field", 6}, {"key", "label"}, {"value", "Invoice Number"}}));
  // A second overridden field makes the two field resets differ: the first must keep the list, the
  // second may remove it.
  ASSERT_TRUE(set({{"field", 8}, {"key", "col"}, {"value", "Z"}}));
  ASSERT_TRUE(set({{"key", "result_wait"}, {"value", 5000}}));

  ASSERT_TRUE(reset({{"field", 6}}));
  EXPECT_EQ(config()["filler"]["field_map"][6], json::object());
  EXPECT_EQ(inForce().Fields[6], defaultFiller().Fields[6]);
  ASSERT_TRUE(reset({{"field", 8}}));
  EXPECT_FALSE(config()["filler"].contains("field_map"));  // nothing in it changed anything
  ASSERT_TRUE(reset({{"key", "result_wait"}}));
  // Comparing whole documents shows that the resets left nothing behind and header_rows untouched.
  EXPECT_EQ(config(), json::parse(R"({"note":"mine","filler":{"header_rows":2}})"));

  ASSERT_TRUE(set({{"key", "contract_label"}, {"value", "Contract No"}}));
  ASSERT_TRUE(set({{"key", "wait_mode"}, {"value", "fixed"}}));
  // Together with the label and the mode above, this gives the full reset both plain members and a
  // field map to clear.
  ASSERT_TRUE(set({{"field", 0}, {"key", "type"}, {"value", "date"}}));
  ASSERT_TRUE(reset({{"all", true}}));
  EXPECT_EQ(config(), json::parse(R"({"note":"mine","filler":{"header_rows":2}})"));
  FillerCfg expected = defaultFiller();
  expected.HeaderRows = 2;
  EXPECT_EQ(inForce(), expected);
  // header_rows is read from the configuration but is not a setting here, so a reset refuses it
  // instead of erasing it.
  EXPECT_EQ(reset({{"key", "header_rows"}}).error(), "Unknown setting");
}

TEST_F(IssueSettings, ColumnsAreThoseOfTheLoadedSheet) {
  // Both rows have five cells, so E is the last column allowed; without a sheet the limit would be
  // GR, as in the table of cases above.
  json rows = json::parse(R"([["Sl","Buyer","Contract","Desc","Invoice"],["1","A","LC-1","x","INV-1"]])");
  ASSERT_TRUE(app.call("loadRows", {{"rows", rows}, {"src", "book.xlsx"}}));
  EXPECT_TRUE(set({{"field", 6}, {"key", "col"}, {"value", "E"}}));
  EXPECT_EQ(set({{"field", 6}, {"key", "col"}, {"value", "F"}}).error(), "The loaded sheet has columns A to E (1 to 5)");
  auto view = app.call("issueSettings", {});
  ASSERT_TRUE(view);
  EXPECT_EQ((*view)["columns"][4], json({{"n", 5}, {"name", "E · Invoice"}}));
  // The view counts from 1: column E is held as 4 and shown as 5.
  EXPECT_EQ((*view)["fields"][6]["col"], 5);
}

TEST_F(IssueSettings, NothingChangesWhileEXPIssueRuns) {
  setRunning("issue");
  EXPECT_EQ(set({{"key", "row_gap"}, {"value", 0}}).error(), "Settings cannot change while EXP Issue runs — stop it first");
  EXPECT_EQ(reset({{"all", true}}).error(), "Settings cannot change while EXP Issue runs — stop it first");
  // This test has written no file yet, so one found here would come from a refused command.
  EXPECT_FALSE(fs::exists(file()));
  // A running job of another kind must not block the change.
  setRunning("dup");
  EXPECT_TRUE(set({{"key", "row_gap"}, {"value", 0}}));
}

TEST_F(IssueSettings, AConfigFileItCannotReadIsNeverWrittenOver) {
  const struct {
    std::string text;
    std::string refusal;
  } cases[] = {
      {"{not json", "config.json in the data folder cannot be read"},
      {"[1,2]", "config.json in the data folder is not a JSON object — correct or remove it first"},
      {R"({"filler":"fast"})", "config.json holds a value Formiqa cannot read in its \"filler\" member"},
      // The reader drops the whole member for one mistyped value: the change would not take effect.
      {R"({"filler":{"row_gap":"x"}})", "config.json holds a value Formiqa cannot read in its \"filler\" member"},
  };
  for (const auto& c : cases) {
    // The configuration is not applied again after this write, so the tool keeps the one it was
    // installed with and the bad text is first met by the set command.
    writeConfig(c.text);
    auto answer = set({{"field", 6}, {"key", "label"}, {"value", "Invoice Number"}});
    ASSERT_FALSE(answer) << c.text;
    // Only the start is compared, as the message may go on after it.
    EXPECT_TRUE(answer.error().starts_with(c.refusal)) << answer.error();
    EXPECT_EQ(testing::readFile(file()), c.text);
    // The label in force must still be the built-in one, even where the file's text was valid
    // JSON.
    EXPECT_EQ(inForce().Fields[6].Label, "Invoice No");
  }
}

}  // namespace
}  // namespace formiqa
