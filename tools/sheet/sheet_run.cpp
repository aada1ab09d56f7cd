#include "tools/sheet/sheet_run.h"

#include "app/failure_evidence.h"
#include "app/job_support.h"
#include "app/log_file.h"
#include "app/portal_address.h"

#include <cmath>

namespace formiqa {

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr int64_t kNoLimit = 1'000'000'000;
constexpr int kAttemptsPerRow = 3;
constexpr auto kRetryPause = 1500ms;

// The log line of a run stopped because its job file could not be saved: the failure names the
// file and the system's reason.
std::string runStoppedBySave(const std::string& failure) {
  return failure + " — the run stopped; make room on the disk, then press Start to continue";
}

// Saves the job after a step of the run; false, with the reason in the log, when the run must stop.
bool savedForTheRun(const SheetRunParts& parts) {
  auto saved = parts.save(SaveMoment::duringRun);
  if (!saved) parts.app.log("error", "%s", runStoppedBySave(saved.error()));
  return saved.has_value();
}

// How the run's progress counts a row that ended.
RunRowOutcome progressOutcome(RowStatus status) {
  switch (status) {
    case RowStatus::done: return RunRowOutcome::done;
    case RowStatus::unverified: return RunRowOutcome::unverified;
    default: return RunRowOutcome::failed;
  }
}

// Attempts a row up to three times while its trouble may clear by itself.
RowOutcome attemptRow(const SheetRunParts& parts, const SheetRow& row, SubmissionPress& press) {
  App& app = parts.app;
  RowOutcome result = parts.attempt(row, press);
  for (int attempts = 1; result.status == RowStatus::retry && press.id().empty() && attempts < kAttemptsPerRow &&
                         !app.stopped();
       ++attempts) {
    app.log("warn", "Row %d: %s — retrying", row.number, result.msg);
    pauseFully(kRetryPause);
    result = parts.attempt(row, press);
  }
  // Once pressed, a row is made, refused or unverified: nothing else may let it be pressed again.
  bool pressed = !press.id().empty();
  bool settled = result.status == RowStatus::done || result.status == RowStatus::failed ||
                 result.status == RowStatus::unverified;
  if (pressed && !settled) result.status = RowStatus::unverified;
  if (result.status == RowStatus::retry) result.status = RowStatus::failed;
  return result;
}

// The job's current row; none when there is no job or the current row is past its rows.
std::optional<SheetRow> currentRow(const SheetRunParts& parts) {
  std::lock_guard lock(parts.mu);
  if (!parts.job || parts.job->Idx >= static_cast<int64_t>(parts.job->Rows.size())) return std::nullopt;
  const SheetJob& job = *parts.job;
  SheetRow row;
  row.index = job.Idx;
  row.number = row.index + 1;
  row.last = row.number == static_cast<int64_t>(job.Rows.size());
  row.cells = job.Rows[row.index];
  row.head = job.Head.value_or(std::vector<std::string>{});
  row.status = SheetJob::at(job.St, row.index);
  row.result = SheetJob::at(job.Res, row.index);
  row.source = job.Src;
  row.resultFile = parts.resultFile(job);
  return row;
}

// Writes to the ledger what became of a press, before the job is saved: a run cut off between the
// two finds the ledger's word when the job is restored. Unverified stays pressed.
void settlePress(const SheetRunParts& parts, const SubmissionPress& press, const RowOutcome& result) {
  if (press.id().empty() || result.status == RowStatus::unverified) return;
  auto written = result.status == RowStatus::done ? parts.ledger.made(press.id(), result.result)
                                                  : parts.ledger.notMade(press.id());
  if (!written) parts.app.log("warn", "%s", written.error());
}

void moveToNextRow(const SheetRunParts& parts, const SheetRow& row) {
  std::lock_guard lock(parts.mu);
  if (parts.job) parts.job->Idx = row.index + 1;
}

// Works through the job's rows from its current row until `count` rows are counted. False when the
// run stopped because the job could not be saved (the reason is in the log).
bool runRows(const SheetRunParts& parts, int64_t count) {
  App& app = parts.app;
  int64_t counted = 0;
  int64_t done = 0;
  while (!app.stopped() && counted < count) {
    std::optional<SheetRow> current = currentRow(parts);
    if (!current) break;
    const SheetRow& row = *current;
    if (parts.passOver(row)) {
      if (row.last) break;
      moveToNextRow(parts, row);
      continue;
    }
    {
      std::lock_guard lock(parts.mu);
      parts.job->St[row.index] = RowState::running;
      parts.job->Msg[row.index] = "";
    }
    app.push();
    parts.announce(row);

    SubmissionPress press(parts, row);
    RowOutcome result = attemptRow(parts, row, press);
    settlePress(parts, press, result);
    if (result.status == RowStatus::test) {
      {
        std::lock_guard lock(parts.mu);
        parts.job->St[row.index] = rowStateAfter(result.status);
        parts.job->Msg[row.index] = result.msg;
      }
      app.log("ok", "Row %d: %s", row.number, result.msg);
      break;
    }
    {
      std::lock_guard lock(parts.mu);
      parts.job->St[row.index] = rowStateAfter(result.status);
      parts.job->Msg[row.index] = result.msg;
      if (result.status == RowStatus::done && !result.result.empty()) parts.job->Res[row.index] = result.result;
    }
    if (!savedForTheRun(parts)) return false;
    if (result.status == RowStatus::pending) {
      app.log("warn", "Row %d: %s", row.number, result.msg);
      break;
    }
    parts.logEnd(row, result);
    app.countRow(progressOutcome(result.status));
    if (result.status == RowStatus::failed || result.status == RowStatus::unverified)
      saveFailureEvidence(app, row.resultFile, row.number);
    if (result.status == RowStatus::done) {
      ++done;
      if (parts.afterDone) {
        AfterDone after = parts.afterDone(row, result);
        if (after.jobChanged && !savedForTheRun(parts)) return false;
        if (!after.goOn) break;
      }
    }
    if (!parts.countsDoneRowsOnly || result.status == RowStatus::done) ++counted;

    if (row.last) break;
    moveToNextRow(parts, row);
    if (counted < count) app.sleep(parts.rowGap());
  }
  parts.logFinished(done);
  return true;
}

// The run record learns the rows the run works on, so the panel shows the run from its start.
void noteRowsToWork(const SheetRunParts& parts, int64_t count) {
  std::lock_guard lock(parts.mu);
  if (parts.job) parts.app.setRunRows(parts.rowsToWork(*parts.job, count));
}

// Checks the form before the first row. True when a field or button is missing: the run ends
// there with the message, its rows as they were. A form that could not be looked at is left to
// the rows, which tell each trouble as they meet it.
bool formStopsRun(const SheetRunParts& parts) {
  App& app = parts.app;
  FormCheck check = parts.checkForm();
  if (check.verdict != FormCheck::Verdict::missing) {
    logf("%s run, before its first row: %s", parts.kind, check.text);
    return false;
  }
  app.noteRunEnd(RunEnd::formChanged, check.text);
  app.log("error", "%s", check.text);
  return true;
}

// The run on its background task: checks the portal, works the rows, saves and ends the job.
void runSheetJob(const SheetRunParts& parts, int64_t count) {
  App& app = parts.app;
  parts.prepare();
  PageInfo page = app.currentPage();
  int64_t startRow = 0;
  bool testRun = app.isTestRun();
  bool pageKnown = !portalAddressOnly(parts.pageAddress()).empty();
  {
    std::lock_guard lock(parts.mu);
    if (parts.job) startRow = parts.job->Idx + 1;
  }
  if (page.Portal && page.IsLogin) {
    app.log("error", "Log in to the portal, then run again");
  } else if (!pageKnown) {
    app.log("error", "%s", parts.openPageFirst);
  } else {
    noteRowsToWork(parts, count);
    // A form that lacks a field ends the run here: its rows stay as they were.
    bool formChanged = !testRun && parts.checkForm && formStopsRun(parts);
    if (!formChanged) app.log("info", parts.startedLine, startRow);
    if (!formChanged && !runRows(parts, count)) {
      app.noteRunEnd(RunEnd::failed);
      app.end();
      return;
    }
  }
  if (auto saved = parts.save(SaveMoment::settled); !saved) app.log("error", "%s", saved.error());
  app.end();
}

}  // namespace

