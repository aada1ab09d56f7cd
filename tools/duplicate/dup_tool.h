#pragma once
// The Duplicate Reporting tool as a part of the program: the loaded sheet, the address of the
// portal's Duplicate Reporting page and the configuration of the last run. Everything below `mu`
// is read and written only while it is held; `mu` may be held while taking the host's `mu`.
#include "app/app.h"
#include "tools/duplicate/dup_cfg.h"
#include "tools/sheet/sheet_job.h"
#include "tools/sheet/sheet_run.h"
#include "tools/sheet/submissions_ledger.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace formiqa {

class DupTool {
 public:
  // Restores the saved job and page address, and adds the commands, the tool "dup", the snapshot
  // members `dup` and `dupUrl` and the page listener that remembers the page's address. The ledger
  // records every Apply Changes pressed, and marks the rows it knows whenever rows are loaded or restored.
  DupTool(App& app, SubmissionsLedger& ledger);
  DupTool(const DupTool&) = delete;
  DupTool& operator=(const DupTool&) = delete;

  App& app;
  SubmissionsLedger& ledger;
  mutable std::mutex mu;
  std::optional<SheetJob> job;
  std::string pageURL;                // the Duplicate Reporting page last reported while no job ran
  std::shared_ptr<const DupCfg> cfg;  // replaced whole, never changed; null: the built-in one
};

// A row's identity in the submissions ledger: its EXP's AD code, serial and year.
std::string dupIdentity(const SheetRow& row);

// Marks the rows the ledger knows (markFromLedger), in the Duplicate Reporting tool's words.
int64_t markDupRows(SheetJob& job, const SubmissionsLedger& ledger, bool holdRepeats);

// The rows a run from the job's current row goes through, `limit` worked at most: those neither
// saved nor marked to be skipped. An unverified or held row among them is passed over, not worked
// on. The limit counts saved rows only, so a limited run may work on more.
int64_t rowsToReport(const SheetJob& job, int64_t limit);

}  // namespace formiqa
