/*
 * Builds the tool from what was saved and connects it to the host. The constructor restores the
 * configuration, job and form address, brings the rows in line with the ledger, and then registers
 * commands and snapshot members. The snapshot members and the configuration reload take `mu`
 * themselves, so they must not be called with it held. The remaining functions work on a job
 * passed in and leave locking to their caller.
 */
#include "tools/issue/issue_tool.h"

#include "tools/issue/exp_by_hand.h"
#include "tools/issue/form_address.h"
#include "tools/issue/issue_commands.h"
#include "tools/issue/issue_files.h"
#include "tools/issue/issue_form_check.h"
#include "tools/issue/issue_run.h"
#include "tools/issue/issue_settings.h"
#include "tools/issue/issue_snapshot.h"
#include "tools/sheet/ledger_marks.h"

#include <algorithm>

namespace formiqa {

namespace {

const LedgerWords kIssueWords = {
    .tool = "issue",
    .made = "Created on %s — EXP No %s",
    .pressed = "Create was pressed on %s; the outcome was not seen — check the portal",
    .repeatOfRow = "Same contract and invoice as row %d — not created unless you press “Create this row too”",
};

}  // namespace

IssueTool::IssueTool(App& host, SubmissionsLedger& submissions, SaveCreatedExpPdf save)
    : app(host),
      ledger(submissions),
      savePdf(std::move(save)),
      cfg(fillerFromConfig()),
      job(restoreSavedJob(host, kIssueJobFile)),
      formURL(loadSavedFormAddress()) {
  // A run cut off between its press and its save leaves the ledger's word only.
  if (job && markIssueRows(*job, cfg, ledger, false) > 0) (void)saveJob(*this);
  // Registration comes after the job is restored and marked: the lines above use the job without
  // `mu`, which holds only while no command or snapshot can reach the tool.
  addIssueCommands(*this);
  addExpByHandCommand(*this);
  addIssueRunCommands(*this);
  addIssueSettingsCommands(*this);
  addIssueFormCheckCommand(*this);
  addFormAddress(*this);
  app.addTool("issue");
  app.addSnapshotMember("issue", [this] {
    std::lock_guard lock(mu);
    return issueStateTextLocked(*this);
  });
  app.addSnapshotMember("formUrl", [this] {
    std::lock_guard lock(mu);
    return std::string(formURL.empty() ? "false" : "true");
  });
}

void IssueTool::applyFillerConfig() {
  // The configuration is read before `mu` is taken, so the lock covers just the exchange.
  FillerCfg read = fillerFromConfig();
  std::lock_guard lock(mu);
  cfg = std::move(read);
}

void IssueTool::addCommand(const std::string& name, IssueCommand command) {
  // No lock is taken here; a command that uses the job or configuration has to take `mu` itself.
  app.addCommand(name, [this, command](App&, const Args& args) { return command(*this, args); });
}

std::string issueIdentity(const FillerCfg& cfg, const std::vector<std::string>& cells) {
  // The identity follows the contract column in force, so changing that setting can change which
  // ledger entries a row matches.
  return submissionIdentity({cellAt(cells, cfg.ContractCol), cellAt(cells, kInvoiceCol)});
}

int64_t markIssueRows(SheetJob& job, const FillerCfg& cfg, const SubmissionsLedger& ledger, bool holdRepeats) {
  auto identity = [&cfg](const std::vector<std::string>& cells) { return issueIdentity(cfg, cells); };
  return markFromLedger(job, ledger, kIssueWords, identity, holdRepeats);
}

int64_t rowsToIssue(const SheetJob& job, int64_t limit) {
  int64_t rows = 0, worked = 0;
  // With a limit of 1 and rows held, already issued, fresh, fresh, the held row counts but is not
  // worked, the issued one is skipped, and the first fresh row reaches the limit: the result is 2.
  // A negative current row starts at row 0.
  for (int64_t i = std::max<int64_t>(job.Idx, 0); i < static_cast<int64_t>(job.Rows.size()) && worked < limit; ++i) {
    if (!SheetJob::at(job.Res, i).empty()) continue;
    ++rows;
    RowState status = SheetJob::at(job.St, i);
    if (status != RowState::unverified && status != RowState::held) ++worked;
  }
  return rows;
}

}  // namespace formiqa