std::expected<void, std::string> SubmissionPress::mark() {
  if (!id_.empty()) return {};
  auto id = parts_.ledger.pressed(parts_.kind, parts_.identity(row_), row_.source, row_.number);
  if (!id) return std::unexpected(id.error());
  {
    std::lock_guard lock(parts_.mu);
    if (parts_.job) {
      parts_.job->St[row_.index] = RowState::unverified;
      parts_.job->Msg[row_.index] = parts_.pressedMessage;
      parts_.job->Sub[row_.index] = *id;
    }
  }
  if (auto saved = parts_.save(SaveMoment::duringRun); !saved) {
    (void)parts_.ledger.notMade(*id);
    return std::unexpected(saved.error());
  }
  id_ = *id;
  return {};
}

RowState rowStateAfter(RowStatus status) {
  switch (status) {
    case RowStatus::done: return RowState::done;
    case RowStatus::unverified: return RowState::unverified;
    case RowStatus::pending: return RowState::pending;
    case RowStatus::test: return RowState::none;
    case RowStatus::failed:
    case RowStatus::retry: break;
  }
  return RowState::failed;
}

RowOutcome sessionExpiredAtRow(App& app) {
  app.noteRunEnd(RunEnd::sessionExpired);
  app.requestStop();
  return {RowStatus::pending,
          "Portal session expired — log in on the portal, then press Start to continue from this row"};
}

Result<json> startSheetRun(const SheetRunParts& parts, int64_t count, bool testRun) {
  App& app = parts.app;
  {
    // Under the tool's lock: a sheet loaded at the same moment is either refused or the run's.
    std::lock_guard lock(parts.mu);
    if (!parts.job) return std::unexpected("Load an Excel file first");
    if (auto claimed = app.begin(parts.kind, testRun); !claimed) return std::unexpected(claimed.error());
  }
  app.startTask([parts, count] { runSheetJob(parts, count); });
  return true;
}

int64_t rowLimit(const Args& args) {
  double count = std::trunc(num(args, "count"));
  if (!(count >= 1) || count >= static_cast<double>(kNoLimit)) return kNoLimit;
  return static_cast<int64_t>(count);
}

}  // namespace formiqa
