/*
 * Sets up the download tool in its host: the saved list is restored first, then the commands, the
 * tool and its snapshot member are added.
 */
#include "tools/download/download_tool.h"

#include "common/text_format.h"
#include "tools/download/dl_list.h"
#include "tools/download/dl_run.h"

namespace formiqa {

DownloadTool::DownloadTool(App& host, IssueJobView issueView)
    : app(host), issueJob(std::move(issueView)), list(loadDlList()) {
  addDownloadListCommands(*this);
  addDownloadRunCommands(*this);
  app.addTool("dl");
  app.addSnapshotMember("dl", [this] {
    return scriptJSON(dlState(*list.lock()));
  });
}

void DownloadTool::addCommand(const std::string& name, DownloadCommand command) {
  // The stored function holds `this`, so the tool must outlive its use.
  app.addCommand(name, [this, command](App&, const Args& args) { return command(*this, args); });
}

}  // namespace formiqa
