#include "tools/issue/exp_by_hand.h"

#include "app/commands.h"
#include "common/text_format.h"
#include "common/utf8_text.h"
#include "tools/sheet/exp_number.h"
#include "tools/issue/issue_files.h"
#include "tools/sheet/sheet_text.h"

#include <cmath>

namespace formiqa {

using nlohmann::json;

namespace {

constexpr const char* kRecordedByHand = "EXP No recorded by hand, as found on the portal";

// What the command takes from the job under the tool's lock.
struct RowToRecord {
  int64_t row = 0;
  std::string exp;         // the number as the clerk wrote it, without its words
  std::string submission;  // the row's press in the ledger; empty in a job saved before the ledger
  std::string identity;
  std::string source;
};

std::string notAnExpNumber(const std::string& typed) {
  if (trimSpace(typed).empty()) return "Type the EXP No as the portal shows it";
  return strf("“%s” is not an EXP No: type its 18 digits, or its AD code, serial and year (0101-000002-2025)",
              firstChars(trimSpace(typed), 60));
}

// The row of the job that already holds the EXP `key` names, other than `row`; -1 when none.
int64_t rowHolding(const SheetJob& job, const std::string& key, int64_t row) {
  for (const auto& [other, recorded] : job.Res) {
    if (other == row) continue;
    ExpParts parts = splitExp(recorded);
    if (parts.ok && expKey(parts) == key) return other;
  }
  return -1;
}

// Checks the call against the job; the caller holds the tool's lock.
Result<RowToRecord> rowToRecordLocked(IssueTool& issue, const Args& args) {
  if (issue.app.runningJob() == "issue") return std::unexpected("A job is running");
  double i = std::trunc(num(args, "i"));
  if (!issue.job || !(i >= 0 && i < static_cast<double>(issue.job->Rows.size())))
    return std::unexpected("Row not found");
  const SheetJob& job = *issue.job;
  RowToRecord found;
  found.row = static_cast<int64_t>(i);
  if (SheetJob::at(job.St, found.row) != RowState::unverified)
    return std::unexpected(strf("Row %d is not waiting for a check on the portal", found.row + 1));
  std::string typed = str(args, "exp");
  found.exp = oneExpNumber(typed);
  if (found.exp.empty()) return std::unexpected(notAnExpNumber(typed));
  if (int64_t other = rowHolding(job, expKey(splitExp(found.exp)), found.row); other >= 0)
    return std::unexpected(strf("EXP No %s is recorded for row %d already", found.exp, other + 1));
  found.submission = SheetJob::at(job.Sub, found.row);
  found.identity = issueIdentity(issue.cfg, job.Rows[found.row]);
  found.source = job.Src;
  return found;
}

// The ledger learns the outcome before the job does: a job lost before its save is marked from the
// ledger when its sheet is loaded again.
Result<std::string> tellLedger(IssueTool& issue, const RowToRecord& record) {
  std::string submission = record.submission;
  if (submission.empty()) {
    auto pressed = issue.ledger.pressed("issue", record.identity, record.source, record.row + 1);
    if (!pressed) return std::unexpected(pressed.error());
    submission = *pressed;
  }
  if (auto written = issue.ledger.madeByClerk(submission, record.exp); !written)
    return std::unexpected(written.error());
  return submission;
}

Result<json> issueRecordExp(IssueTool& issue, const Args& args) {
  RowToRecord record;
  {
    std::lock_guard lock(issue.mu);
    auto found = rowToRecordLocked(issue, args);
    if (!found) return std::unexpected(found.error());
    record = std::move(*found);
  }
  // The panel checks the number first, and asks the clerk about it as it will be recorded.
  if (isTrue(args, "check")) return json{{"exp", record.exp}};
  auto submission = tellLedger(issue, record);
  if (!submission) return std::unexpected(submission.error());
  {
    std::lock_guard lock(issue.mu);
    if (!issue.job || record.row >= static_cast<int64_t>(issue.job->Rows.size()))
      return std::unexpected("Row not found");
    SheetJob& job = *issue.job;
    job.St[record.row] = RowState::done;
    job.Res[record.row] = record.exp;
    job.Msg[record.row] = kRecordedByHand;
    job.Sub[record.row] = *submission;
    job.Pdf.erase(record.row);
  }
  issue.app.log("ok", "✔ Row %d → EXP No %s, recorded by hand", record.row + 1, record.exp);
  if (auto saved = saveJob(issue); !saved) return std::unexpected(saved.error());
  return json{{"exp", record.exp}};
}

}  // namespace

void addExpByHandCommand(IssueTool& issue) { issue.addCommand("issueRecordExp", issueRecordExp); }

}  // namespace formiqa
