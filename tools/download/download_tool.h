#pragma once
// The download tool as a part of the program: the list of EXPs whose PDFs to fetch. It reads the
// EXP Issue tool's job (for issueToDl) and its PDF templates through IssueJobView.
#include "app/app.h"
#include "tools/download/dl_row.h"
#include "common/guarded.h"
#include "tools/sheet/exp_pdf.h"

#include <functional>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace formiqa {

// What the download tool reads of the EXP Issue tool, handed over by program/parts.cpp. Each call
// takes that tool's lock itself; call without the list locked.
struct IssueJobView {
  // The EXP numbers its job's rows recorded, in row order; none without a job.
  std::function<std::optional<std::vector<IssuedExp>>()> issuedExps;
  // Its PDF templates in force, config.json read again first: a download run's address and names.
  std::function<PdfTemplates()> pdfTemplates;
};

class DownloadTool;
// A command of the tool, as pages call it with window.app(name, args).
using DownloadCommand = Result<nlohmann::json> (*)(DownloadTool& download, const Args& args);

class DownloadTool {
 public:
  // Restores the saved list and adds the commands, the tool "dl" and the snapshot member `dl`.
  DownloadTool(App& app, IssueJobView issueJob);
  DownloadTool(const DownloadTool&) = delete;
  DownloadTool& operator=(const DownloadTool&) = delete;

  // Adds a command that works on this tool to the host.
  void addCommand(const std::string& name, DownloadCommand command);

  App& app;
  const IssueJobView issueJob;
  Guarded<std::vector<DlRow>> list;  // the EXPs whose PDFs to fetch, in the clerk's order
};

}  // namespace formiqa
