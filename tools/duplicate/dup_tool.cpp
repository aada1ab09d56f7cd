#include "tools/duplicate/dup_tool.h"

#include "app/commands.h"
#include "app/portal_address.h"
#include "tools/duplicate/dup_files.h"
#include "tools/duplicate/dup_job.h"
#include "tools/duplicate/dup_run.h"
#include "tools/duplicate/dup_snapshot.h"

#include <algorithm>

namespace formiqa {

namespace {

// The Duplicate Reporting page: the address holds the page number 3.
bool isDupPage(const PageInfo& page) {
  return page.Portal && page.HasDup && page.URL.find(":3:") != std::string::npos;
}

}  // namespace

DupTool::DupTool(App& host) : app(host), job(loadSavedDupJob()), pageURL(loadSavedDupURL()) {
  addDupJobCommands(*this);
  addDupRunCommands(*this);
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

int64_t rowsToReport(const SheetJob& job, int64_t limit) {
  int64_t rows = 0, worked = 0;
  for (int64_t i = std::max<int64_t>(job.Idx, 0); i < static_cast<int64_t>(job.Rows.size()) && worked < limit; ++i) {
    const std::string& status = SheetJob::at(job.St, i);
    if (status == "done" || status == "skip") continue;
    ++rows;
    if (status != "unverified") ++worked;
  }
  return rows;
}

}  // namespace formiqa
