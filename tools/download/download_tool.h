#pragma once
// The download tool as a part of the program: the list of EXPs whose PDFs to fetch. It reads the
// EXP Issue tool's job (for issueToDl) and its configuration (the PDF's address and name).
// Everything below `mu` is read and written only while it is held.
#include "app/app.h"
#include "tools/download/dl_row.h"
#include "tools/issue/issue_tool.h"

#include <mutex>
#include <string>
#include <vector>

namespace formiqa {

class DownloadTool;
// A command of the tool, as pages call it with window.app(name, args).
using DownloadCommand = Result<nlohmann::json> (*)(DownloadTool& download, const Args& args);

class DownloadTool {
 public:
  // Restores the saved list and adds the commands, the tool "dl" and the snapshot member `dl`.
  DownloadTool(App& app, IssueTool& issue);
  DownloadTool(const DownloadTool&) = delete;
  DownloadTool& operator=(const DownloadTool&) = delete;

  // Adds a command that works on this tool to the host.
  void addCommand(const std::string& name, DownloadCommand command);

  App& app;
  IssueTool& issue;
  mutable std::mutex mu;
  std::vector<DlRow> dl;
};

}  // namespace formiqa
