/*
 * Hands out copies of the job's issued EXPs and of the PDF templates, made under `mu`, so a caller
 * can keep them after the job or configuration changes.
 */
#include "tools/issue/issued_exps.h"

#include "tools/sheet/sheet_text.h"

#include <mutex>

namespace formiqa {

std::optional<std::vector<IssuedExp>> issuedExps(IssueTool& issue) {
  std::lock_guard lock(issue.mu);
  if (!issue.job) return std::nullopt;
  const SheetJob& job = *issue.job;
  std::vector<IssuedExp> issued;
  for (size_t i = 0; i < job.Rows.size(); ++i) {
    const std::string& recorded = SheetJob::at(job.Res, static_cast<int64_t>(i));
    if (recorded.empty()) continue;
    const std::vector<std::string>& cells = job.Rows[i];
    std::string inv = cells.size() > kInvoiceCol ? std::string(trimSpace(cells[kInvoiceCol])) : "";
    issued.push_back({recorded, std::move(inv), SheetJob::at(job.Pdf, static_cast<int64_t>(i))});
  }
  return issued;
}

PdfTemplates pdfTemplatesInForce(IssueTool& issue) {
  // This call takes `mu` itself and the mutex is not recursive, so it must come before the lock
  // below.
  issue.applyFillerConfig();
  std::lock_guard lock(issue.mu);
  return issue.cfg.Pdf;
}

}  // namespace formiqa
