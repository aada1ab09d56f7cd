#pragma once
// The Duplicate Reporting tool as a part of the program: the loaded sheet, the address of the
// portal's Duplicate Reporting page and the configuration of the last run. Everything below `mu`
// is read and written only while it is held; `mu` may be held while taking the host's `mu`.
#include "app/app.h"
#include "tools/duplicate/dup_cfg.h"
#include "tools/sheet/sheet_job.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace formiqa {

class DupTool {
 public:
  // Restores the saved job and page address, and adds the commands, the tool "dup", the snapshot
  // members `dup` and `dupUrl` and the page listener that remembers the page's address.
  explicit DupTool(App& app);
  DupTool(const DupTool&) = delete;
  DupTool& operator=(const DupTool&) = delete;

  App& app;
  mutable std::mutex mu;
  std::optional<SheetJob> job;
  std::string pageURL;                // the Duplicate Reporting page last reported while no job ran
  std::shared_ptr<const DupCfg> cfg;  // replaced whole, never changed; null: the built-in one
};

// The rows a run from the job's current row goes through, `limit` worked at most: those neither
// saved nor marked to be skipped. An unverified row among them is passed over, not worked on. The
// limit counts saved rows only, so a limited run may work on more.
int64_t rowsToReport(const SheetJob& job, int64_t limit);

}  // namespace formiqa
