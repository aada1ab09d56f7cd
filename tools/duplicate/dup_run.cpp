/*
 * Enters duplicate reports on the portal row by row, for a real run or a one-row test fill. dupRun
 * hands the shared sheet runner a set of callbacks; its attempt callback is dupRow, which
 * navigates, searches, checks, fills and presses, and awaitSave turns what the portal shows
 * afterwards into the row's outcome. New pages are told from old ones by a sequence number, which
 * therefore has to be read before the action that changes the page. The tool's mutex guards the
 * job and the page address, and is held here just for short copies and counts, not across portal
 * steps.
 */
#include "tools/duplicate/dup_run.h"

#include "app/commands.h"
#include "app/job_support.h"
#include "app/portal_address.h"
#include "tools/duplicate/dup_cfg.h"
#include "tools/duplicate/dup_date.h"
#include "tools/duplicate/dup_files.h"
#include "tools/duplicate/dup_form_check.h"
#include "tools/duplicate/dup_key.h"
#include "tools/duplicate/dup_tool.h"
#include "tools/sheet/ledger_marks.h"
#include "tools/sheet/portal_answer.h"
#include "tools/sheet/portal_waits.h"
#include "tools/sheet/sheet_run.h"
#include "tools/sheet/sheet_text.h"

namespace formiqa {

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Milliseconds, taken in place of a configured date wait below 1.
constexpr int64_t kDefaultDateWait = 10000;
constexpr const char* kApplyPressed = "Apply Changes was pressed; the outcome was not seen — check the portal";
constexpr const char* kHeldSkipped =
    "it repeats an earlier row's EXP — press “Apply this row too” on the row to apply it as well";

constexpr const char* kNoResponse = "No response after Apply Changes — check the portal";
constexpr const char* kUnverifiedSkipped =
    "its Apply Changes was pressed before and the outcome was not seen — check the portal; if the report was not "
    "applied, press “Not applied — run again” on the row";

// Asks for a portal page and no more; whether it is the login page or lacks the search form is for
// dupRow to check after the wait.
bool isPortal(const PageInfo& page) { return page.Portal; }

// Anything but an array gives an empty text, and an entry that is not a string is written as JSON,
// so an unexpected step answer still yields a message.
std::string joined(const json& texts) {
  std::string all;
  if (!texts.is_array()) return all;
  for (const json& text : texts) {
    if (!all.empty()) all += ", ";
    all += text.is_string() ? text.get<std::string>() : text.dump();
  }
  return all;
}

std::string withoutCommasAndSpaces(std::string text) {
  std::erase_if(text, [](char c) { return c == ',' || c == ' '; });
  return text;
}

// The items to fill from the row's cells; a text instead when a date cell is not a date.
std::expected<json, std::string> itemsToFill(const DupCfg& cfg, const std::vector<std::string>& head,
                                             const std::vector<std::string>& cells) {
  json fields = json::array();
  // Items follow the order of the configuration, not of the sheet. A missing column or an empty
  // cell leaves the item out, so the fill step is not asked to blank it.
  for (const DupField& field : cfg.Fields) {
    int64_t column = headingColumn(head, field.Cols);
    if (column < 0) continue;
    std::string value = trimSpace(cellAt(cells, column));
    if (value.empty()) continue;
    // The label is the field's first configured heading, even when the sheet's column matched
    // another of them.
    std::string label = field.Cols.empty() ? field.Item : field.Cols.front();
    if (field.Type == "num") {
      value = withoutCommasAndSpaces(value);
    } else if (field.Type == "date") {
      std::optional<std::string> date = toDMY(value);
      // One unreadable date, such as 31-13-2024, ends the row before anything is filled. A
      // readable one goes on as day, month and four-digit year: 5-3-24 becomes 05/03/2024.
      if (!date) return std::unexpected(strf("%s: invalid date \"%s\"", label, value));
      value = *date;
    }
    fields.push_back({{"item", field.Item}, {"type", field.Type}, {"value", value}, {"label", label}});
  }
  return fields;
}

// Follows the portal's answer to Apply Changes until success, an error, or the save wait's end.
// Only what came with the press is an answer: the boxes the page showed before it (`before`), and
// whatever the pressed page shows while its request is in flight, are not. A refusal fails the
// row; an answer not seen leaves it unverified, since the report may have been applied.
RowOutcome awaitSave(App& app, const DupCfg& cfg, int64_t saveSeq, const json& before, const std::string& notOnPortal) {
  bool navigated = false;
  bool onDupPage = false;  // the newest page since Apply Changes is the Duplicate Reporting page
  bool sessionEnded = false;
  std::string failure, success;
  auto start = Clock::now();
  auto deadline = start + std::chrono::milliseconds(cfg.SaveWait);
  while (Clock::now() < deadline) {
    pauseBeforeLook(app, fixedWaits(cfg.WaitMode), saveSeq);
    auto [page, alerts] = app.pageAndAlert();
    std::string alert = trimSpace(alerts);
    // Only a page newer than the press counts. A login page ends the wait, and the row becomes
    // unverified rather than pending because the press has already gone out.
    if (page.Seq > saveSeq) {
      if (page.IsLogin && !page.HasDup) {
        sessionEnded = true;
        break;
      }
      navigated = true;
      onDupPage = page.HasDup;
    }
    auto answer = app.runStep("dupResult", json::object(), 8s);
    // A failed step, like an answer from a page that is leaving or still loading, decides nothing;
    // the loop looks again until the deadline.
    if (!answer) continue;
    json result = parseAnswer(*answer);
    if (!result.is_object() || leavingPage(result) || result.value("ready", "") != "complete") continue;
    // An answer without the mark counts as coming from a later page even if no newer sequence
    // number was seen. onDupPage is not set here, so a silent page known only this way ends
    // unverified.
    if (!result.value("mark", false)) navigated = true;
    PortalAnswer said = newMessages(result.value("messages", json()), before);
    std::string err = said.errorText();
    std::string ok = said.successText();
    // A success text counts only after the page has changed and with no new error beside it. It
    // also clears a failure remembered from an earlier look.
    if (navigated && err.empty() && !ok.empty()) {
      success = ok;
      failure.clear();
      break;
    }
    if (!err.empty()) {
      failure = err;
      if (navigated) break;
    }
    if (!alert.empty()) failure = alert;
    if (navigated) break;
    // Without a page change, an error or alert is acted on only after 5 seconds, which gives a new
    // page time to bring the final answer. With a save wait of 2 seconds the deadline comes first,
    // and the remembered failure is still reported below.
    if (Clock::now() - start > 5s && !failure.empty()) break;
  }
  if (sessionEnded) return {RowStatus::unverified, "Session expired during save — check the portal"};
  // Tested before the navigation check, so an error shown on the pressed page fails the row
  // although no new page came.
  if (!failure.empty()) return {RowStatus::failed, "Portal: " + firstChars(failure, 250)};
  // A page other than Duplicate Reporting that says nothing (a server error page, the browser's page
  // for a lost connection) is no answer to Apply Changes either.
  if (!navigated || (success.empty() && !onDupPage)) return {RowStatus::unverified, kNoResponse};
  // The Duplicate Reporting page coming back without a message counts as done. trimSpace then
  // drops the leading blank of notOnPortal, or leaves an empty message.
  std::string msg = success.empty() ? "" : "(" + firstChars(success, 80) + ")";
  return {RowStatus::done, trimSpace(msg + notOnPortal)};
}

// Uses the header carried by the row, so it needs neither the job nor its lock.
DupKey keyOf(const SheetRow& row) { return DupKeyColumns(row.head).of(row.cells); }

// Opens the page, searches the EXP, fills the row, presses Apply Changes and reads the answer.
RowOutcome dupRow(DupTool& dup, const SheetRow& row, SubmissionPress& press) {
  App& app = dup.app;
  DupKey key = keyOf(row);
  // The attempt keeps one configuration from start to end; the shared pointer keeps it alive if
  // the tool takes up another meanwhile.
  std::shared_ptr<const DupCfg> cfg = activeDupCfg(dup);
  std::string dupURL;
  {
    std::lock_guard lock(dup.mu);
    dupURL = portalAddressOnly(dup.pageURL);
  }
  // Read before navigating, so the wait can tell the new page from the one already open.
  int64_t before = app.curSeq();
  app.b.navigate(dupURL);
  auto [opened, page] = app.waitPage(before, std::chrono::milliseconds(cfg->PageWait), isPortal);
  if (!opened) return {RowStatus::failed, "Duplicate Reporting page did not open (timeout)"};
  if (page.IsLogin && !page.HasDup) return sessionExpiredAtRow(app);
  if (!page.HasDup) return {RowStatus::failed, "Duplicate Reporting search form not found"};
  if (app.stopped()) return {RowStatus::pending, "Stopped"};
  bool testRun = app.isTestRun();

  int64_t searchSeq = app.curSeq();
  auto searched = app.runStep("dupSearch", {{"ad", key.AD}, {"serial", key.Serial}, {"year", key.Year}}, 15s);
  // A changed page is no failure here: Search loads a result page, which may cut the step off
  // before it answers. The wait below decides.
  if (!searched && searched.error().kind != StepFailure::Kind::pageChanged)
    return {RowStatus::failed, "Search failed: " + searched.error().text};
  if (!app.waitPage(searchSeq, std::chrono::milliseconds(cfg->PageWait), isPortal).first)
    return {RowStatus::retry, "No page after Search"};
  StepResult checked;
  // The answer is kept outside the lambda so that the last one can be judged afterwards: a step
  // that failed is a retry, while a page read without the EXP fails the row.
  lookWithin(fixedWaits(cfg->WaitMode), 700ms, [&] {
    checked = app.runStep("dupCheck", {{"serial", key.Serial}, {"year", key.Year}}, 15s);
    if (!checked) return false;
    json check = parseAnswer(*checked);
    return check.is_object() && check.value("found", false);
  });
  if (!checked) return {RowStatus::retry, "Could not read search result: " + checked.error().text};
  json check = parseAnswer(*checked);
  if (!check.is_object() || !check.value("found", false)) {
    std::string err = check.is_object() ? check.value("err", "") : "";
    return {RowStatus::failed, err.empty() ? "EXP not found" : "EXP not found: " + firstChars(err, 200)};
  }

  // Prepared after the search, so an unknown EXP is reported ahead of a bad date, yet before the
  // form is touched.
  auto fields = itemsToFill(*cfg, row.head, row.cells);
  if (!fields) return {RowStatus::failed, fields.error()};
  int64_t dateWait = cfg->DateWait < 1 ? kDefaultDateWait : cfg->DateWait;
  json fillArgs = {{"fields", *fields}, {"ack", cfg->AckItem}, {"mark", testRun}, {"dateWait", dateWait},
                   {"waitMode", cfg->WaitMode}};
  // The step gets 30 seconds beyond the date wait, 40 in all for a wait of 10000, leaving it time
  // to report a late date itself.
  auto filled = app.runStep("dupFill", fillArgs, std::chrono::milliseconds(dateWait) + 30s);
  if (!filled && filled.error().kind == StepFailure::Kind::pageChanged)
    return {RowStatus::retry, "Page changed while filling"};
  if (!filled) return {RowStatus::failed, "Could not fill: " + filled.error().text};
  json fill = parseAnswer(*filled);
  if (!fill.is_object()) fill = json::object();
  json issues = fill.value("issues", json::array());
  // Any issue ends the attempt before Apply Changes. With two issues of which one is a late date
  // the counts differ, so the row fails without another try.
  if (issues.is_array() && !issues.empty()) {
    // The portal's date box is often only slow: a row whose only issues are late dates is tried again.
    bool onlyLateDates = fill.value("lateDates", int64_t{0}) == static_cast<int64_t>(issues.size());
    return {onlyLateDates ? RowStatus::retry : RowStatus::failed, "Not applied. Check: " + joined(issues)};
  }
  std::string skipped = joined(fill.value("skipped", json::array()));
  std::string notOnPortal = skipped.empty() ? "" : " · not on portal: " + skipped;
  // Returns ahead of press.mark, so a test fill neither presses nor records a press.
  if (testRun) {
    int64_t count = fill.value("filled", int64_t{0});
    return {RowStatus::test,
            strf("Test fill finished — %d fields filled, NOT saved. Check the portal", count) + notOnPortal};
  }
  if (app.stopped()) return {RowStatus::pending, "Stopped (before Apply)"};
  json boxesBefore = fill.value("messages", json());

  // The press is recorded before it is made. If recording fails nothing is pressed; in the other
  // order, a program ending in between could leave an applied report without a trace.
  if (auto marked = press.mark(); !marked) return {RowStatus::pending, "Not applied — " + marked.error()};
  // Lives until the function returns, so it covers both the press and the wait for the answer.
  PortalDialogsAnswered answered(app);
  int64_t saveSeq = app.pageBeforePress();
  auto saved = app.runStep("dupSave", json::object(), 15s);
  // Only a failure that rules out a press may fail the row here. After any other the report may
  // have been applied, so awaitSave has to look.
  if (!saved && !mayHavePressed(saved.error()))
    return {RowStatus::failed, "Could not click Apply Changes: " + saved.error().text};
  if (saved) {
    json answer = parseAnswer(*saved);
    // Only a plain true goes on to the wait. A text becomes the row's message, and any other value
    // fails the row with an empty one.
    if (answer != json(true)) return {RowStatus::failed, answer.is_string() ? answer.get<std::string>() : ""};
  }
  return awaitSave(app, *cfg, saveSeq, boxesBefore, notOnPortal);
}

// The Duplicate Reporting run: rows done or skipped are passed over, and so is a row whose Apply
// Changes was pressed without its outcome seen, which is left to the clerk. The row limit counts
// the rows saved on the portal.
SheetRunParts dupRun(DupTool& dup) {
  App& app = dup.app;
  // The callbacks hold the tool and the app by reference, so both must outlive the run.
  return {
      .app = app,
      .mu = dup.mu,
      .job = dup.job,
      .ledger = dup.ledger,
      .kind = "dup",
      .startedLine = "DUP run started from row %d",
      .openPageFirst = "Open Export → Duplicate Reporting on the portal once, then run again",
      .prepare = [&dup] { refreshDupCfg(dup); },
      .pageAddress =
          [&dup] {
            std::lock_guard lock(dup.mu);
            return dup.pageURL;
          },
      .checkForm = [&dup] { return checkDupForm(dup); },
      .save = [&dup](SaveMoment moment) { return saveDup(dup, moment); },
      .rowsToWork = rowsToReport,
      .passOver =
          [&app](const SheetRow& row) {
            // Done and skipped rows pass silently, while unverified and held ones are logged and
            // counted. Rows in other states, failed ones included, return false and are worked
            // again.
            if (row.status == RowState::done || row.status == RowState::skip) return true;
            bool unverified = row.status == RowState::unverified;
            if (!unverified && row.status != RowState::held) return false;
            DupKey key = keyOf(row);
            app.log("warn", "DUP row %d (%s-%s-%s) skipped: %s", row.number, key.AD, key.Serial, key.Year,
                    unverified ? kUnverifiedSkipped : kHeldSkipped);
            app.countRow(RunRowOutcome::skipped);
            return true;
          },
      .announce =
          [&app](const SheetRow& row) {
            DupKey key = keyOf(row);
            app.log("info", "DUP row %d: %s-%s-%s…", row.number, key.AD, key.Serial, key.Year);
          },
      .identity = dupIdentity,
      .pressedMessage = kApplyPressed,
      .attempt = [&dup](const SheetRow& row, SubmissionPress& press) { return dupRow(dup, row, press); },
      .logEnd =
          [&app](const SheetRow& row, const RowOutcome& result) {
            if (result.status == RowStatus::done) {
              DupKey key = keyOf(row);
              app.log("ok", "✔ DUP row %d (%s/%s) saved %s", row.number, key.Serial, key.Year, result.msg);
            } else if (result.status == RowStatus::unverified) {
              app.log("warn", "DUP row %d: %s — moving to the next row", row.number, result.msg);
            } else {
              app.log("error", "✖ DUP row %d: %s", row.number, result.msg);
            }
          },
      .resultFile = dupResultCSVPath,
      .afterDone = nullptr,
      .countsDoneRowsOnly = true,
      .rowGap = [&dup] { return activeDupCfg(dup)->RowGap; },
      .logFinished =
          [&dup](int64_t saved) {
            int64_t done = 0, failed = 0, rows = 0;
            {
              // The totals cover the whole job, earlier runs included, whereas saved is this run's
              // count. A row without a state entry adds to neither done nor failed. The lock is
              // released before logging.
              std::lock_guard lock(dup.mu);
              if (dup.job) {
                rows = static_cast<int64_t>(dup.job->Rows.size());
                for (const auto& [row, status] : dup.job->St) {
                  done += status == RowState::done;
                  failed += status == RowState::failed;
                }
              }
            }
            dup.app.log("ok",
                        "DUP finished: %d saved this run. Total done %d/%d, failed %d. Results saved in the Results "
                        "folder.",
                        saved, done, rows, failed);
          },
  };
}

Result<json> dupStart(DupTool& dup, const Args& args) { return startSheetRun(dupRun(dup), rowLimit(args), false); }

// Ignores the arguments: a test fill takes one row whatever count is passed.
Result<json> dupTest(DupTool& dup, const Args&) { return startSheetRun(dupRun(dup), 1, true); }

}  // namespace

// The registered commands keep a reference to the tool, so it must live as long as the app can
// call them.
void addDupRunCommands(DupTool& dup) {
  using DupCommand = Result<json> (*)(DupTool&, const Args&);
  const std::pair<const char*, DupCommand> commands[] = {{"dupStart", dupStart}, {"dupTest", dupTest}};
  for (auto [name, command] : commands)
    dup.app.addCommand(name, [&dup, command](App&, const Args& args) { return command(dup, args); });
}

}  // namespace formiqa
