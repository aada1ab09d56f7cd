#include "tools/issue/issue_tool.h"

#include "tools/issue/form_address.h"
#include "tools/issue/issue_commands.h"
#include "tools/issue/issue_files.h"
#include "tools/issue/issue_run.h"
#include "tools/issue/issue_snapshot.h"

namespace formiqa {

IssueTool::IssueTool(App& host, SaveCreatedExpPdf save)
    : app(host),
      savePdf(std::move(save)),
      cfg(fillerFromConfig()),
      job(loadSavedIssueJob()),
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

}  // namespace formiqa
