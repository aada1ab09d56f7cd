#pragma once
// The EXP Issue tool as a part of the program: the filler configuration in force, the loaded job
// and the remembered address of the EXP Issue form. Everything below `mu` is read and written only
// while it is held.
#include "app/app.h"
#include "tools/issue/filler_cfg.h"
#include "tools/sheet/exp_pdf.h"
#include "tools/sheet/sheet_job.h"
#include "tools/sheet/submissions_ledger.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace formiqa {

// Saves the PDF of a created EXP (its number as the portal showed it, and the row's invoice
// number) by the templates in force. Runs on the run's task, without any lock held.
using SaveCreatedExpPdf =
    std::function<CreatedExpPdf(const PdfTemplates& pdf, const std::string& exp, const std::string& invoice)>;

class IssueTool;
// A command of the tool, as pages call it with window.app(name, args).
using IssueCommand = Result<nlohmann::json> (*)(IssueTool& issue, const Args& args);

class IssueTool {
 public:
  // Restores the configuration, the saved job and the form address, and adds the commands, the
  // tool "issue", the snapshot members `issue` and `formUrl` and the page listener that remembers
  // the form address. `savePdf` fetches the PDF of each EXP the run creates; the ledger records
  // every Create pressed, and marks the rows it knows whenever rows are loaded or restored.
  IssueTool(App& app, SubmissionsLedger& ledger, SaveCreatedExpPdf savePdf);
  IssueTool(const IssueTool&) = delete;
  IssueTool& operator=(const IssueTool&) = delete;

  // Reads the override document and puts the result in force; call without `mu` held.
  void applyFillerConfig();
  // Adds a command that works on this tool to the host.
  void addCommand(const std::string& name, IssueCommand command);

  App& app;
  SubmissionsLedger& ledger;
  const SaveCreatedExpPdf savePdf;
  mutable std::mutex mu;
  FillerCfg cfg;
  std::optional<SheetJob> job;
  std::string formURL;
};

// The sheet's invoice number column (the tenth): the PDF's name, the snapshot's `inv`, the ledger.
inline constexpr int64_t kInvoiceCol = 9;

// A row's identity in the submissions ledger: its contract and invoice numbers.
std::string issueIdentity(const FillerCfg& cfg, const std::vector<std::string>& cells);

// Marks the rows the ledger knows (markFromLedger), in the EXP Issue tool's words.
int64_t markIssueRows(SheetJob& job, const FillerCfg& cfg, const SubmissionsLedger& ledger, bool holdRepeats);

// The rows a run from the job's current row goes through before it has worked on `limit` of them:
// every row without an EXP number. An unverified or held row among them is passed over, not worked on.
int64_t rowsToIssue(const SheetJob& job, int64_t limit);

}  // namespace formiqa
