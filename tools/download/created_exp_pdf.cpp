/*
 * Turns one EXP number into a one-row download and reports its text, with a flag that is false
 * only when the session ended.
 */
#include "tools/download/created_exp_pdf.h"

#include "tools/download/dl_run.h"
#include "tools/sheet/exp_number.h"

namespace formiqa {

CreatedExpPdf saveCreatedExpPdf(App& app, const PdfTemplates& pdf, const std::string& exp, const std::string& invoice) {
  ExpParts parts = splitExp(exp);
  // Nothing was requested, so the session still counts as open.
  if (!parts.ok) return {"Could not read AD/Serial from the EXP number", true};
  Downloaded saved = downloadOne(app, pdf, DlRow{parts.AD, parts.Serial, parts.Year, invoice, RowState::none, "", ""});
  return {saved.outcome == DlOutcome::done ? saved.row.Msg : "Failed: " + saved.row.Msg,
          saved.outcome != DlOutcome::sessionEnded};
}

}  // namespace formiqa
