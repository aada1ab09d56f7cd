// The snapshot member `issue`, built directly as text for speed, against the JSON tree it must equal.
#include "tools/issue/issue_snapshot.h"

#include "tools/sheet/sheet_job.h"
#include "tools/issue/issue_test_support.h"
#include "common/awkward_texts.h"

#include <string>
#include <vector>

namespace formiqa {
namespace {

using nlohmann::json;
using testing::awkwardTexts;
using testing::eventually;
using testing::RecordingBridge;
using testing::TempDataDir;

// The members are built in the order they stand, and that order matters: the app takes the bridge,
// and the tool is a reference to what was installed into the app.
class StateText : public ::testing::Test {
 protected:
  // Text and tree of the issue member; the caller holds the tool's `mu`.
  void expectSameLocked(const std::string& what) {
    EXPECT_EQ(issueStateTextLocked(issue), scriptJSON(issueStateLocked(issue))) << what;
  }

  TempDataDir temp;
  RecordingBridge bridge;
  App app{bridge, ""};
  IssueTool& issue = testing::installIssueTool(app);
};

TEST_F(StateText, AwkwardTextsInEveryMemberComeOutAsTheTreeWritesThem) {
  std::lock_guard lock(issue.mu);
  auto host = app.lockState();
  issue.cfg.ContractCol = 2;
  // One small job per text, so that a difference names the text that caused it.
  for (const std::string& t : awkwardTexts()) {
    // Ten cells, so that the invoice column (index 9) exists. The job's second row has one cell,
    // so its contract and invoice must come out empty.
    std::vector<std::string> row(10, "-");
    row[0] = t;
    row[2] = t + "|lc";
    row[9] = "inv|" + t;
    // Results and messages stand on row 0 only and the PDF text on row 1 only, so each of these
    // maps is read both with and without an entry.
    issue.job = SheetJob{.Src = t, .Rows = {row, {"2"}}, .Idx = 1, .Res = {{0, t}}, .St = {{0, RowState::failed}, {1, RowState::unverified}},
                       .Msg = {{0, "msg " + t}}, .Pdf = {{1, t + ".pdf"}},
                       .Opt = std::map<std::string, bool>{{"pdf", true}}};
    host->logs.assign(1, LogLine{1767225600000, "warn", t});
    // The failure note is the text as escaped ASCII. Without the replace handler, dump throws on
    // text that is not valid UTF-8.
    expectSameLocked(json(t).dump(-1, ' ', true, json::error_handler_t::replace));
  }
}

TEST_F(StateText, SparseMapsShortRowsAndOptionsComeOutAsTheTreeWritesThem) {
  std::lock_guard lock(issue.mu);
  auto host = app.lockState();
  expectSameLocked("no job, no log lines");

  struct Case {
    const char* name;
    SheetJob job;
    int64_t contractCol;
  } cases[] = {
      {"no rows", SheetJob{}, 2},
      {"empty maps, no options", SheetJob{.Rows = {{"1", "a", "LC-1"}, {}, {"3"}}}, 2},
      {"entries off the rows and on a few of them, pdf option off",
       SheetJob{.Src = "Pasted data",
                .Rows = {{"1"}, {"2"}, {"3"}, {"4"}},
                .Idx = 3,
                .Res = {{-1, "before"}, {1, "E1"}, {9, "after"}},
                .St = {{3, RowState::done}, {4, RowState::failed}},
                .Msg = {{0, ""}, {2, "why"}},
                .Pdf = {{-5, "x"}},
                .Opt = std::map<std::string, bool>{{"pdf", false}, {"other", true}}},
       0},
      {"options without pdf, contract column before the row", SheetJob{.Rows = {{"1", "2"}}, .Opt = std::map<std::string, bool>{}}, -1},
      {"contract column past the row", SheetJob{.Rows = {{"1", "2"}}, .Idx = -4}, 40},
  };
  // In the third case the result keys -1 and 9 lie off the four rows, so both forms must pass over
  // them and count one row done. The contract columns -1 and 40 test the two ends of the cell
  // lookup.
  for (const Case& c : cases) {
    issue.job = c.job;
    issue.cfg.ContractCol = c.contractCol;
    expectSameLocked(c.name);
  }
  host->logs.push_back({1, "info", "a line"});
  expectSameLocked("with a log line");
}

TEST_F(StateText, ThePushCarriesTheTextOfTheWholeSnapshot) {
  {
    // The lock ends with this block because the snapshot member takes `mu` itself; holding it
    // through the wait below would keep the push from being built.
    std::lock_guard lock(issue.mu);
    // The contract cell holds U+2028, a line separator that older JavaScript did not allow inside
    // a string literal. The literal is split before the last "1" because that digit would
    // otherwise be read as part of the hex escape.
    issue.job = SheetJob{.Src = "book \"1\".xlsx", .Rows = {{"1", "x", "LC\xE2\x80\xA8" "1"}}, .St = {{0, RowState::done}}};
  }
  bridge.clear();
  app.log("info", "pushed");
  ASSERT_TRUE(eventually([&] { return !bridge.texts("eval", "t:'state'").empty(); }));
  std::string pushed = bridge.texts("eval", "t:'state'").front();
  const std::string head = "window.__appRecv&&window.__appRecv({t:'state',s:";
  ASSERT_TRUE(pushed.starts_with(head) && pushed.ends_with("})")) << pushed;
  // The 2 is the length of the closing "})", which leaves just the snapshot's JSON.
  std::string text = pushed.substr(head.size(), pushed.size() - head.size() - 2);
  json snapshot = json::parse(text);
  // Parsing puts the members in name order, so writing them out again gives the same text only if
  // the push already had them in that order.
  EXPECT_EQ(text, scriptJSON(snapshot)) << "members in name order, each as the tree writes it";
  std::lock_guard lock(issue.mu);
  EXPECT_EQ(snapshot["issue"], issueStateLocked(issue));
  EXPECT_EQ(snapshot["logs"].back()["msg"], "pushed");
}

}  // namespace
}  // namespace formiqa
