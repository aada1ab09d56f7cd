/*
 * Settles an unverified row of the duplicate job by the clerk's word. The command checks the row
 * and copies what it needs under the tool's lock, tells the ledger with the lock released, then
 * locks again to change the job's columns, and saves last. If the ledger refuses, the job stays as
 * it was.
 */
#include "tools/duplicate/dup_by_hand.h"

#include "app/commands.h"
#include "common/text_format.h"
#include "tools/duplicate/dup_files.h"
#include "tools/duplicate/dup_key.h"
#include "tools/duplicate/dup_tool.h"

#include <cmath>

namespace formiqa {

using nlohmann::json;

namespace {

constexpr const char* kAppliedByHand = "(applied, as found on the portal)";

// What the command takes from the job under the tool's lock.
struct RowApplied {
  int64_t row = 0;
  std::string submission;  // the row's press in the ledger; empty in a job saved before the ledger
  std::string identity;
  std::string source;
};

// The caller holds dup.mu. The result is a copy, so it can be used after the lock is released.
Result<RowApplied> rowAppliedLocked(DupTool& dup, const Args& args) {
  if (dup.app.runningJob() == "dup") return std::unexpected("A job is running");
  // A fraction is cut off, so 2.9 means row 2. The negated range test also refuses NaN, for which
  // every comparison is false, and it comes before the cast because casting a double beyond
  // int64_t is undefined.
  double i = std::trunc(num(args, "i"));
  if (!dup.job || !(i >= 0 && i < static_cast<double>(dup.job->Rows.size()))) return std::unexpected("Row not found");
  const SheetJob& job = *dup.job;
  RowApplied found;
  found.row = static_cast<int64_t>(i);
  if (SheetJob::at(job.St, found.row) != RowState::unverified)
    return std::unexpected(strf("Row %d is not waiting for a check on the portal", found.row + 1));
  found.submission = SheetJob::at(job.Sub, found.row);
  SheetRow row;
  row.cells = job.Rows[found.row];
  row.head = job.Head.value_or(std::vector<std::string>{});
  found.identity = dupIdentity(row);
  found.source = job.Src;
  return found;
}

// The ledger learns the outcome before the job does, as after a run's press.
Result<std::string> tellLedger(DupTool& dup, const RowApplied& applied) {
  std::string submission = applied.submission;
  // A row without a press gets one now, so that there is a submission to mark. The ledger is given
  // the row counted from 1: index 4 is passed as 5.
  if (submission.empty()) {
    auto pressed = dup.ledger.pressed("dup", applied.identity, applied.source, applied.row + 1);
    if (!pressed) return std::unexpected(pressed.error());
    submission = *pressed;
  }
  if (auto written = dup.ledger.madeByClerk(submission, ""); !written) return std::unexpected(written.error());
  return submission;
}

Result<json> dupApplied(DupTool& dup, const Args& args) {
  RowApplied applied;
  {
    std::lock_guard lock(dup.mu);
    auto found = rowAppliedLocked(dup, args);
    if (!found) return std::unexpected(found.error());
    applied = std::move(*found);
  }
  auto submission = tellLedger(dup, applied);
  if (!submission) return std::unexpected(submission.error());
  {
    std::lock_guard lock(dup.mu);
    if (!dup.job || applied.row >= static_cast<int64_t>(dup.job->Rows.size())) return std::unexpected("Row not found");
    dup.job->St[applied.row] = RowState::done;
    dup.job->Msg[applied.row] = kAppliedByHand;
    dup.job->Sub[applied.row] = *submission;
  }
  dup.app.log("ok", "DUP row %d marked as applied, as found on the portal", applied.row + 1);
  // When saving fails the command reports it, though the ledger and the job in memory already hold
  // the outcome.
  if (auto saved = saveDup(dup); !saved) return std::unexpected(saved.error());
  return true;
}

}  // namespace

void addDupByHandCommand(DupTool& dup) {
  dup.app.addCommand("dupApplied", [&dup](App&, const Args& args) { return dupApplied(dup, args); });
}

}  // namespace formiqa
