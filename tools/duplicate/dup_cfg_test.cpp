// The duplicate configuration: the built-in table, the override merge with its rejections and
// repairs, and the active record read from config.json.
#include "tools/duplicate/dup_cfg.h"

#include "app/files.h"
#include "app/test_support.h"
#include "tools/duplicate/dup_tool.h"

#include <functional>

namespace formiqa {
namespace {

using nlohmann::json;

// Pins the built-in values, so a change to the table has to be made here too. Whole entries are
// compared for a few fields, mostly those with several headings; the two lists at the end cover
// item and type of all twenty, in order.
TEST(DefaultDup, HoldsTheTwentyBuiltInFields) {
  DupCfg cfg = defaultDup();
  EXPECT_EQ(cfg.AckItem, "P3_DUP_FLAG");
  EXPECT_EQ(cfg.PageWait, 40000);
  EXPECT_EQ(cfg.SaveWait, 45000);
  EXPECT_EQ(cfg.RowGap, 1200);
  EXPECT_EQ(cfg.DateWait, 10000);
  EXPECT_EQ(cfg.WaitMode, "ready");
  // Ends the test on a wrong size, because the lines below index up to entry 19.
  ASSERT_EQ(cfg.Fields.size(), 20u);
  EXPECT_EQ(cfg.Fields[0], (DupField{{"Invoice Amount Confirmed By Customs"}, "P3_AMOUNT_INV_CUSTOMS", "num"}));
  EXPECT_EQ(cfg.Fields[2],
            (DupField{{"Frieght Amount", "Freight Amount", "Frieght", "Freight"}, "P3_FRIEGHT", "num"}));
  EXPECT_EQ(cfg.Fields[5], (DupField{{"Custom Office", "Customs Office"}, "P3_CUSOTM_CODE", "select"}));
  EXPECT_EQ(cfg.Fields[12], (DupField{{"Acknowledge/Duplicate Date", "Duplicate Date", "Acknowledge Date"},
                                      "P3_DUP_DATE", "date"}));
  EXPECT_EQ(cfg.Fields[17], (DupField{{"Bank's Bill No.", "Bank's Bill No", "Bank Bill No"}, "P3_BILL_NO", "text"}));
  EXPECT_EQ(cfg.Fields[19], (DupField{{"Invoice Date"}, "P3_INVOICE_DATE", "date"}));
  std::vector<std::string> items, types;
  for (const DupField& f : cfg.Fields) {
    items.push_back(f.Item);
    types.push_back(f.Type);
  }
  EXPECT_EQ(items, (std::vector<std::string>{
                       "P3_AMOUNT_INV_CUSTOMS", "P3_CMT_CUSTOMS", "P3_FRIEGHT", "P3_INSURANCE", "P3_OTHER_CHARGES",
                       "P3_CUSOTM_CODE", "P3_EXPORT_BILL_NUMBER", "P3_EXPORT_BILL_DATE", "P3_UNIT_CODE",
                       "P3_QUANTITY", "P3_SHIP_PORT", "P3_SHIP_DATE", "P3_DUP_DATE", "P3_TYPE_CODE",
                       "P3_BILL_LADING", "P3_LADING_DATE", "P3_BILL_DATE", "P3_BILL_NO", "P3_INVOICE_NO",
                       "P3_INVOICE_DATE"}));
  EXPECT_EQ(types, (std::vector<std::string>{"num", "num", "num", "num", "num", "select", "text", "date", "select",
                                             "num", "select", "date", "date", "select", "text", "date", "date",
                                             "text", "text", "date"}));
}

// Each case names only what should differ from the defaults, and the whole record is compared, so
// a change to any other member fails as well. The cases separate three outcomes: the member is
// ignored or rejected whole, a single value is repaired, or the given values are laid over.
TEST(MergeDup, MergesRejectsAndRepairsAsATable) {
  struct Case {
    const char* name;
    const char* document;
    std::function<void(DupCfg&)> change;  // what the result differs by from the defaults
  };
  // For cases that end with the defaults. Several rejected documents also carry a good value, such
  // as row_gap 7, which would show up if only the bad value were dropped.
  auto same = [](DupCfg&) {};
  // Keys match in any case, with the exact spelling first: page_wait 2 wins over PAGE_WAIT 1 and
  // Page_Wait 3. 1e3 is read as 1000, while 1e19 lies beyond 2^63, about 9.2e18, and rejects the
  // member. A given table also sets the number of fields, so one entry leaves one field, but an
  // empty or null table brings back all twenty.
  const Case cases[] = {
      {"no member", R"({"filler":{"row_gap":5}})", same},
      {"not an object", R"([{"dup":{"row_gap":5}}])", same},
      {"member null", R"({"dup":null})", same},
      {"member a list", R"({"dup":[{"row_gap":5}]})", same},
      {"page wait 0 repaired", R"({"dup":{"page_wait":0}})", same},
      {"save wait negative repaired", R"({"dup":{"save_wait":-1}})", same},
      {"row gap 0 kept", R"({"dup":{"row_gap":0}})", [](DupCfg& c) { c.RowGap = 0; }},
      {"date wait -5 kept", R"({"dup":{"date_wait":-5}})", [](DupCfg& c) { c.DateWait = -5; }},
      {"quoted wait rejects the whole member", R"({"dup":{"ack_item":"P3_ACK","save_wait":"45000"}})", same},
      {"fraction rejects", R"({"dup":{"ack_item":"P3_ACK","page_wait":40000.5}})", same},
      {"whole number written as a float", R"({"dup":{"page_wait":5000.0,"row_gap":1e3}})",
       [](DupCfg& c) { c.PageWait = 5000; c.RowGap = 1000; }},
      {"beyond 64 bits rejects", R"({"dup":{"row_gap":1e19}})", same},
      {"boolean wait rejects", R"({"dup":{"date_wait":true}})", same},
      {"ack item as number rejects", R"({"dup":{"ack_item":3,"row_gap":7}})", same},
      {"fields an object rejects", R"({"dup":{"fields":{"item":"X"},"row_gap":7}})", same},
      {"fields entry not an object rejects", R"({"dup":{"fields":["P3_X"],"row_gap":7}})", same},
      {"cols a text rejects", R"({"dup":{"fields":[{"cols":"Amount"}],"row_gap":7}})", same},
      {"cols with a number rejects", R"({"dup":{"fields":[{"cols":["Amount",5]}],"row_gap":7}})", same},
      {"nulls keep defaults", R"({"dup":{"page_wait":null,"ack_item":null,"fields":[{"cols":null}]}})",
       [](DupCfg& c) { c.Fields.resize(1); }},
      {"empty texts and table repaired", R"({"dup":{"ack_item":"","fields":[],"row_gap":3}})",
       [](DupCfg& c) { c.RowGap = 3; }},
      {"null table repaired", R"({"dup":{"fields":null}})", same},
      {"capitalised key", R"({"dup":{"PAGE_WAIT":5000,"Ack_Item":"P3_ACK"}})",
       [](DupCfg& c) { c.PageWait = 5000; c.AckItem = "P3_ACK"; }},
      {"exact key preferred", R"({"dup":{"PAGE_WAIT":1,"page_wait":2,"Page_Wait":3}})",
       [](DupCfg& c) { c.PageWait = 2; }},
      {"unknown keys ignored", R"({"dup":{"colour":[{}],"row_gap":7}})", [](DupCfg& c) { c.RowGap = 7; }},
      {"fixed waits", R"({"dup":{"wait_mode":"fixed"}})", [](DupCfg& c) { c.WaitMode = "fixed"; }},
      {"unknown wait mode", R"({"dup":{"wait_mode":"quick","row_gap":7}})", [](DupCfg& c) { c.RowGap = 7; }},
      {"one entry giving only the item", R"({"dup":{"fields":[{"item":"P3_X"}]}})",
       [](DupCfg& c) { c.Fields = {{{"Invoice Amount Confirmed By Customs"}, "P3_X", "num"}}; }},
      {"given cols replace the whole list", R"({"dup":{"fields":[null,null,{"COLS":["Freight"]}]}})",
       [](DupCfg& c) {
         // Three entries leave three fields. The two nulls keep the built-in ones, and the third
         // swaps its four headings for the single one given while its item and type stay.
         c.Fields.resize(3);
         c.Fields[2].Cols = {"Freight"};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that no change carries over to the next.
    DupCfg expected = defaultDup();
    c.change(expected);
    EXPECT_EQ(mergeDup(json::parse(c.document), defaultDup()), expected);
  }
}

// Empty objects change nothing, so the first twenty entries keep their built-in values. The next
// one has no built-in entry beneath it: its missing type stays empty and is not taken from a
// neighbour.
TEST(MergeDup, EntriesBeyondTheTwentiethStartEmpty) {
  json fields = json::array();
  for (int i = 0; i < 20; ++i) fields.push_back(json::object());
  // nlohmann::json turns these braces into an object because each inner pair starts with a text;
  // {"Remarks"} becomes a list of one.
  fields.push_back({{"cols", {"Remarks"}}, {"item", "P3_REMARKS"}});
  DupCfg cfg = mergeDup({{"dup", {{"fields", fields}}}}, defaultDup());
  ASSERT_EQ(cfg.Fields.size(), 21u);
  EXPECT_EQ(std::vector<DupField>(cfg.Fields.begin(), cfg.Fields.begin() + 20), defaultDup().Fields);
  EXPECT_EQ(cfg.Fields[20], (DupField{{"Remarks"}, "P3_REMARKS", ""}));
}

// Members are built in the order written and destroyed in reverse, so the temporary data folder is
// there before the App and its tools and outlasts them. Keep `temp` first and `dup` after `app`.
class DupCfgActive : public ::testing::Test {
 protected:
  void writeConfig(const json& document) { saveJSON("config.json", document); }

  testing::TempDataDir temp;
  testing::RecordingBridge bridge;
  App app{bridge, ""};
  DupTool& dup = app.install<DupTool>(app.install<SubmissionsLedger>());
};

TEST_F(DupCfgActive, BuiltInUntilARefreshFindsADocument) {
  // Nothing has been set yet, so this is the built-in fallback; the refresh after it finds no file
  // and must leave that so.
  EXPECT_EQ(*activeDupCfg(dup), defaultDup());
  refreshDupCfg(dup);  // no config.json
  EXPECT_EQ(*activeDupCfg(dup), defaultDup());

  // The "filler" member has a row_gap of its own, 9, which must not reach the duplicate settings.
  // The 0 under "dup" must arrive as 0, not as the built-in 1200.
  writeConfig({{"dup", {{"row_gap", 0}, {"ack_item", "P3_ACK"}}}, {"filler", {{"row_gap", 9}}}});
  refreshDupCfg(dup);
  auto first = activeDupCfg(dup);
  EXPECT_EQ(first->RowGap, 0);
  EXPECT_EQ(first->AckItem, "P3_ACK");
}

TEST_F(DupCfgActive, AMissingDocumentKeepsTheActiveRecordAndReadersKeepTheirs) {
  writeConfig({{"dup", {{"save_wait", 7}}}});
  refreshDupCfg(dup);
  // Held across both refreshes below, as a run would hold its settings; the second refresh puts
  // another record in force.
  auto taken = activeDupCfg(dup);

  // With the file gone, a refresh must leave 7 in force and not go back to the built-in 45000.
  std::filesystem::remove(temp.data() / "config.json");
  refreshDupCfg(dup);
  EXPECT_EQ(activeDupCfg(dup)->SaveWait, 7);

  // A file that is there but rejected differs from a missing one: it does replace the active
  // record, so the earlier 7 gives way to the built-in values.
  writeConfig({{"dup", {{"save_wait", "7"}}}});  // rejected whole: the built-in values
  refreshDupCfg(dup);
  EXPECT_EQ(*activeDupCfg(dup), defaultDup());
  EXPECT_EQ(taken->SaveWait, 7);  // the record taken before the swap is unchanged
}

}  // namespace
}  // namespace formiqa
