#include "tools/duplicate/dup_tool.h"

#include "app/commands.h"
#include "app/portal_address.h"
#include "tools/duplicate/dup_by_hand.h"
#include "tools/duplicate/dup_files.h"
#include "tools/duplicate/dup_form_check.h"
#include "tools/duplicate/dup_job.h"
#include "tools/duplicate/dup_run.h"
#include "tools/duplicate/dup_settings.h"
#include "tools/duplicate/dup_key.h"
#include "tools/duplicate/dup_snapshot.h"
#include "tools/sheet/job_files.h"
#include "tools/sheet/ledger_marks.h"
#include "tools/sheet/sheet_run.h"

#include <algorithm>

namespace formiqa {

namespace {

// The Duplicate Reporting page: the address holds the page number 3.
bool isDupPage(const PageInfo& page) {
  return page.Portal && page.HasDup && page.URL.find(":3:") != std::string::npos;
}

const LedgerWords kDupWords = {
    .tool = "dup",
    .made = "(applied on %s)%s",
    .pressed = "Apply Changes was pressed on %s; the outcome was not seen — check the portal",
    .repeatOfRow = "Same EXP as row %d — not applied unless you press “Apply this row too”",
};

std::string identityOf(const DupKey& key) {
  return key.complete() ? submissionIdentity({key.AD, key.Serial, key.Year}) : "";
}

}  // namespace

DupTool::DupTool(App& host, SubmissionsLedger& submissions)
    : app(host), ledger(submissions), job(restoreSavedJob(host, kDupJobFile)), pageURL(loadSavedDupURL()) {
  // A run cut off between its press and its save leaves the ledger's word only.
  if (job && markDupRows(*job, ledger, false) > 0) (void)saveDup(*this);
  addDupJobCommands(*this);
  addDupByHandCommand(*this);
  addDupRunCommands(*this);
  addDupSettingsCommands(*this);
  addDupFormCheckCommand(*this);
  app.addTool("dup");
  app.addSnapshotMember("dup", [this] {
    std::lock_guard lock(mu);
    return dupStateTextLocked(*this);
  });
  app.addSnapshotMember("dupUrl", [this] {
    std::lock_guard lock(mu);
    return std::string(pageURL.empty() ? "false" : "true");
  });
  // The address is the host's record of where the window is, never the page's own word, and only
  // its page and session parts are kept; a run's own visits leave the remembered one as it is.
  app.addPageListener([this](const PageInfo& page, bool idle) {
    if (!idle || !isDupPage(page)) return;
    std::string address = pageAndSessionOnly(page.URL);
    {
      std::lock_guard lock(mu);
      pageURL = address;
    }
    saveRememberedAddress(app, kDupURLFile, address, "Duplicate Reporting page");
  });
}

std::string dupIdentity(const SheetRow& row) { return identityOf(DupKeyColumns(row.head).of(row.cells)); }

int64_t markDupRows(SheetJob& job, const SubmissionsLedger& ledger, bool holdRepeats) {
  DupKeyColumns columns(job);
  auto identity = [&columns](const std::vector<std::string>& cells) { return identityOf(columns.of(cells)); };
  return markFromLedger(job, ledger, kDupWords, identity, holdRepeats);
}

int64_t rowsToReport(const SheetJob& job, int64_t limit) {
  int64_t rows = 0, worked = 0;
  for (int64_t i = std::max<int64_t>(job.Idx, 0); i < static_cast<int64_t>(job.Rows.size()) && worked < limit; ++i) {
    RowState status = SheetJob::at(job.St, i);
    if (status == RowState::done || status == RowState::skip) continue;
    ++rows;
    if (status != RowState::unverified && status != RowState::held) ++worked;
  }
  return rows;
}

}  // namespace formiqa
