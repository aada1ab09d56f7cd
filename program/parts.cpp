#include "program/parts.h"

#include "logins/logins.h"
#include "tools/download/created_exp_pdf.h"
#include "tools/download/dl_merge.h"
#include "tools/download/download_tool.h"
#include "tools/duplicate/dup_tool.h"
#include "tools/issue/issue_tool.h"
#include "tools/issue/issued_exps.h"

namespace formiqa {

// The submissions ledger is the two sheet tools' own: every Create and Apply Changes pressed.
// The EXP Issue tool saves the PDF of each EXP it creates as the download tool fetches PDFs; the
// download tool reads the EXP Issue job's EXP numbers and PDF templates through the view given here. Its PDF merge
// (qpdf) is added here, so what links the download tool alone (the fuzzers) goes without qpdf.
Parts installParts(App& app) {
  Logins& logins = app.install<Logins>();
  SubmissionsLedger& ledger = app.install<SubmissionsLedger>();
  IssueTool& issue = app.install<IssueTool>(
      ledger, [&app](const PdfTemplates& pdf, const std::string& exp, const std::string& invoice) {
        return saveCreatedExpPdf(app, pdf, exp, invoice);
      });
  DownloadTool& download = app.install<DownloadTool>(IssueJobView{
      .issuedExps = [&issue] { return issuedExps(issue); },
      .pdfTemplates = [&issue] { return pdfTemplatesInForce(issue); },
  });
  addDownloadMergeCommands(download);
  DupTool& dup = app.install<DupTool>(ledger);
  return {logins, issue, download, dup};
}

}  // namespace formiqa
