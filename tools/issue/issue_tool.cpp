#include "tools/issue/issue_tool.h"

#include "tools/issue/form_address.h"
#include "tools/issue/issue_commands.h"
#include "tools/issue/issue_files.h"
#include "tools/issue/issue_run.h"
#include "tools/issue/issue_snapshot.h"

#include <algorithm>

namespace formiqa {

IssueTool::IssueTool(App& host, SaveCreatedExpPdf save)
    : app(host),
      savePdf(std::move(save)),
      cfg(fillerFromConfig()),
      job(restoreSavedJob(host, kIssueJobFile)),
      formURL(loadSavedFormAddress()) {
  addIssueCommands(*this);
  addIssueRunCommands(*this);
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
  FillerCfg read = fillerFromConfig();
  std::lock_guard lock(mu);
  cfg = std::move(read);
}

void IssueTool::addCommand(const std::string& name, IssueCommand command) {
  app.addCommand(name, [this, command](App&, const Args& args) { return command(*this, args); });
}

int64_t rowsToIssue(const SheetJob& job, int64_t limit) {
  int64_t rows = 0, worked = 0;
  for (int64_t i = std::max<int64_t>(job.Idx, 0); i < static_cast<int64_t>(job.Rows.size()) && worked < limit; ++i) {
    if (!SheetJob::at(job.Res, i).empty()) continue;
    ++rows;
    if (SheetJob::at(job.St, i) != "unverified") ++worked;
  }
  return rows;
}

}  // namespace formiqa
