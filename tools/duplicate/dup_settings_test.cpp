// The Duplicate Reporting Settings view's commands: what they accept, that a change is in force at
// once, Reset, and the changes they refuse.
#include "tools/duplicate/dup_settings.h"

#include "app/test_support.h"
#include "tools/sheet/override_reader.h"

#include <fstream>

namespace formiqa {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Drives the commands through App by name, as a page would. `temp` is declared ahead of `app`, so
// the data folder is there before the app is built and goes away after it.
class DupSettings : public ::testing::Test {
 protected:
  Result<json> set(json args) { return app.call("dupSettingSet", args); }
  fs::path file() { return temp.data() / kConfigFile; }
  void writeConfig(const std::string& text) { std::ofstream(file(), std::ios::binary) << text; }
  json config() { return json::parse(testing::readFile(file())); }

  testing::TempDataDir temp;
  testing::RecordingBridge bridge;
  App app{bridge, ""};
  DupTool& dup = app.install<DupTool>(app.install<SubmissionsLedger>());
};

// Runs accepted and refused values through one loop. The numeric cases sit at the edges: 999 is
// one below the least page wait, 120001 one above the greatest date wait, and a row gap of 0 is
// allowed.
TEST_F(DupSettings, EachValueIsCheckedForItsKind) {
  const struct {
    json args;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {{{"field", 18}, {"key", "item"}, {"value", "P3_INV_NO"}}, ""},
      {{{"field", 18}, {"key", "item"}, {"value", "P3 INV-NO"}}, "An item has letters, digits and _ only, as P3_INVOICE_NO"},
      {{{"field", 18}, {"key", "item"}, {"value", " "}}, "The item cannot be empty"},
      {{{"field", 18}, {"key", "cols"}, {"value", " Invoice Number ; Inv No;"}}, ""},
      {{{"field", 18}, {"key", "cols"}, {"value", json::array({"Invoice Number", "Inv"})}}, ""},
      {{{"field", 18}, {"key", "cols"}, {"value", " ; "}}, "Name at least one sheet heading"},
      {{{"field", 18}, {"key", "type"}, {"value", "num"}}, ""},
      {{{"field", 18}, {"key", "type"}, {"value", "money"}}, "Choose one of: Number, Text, Date, List"},
      {{{"key", "page_wait"}, {"value", 999}}, "Between 1000 and 300000 ms"},
      {{{"key", "save_wait"}, {"value", 60000}}, ""},
      {{{"key", "date_wait"}, {"value", 120001}}, "Between 1000 and 120000 ms"},
      {{{"key", "row_gap"}, {"value", 0}}, ""},
      {{{"key", "wait_mode"}, {"value", "fixed"}}, ""},
      {{{"key", "ack_item"}, {"value", "P3_X"}}, "Unknown setting"},
  };
  for (const auto& c : cases) {
    // Starting without config.json makes its presence afterwards the proof: an accepted change
    // writes it, a refused one must not create it.
    fs::remove(file());
    auto answer = set(c.args);
    if (c.refusal.empty()) {
      EXPECT_TRUE(answer) << c.args << ": " << answer.error();
      EXPECT_TRUE(fs::exists(file())) << c.args;
    } else {
      EXPECT_EQ(answer ? "(accepted)" : answer.error(), c.refusal) << c.args;
      EXPECT_FALSE(fs::exists(file())) << c.args;
    }
  }
  fs::remove(file());
  ASSERT_TRUE(set({{"field", 18}, {"key", "cols"}, {"value", " Invoice Number ; Inv No;"}}));
  // Headings are stored trimmed, without the blank piece after the last ";", and the entry holds
  // just the property that was set, so item and type still come from the built-in table.
  EXPECT_EQ(config()["dup"]["fields"][18], json({{"cols", {"Invoice Number", "Inv No"}}}));
}

TEST_F(DupSettings, AChangeIsInForceAtOnceAndResetAllKeepsTheRest) {
  // Holds another tool's member and a `dup` setting this view does not offer; both must survive
  // the changes and the reset.
  writeConfig(R"({"filler":{"row_gap":5},"dup":{"ack_item":"P3_ACK"}})");
  ASSERT_TRUE(set({{"key", "page_wait"}, {"value", 2000}}));
  ASSERT_TRUE(set({{"field", 0}, {"key", "type"}, {"value", "text"}}));
  // No run has read config.json: the change itself is put in force.
  std::shared_ptr<const DupCfg> cfg = activeDupCfg(dup);
  EXPECT_EQ(cfg->PageWait, 2000);
  EXPECT_EQ(cfg->Fields[0].Type, "text");
  EXPECT_EQ(cfg->AckItem, "P3_ACK");

  auto view = app.call("dupSettingReset", {{"all", true}});
  ASSERT_TRUE(view);
  // The file must equal its starting content, which also proves that no empty field list or
  // leftover wait remains.
  EXPECT_EQ(config(), json::parse(R"({"filler":{"row_gap":5},"dup":{"ack_item":"P3_ACK"}})"));
  EXPECT_EQ(activeDupCfg(dup)->PageWait, defaultDup().PageWait);
  EXPECT_FALSE((*view)["fields"][0]["changed"].get<bool>());
}

// The first row loaded is the header, so from here on a field's headings are checked against those
// four.
TEST_F(DupSettings, HeadingsMustBeInTheLoadedSheetAndNothingChangesWhileARunGoes) {
  json rows = json::parse(R"([["ADSCODE","EXP Serial","EXP Year","Invoice No"],["0123","45","2024","INV-1"]])");
  ASSERT_TRUE(app.call("dupLoad", {{"rows", rows}, {"src", "book.xlsx"}}));
  EXPECT_EQ(set({{"field", 18}, {"key", "cols"}, {"value", "Invoice Number"}}).error(),
            "The loaded sheet has no column headed “Invoice Number”");
  // One match is enough: "Invoice Number" is not in the sheet, but "invoice  no*" finds "Invoice
  // No" despite its case, double space and star.
  EXPECT_TRUE(set({{"field", 18}, {"key", "cols"}, {"value", "Invoice Number; invoice  no*"}}));

  {
    // Stands in for a run. The block releases the app's state before the next command, which has
    // to ask for the running job itself.
    auto host = app.lockState();
    host->running = "dup";
  }
  // Comparing the raw text shows that the refused change did not even rewrite the file.
  std::string saved = testing::readFile(file());
  EXPECT_EQ(set({{"key", "row_gap"}, {"value", 0}}).error(),
            "Settings cannot change while Duplicate Reporting runs — stop it first");
  EXPECT_EQ(testing::readFile(file()), saved);
}

}  // namespace
}  // namespace formiqa
