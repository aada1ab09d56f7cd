// The filling configuration: defaults, the override merge with its rejections and repairs.
#include "tools/issue/filler_cfg.h"

#include "tools/issue/issue_test_support.h"

#include <fstream>
#include <functional>

namespace formiqa {
namespace {

using nlohmann::json;

// Pins the built-in values, since the other tests here compare with defaultFiller() and would not
// notice a change in it.
TEST(DefaultFiller, HoldsTheBuiltInMap) {
  FillerCfg cfg = defaultFiller();
  EXPECT_EQ(cfg.ContractCol, 2);
  EXPECT_EQ(cfg.HeaderRows, 1);
  EXPECT_EQ(cfg.ContractWait, 3500);
  EXPECT_EQ(cfg.ResultWait, 40000);
  EXPECT_EQ(cfg.RowGap, 1500);
  EXPECT_EQ(cfg.ContractLabel, "Master LC/Contract No");
  EXPECT_EQ(cfg.CreateLabel, "Create");
  EXPECT_EQ(cfg.Pdf.url, "f?p=112:482:{SES}:::482:P482_EXP_NO,P482_LAST_PAGE:{EXP18},92");
  EXPECT_EQ(cfg.Pdf.name, "EXP_{SERIAL6}_{YEAR}_{INV}.pdf");
  EXPECT_EQ(cfg.WaitMode, "ready");
  ASSERT_EQ(cfg.Fields.size(), 22u);
  // The columns run without a gap: index 0 is column 3 and index 21 is column 24.
  for (size_t i = 0; i < cfg.Fields.size(); ++i) EXPECT_EQ(cfg.Fields[i].Col, static_cast<int64_t>(i) + 3);
  EXPECT_EQ(cfg.Fields[2], (Field{5, "Incoterm Used", "select"}));
  EXPECT_EQ(cfg.Fields[7], (Field{10, "Invoice Date", "date"}));
  EXPECT_EQ(cfg.Fields[10].Label, "Frieght");
  EXPECT_EQ(cfg.Fields[21], (Field{24, "Remarks", "text"}));
}

// Each case says only how its result differs from the defaults. The whole configuration is
// compared, so a member changed by mistake fails the case as well.
TEST(MergeFiller, MergesRejectsAndRepairsAsATable) {
  struct Case {
    const char* name;
    const char* document;
    std::function<void(FillerCfg&)> change;  // what the result differs by from the defaults
  };
  auto same = [](FillerCfg&) {};
  // Several cases pair two members to show how far a bad one reaches. In "zero waits" result_wait
  // goes back to 40000 while row_gap keeps its 0; in "wait as text" the valid contract_col is lost
  // too. The parser takes 1e3 for a floating-point number, so it is refused like 2.5.
  // 9223372036854775808 is one past the largest int64_t and is refused, not wrapped.
  const Case cases[] = {
      {"not an object", "[1,2]", same},
      {"a text", "\"filler\"", same},
      {"null document", "null", same},
      {"no filler", R"({"dup":{"x":1}})", same},
      {"filler null", R"({"filler":null})", same},
      {"filler a list", R"({"filler":[{"contract_wait":5}]})", same},
      {"filler a number", R"({"filler":5})", same},
      {"empty filler", R"({"filler":{}})", same},
      {"one member", R"({"filler":{"contract_wait":5000}})", [](FillerCfg& c) { c.ContractWait = 5000; }},
      {"zero waits", R"({"filler":{"result_wait":0,"row_gap":0}})", [](FillerCfg& c) { c.RowGap = 0; }},
      {"negative wait", R"({"filler":{"contract_wait":-1,"row_gap":-5}})", [](FillerCfg& c) { c.RowGap = -5; }},
      {"negative and zero kept", R"({"filler":{"contract_col":-1,"header_rows":0}})",
       [](FillerCfg& c) { c.ContractCol = -1; c.HeaderRows = 0; }},
      {"wait as text", R"({"filler":{"contract_col":7,"contract_wait":"5000"}})", same},
      {"wait with fraction", R"({"filler":{"contract_col":7,"contract_wait":2.5}})", same},
      {"wait in exponent form", R"({"filler":{"contract_wait":1e3}})", same},
      {"out of range", R"({"filler":{"row_gap":9223372036854775808}})", same},
      {"largest integer", R"({"filler":{"row_gap":9223372036854775807}})",
       [](FillerCfg& c) { c.RowGap = INT64_MAX; }},
      {"label as number", R"({"filler":{"create_label":5,"row_gap":1}})", same},
      {"wait as boolean", R"({"filler":{"result_wait":true}})", same},
      {"null members keep defaults", R"({"filler":{"contract_wait":null,"pdf_url":null}})", same},
      {"empty texts repaired",
       R"({"filler":{"contract_label":"","create_label":"","pdf_url":"","pdf_name":"","row_gap":3}})",
       [](FillerCfg& c) { c.RowGap = 3; }},
      {"texts replaced", R"({"filler":{"create_label":"Save","pdf_name":"{INV}.pdf"}})",
       [](FillerCfg& c) { c.CreateLabel = "Save"; c.Pdf.name = "{INV}.pdf"; }},
      {"letter case ignored", R"({"filler":{"Contract_Wait":10,"PDF_URL":"x","HEADER_ROWS":2}})",
       [](FillerCfg& c) { c.ContractWait = 10; c.Pdf.url = "x"; c.HeaderRows = 2; }},
      {"unknown members ignored", R"({"filler":{"colour":[1,{}],"row_gap":7}})", [](FillerCfg& c) { c.RowGap = 7; }},
      {"two entries over the defaults", R"({"filler":{"field_map":[{"col":30},{"col":31,"label":"X"}]}})",
       [](FillerCfg& c) {
         // The first entry gives only its column, so label and type come from default entry 0. The
         // second takes its type from entry 1. The list's length is the override's: the other
         // twenty defaults are gone.
         c.Fields = {{30, "EXP Importer Desc", "text"}, {31, "X", "text"}};
       }},
      {"entry case and null entry", R"({"filler":{"field_map":[null,{"TYPE":"date"}]}})",
       [](FillerCfg& c) { c.Fields = {c.Fields[0], {4, "Commodity Code", "date"}}; }},
      {"empty map repaired", R"({"filler":{"field_map":[],"row_gap":2}})", [](FillerCfg& c) { c.RowGap = 2; }},
      {"null map repaired", R"({"filler":{"field_map":null}})", same},
      {"map not a list", R"({"filler":{"field_map":{"col":1},"row_gap":2}})", same},
      {"entry not an object", R"({"filler":{"field_map":[{"col":1},7]}})", same},
      {"entry member mistyped", R"({"filler":{"field_map":[{"col":"1"}]}})", same},
      {"fixed waits", R"({"filler":{"wait_mode":"fixed"}})", [](FillerCfg& c) { c.WaitMode = "fixed"; }},
      {"unknown wait mode", R"({"filler":{"wait_mode":"fast","row_gap":4}})", [](FillerCfg& c) { c.RowGap = 4; }},
  };
  for (const Case& c : cases) {
    // Made anew for each case, because `change` writes into it.
    FillerCfg want = defaultFiller();
    c.change(want);
    // json::parse throws on malformed text, so each document in the table must be valid JSON,
    // however wrong its content.
    EXPECT_EQ(mergeFiller(json::parse(c.document), defaultFiller()), want) << c.name;
  }
}

TEST(MergeFiller, EntriesPastTheDefaultsStartEmpty) {
  json map = json::array();
  // 23 entries, one more than the built-in map has, so index 22 has no default beneath it.
  for (int i = 0; i < 23; ++i) map.push_back(json::object());
  map[22] = {{"label", "Extra"}};
  FillerCfg cfg = mergeFiller({{"filler", {{"field_map", map}}}}, defaultFiller());
  ASSERT_EQ(cfg.Fields.size(), 23u);
  // An empty object at index 21 still takes the whole default entry of that position.
  EXPECT_EQ(cfg.Fields[21], defaultFiller().Fields[21]);
  // Without a default, what the entry leaves out has Field's own initial values: column 0 and an
  // empty type.
  EXPECT_EQ(cfg.Fields[22], (Field{0, "Extra", ""}));
}

// Holds for values that mergeFiller doesn't repair: the texts are filled and both waits are above
// 0. RowGap may be 0, as it is not repaired.
TEST(MergeFiller, ItsOwnJSONFormReadsBackWhole) {
  FillerCfg cfg = defaultFiller();
  cfg.ContractCol = 5;
  cfg.HeaderRows = 3;
  cfg.RowGap = 0;
  cfg.Pdf.name = "{AD}-{SERIAL}.pdf";
  cfg.WaitMode = "fixed";
  // Fewer entries than the defaults, and different from them in every member, so a default left
  // showing through would fail the comparison.
  cfg.Fields = {{1, "A", "select"}, {2, "B", "date"}};
  EXPECT_EQ(mergeFiller({{"filler", toJSON(cfg)}}, defaultFiller()), cfg);
}

class FillerConfigFile : public ::testing::Test {
 protected:
  // Replaces the file whole. The stream is closed when the statement ends, so the text is on hand
  // for the next read.
  void write(const std::string& text) {
    std::filesystem::create_directories(temp.data());
    std::ofstream(temp.data() / "config.json") << text;
  }
  testing::TempDataDir temp;
};

TEST_F(FillerConfigFile, ReadFromTheDataFolderAtStartAndOnRequest) {
  testing::RecordingBridge bridge;
  EXPECT_EQ(fillerFromConfig(), defaultFiller());  // no file
  write(R"({"filler":{"row_gap":0,"contract_wait":900}})");
  {
    // The file is there before the tool is installed, so these values were read at its start, with
    // no call to applyFillerConfig.
    App app(bridge, "");
    IssueTool& issue = testing::installIssueTool(app);
    std::lock_guard lock(issue.mu);
    EXPECT_EQ(issue.cfg.RowGap, 0);
    EXPECT_EQ(issue.cfg.ContractWait, 900);
  }
  // This tool starts while the file still holds row_gap 0 and contract_wait 900. The defaults
  // expected at the end can therefore come only from applyFillerConfig.
  App app(bridge, "");
  IssueTool& issue = testing::installIssueTool(app);
  // Text that is not JSON counts as no document: the tool goes back to the defaults and doesn't
  // keep the values it had.
  write("{not json");
  issue.applyFillerConfig();
  // Taken only after applyFillerConfig has returned, to read `cfg`.
  std::lock_guard lock(issue.mu);
  EXPECT_EQ(issue.cfg, defaultFiller());
}

}  // namespace
}  // namespace formiqa
