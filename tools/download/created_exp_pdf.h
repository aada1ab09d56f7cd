#pragma once
// The PDF of an EXP the EXP Issue run has just created, fetched as the download run fetches one.
#include "app/app.h"
#include "tools/sheet/exp_pdf.h"

#include <string>

namespace formiqa {

// Fetches and saves the PDF of the EXP numbered `exp` (as the portal showed it), named with
// `invoice` when there is one. The row text is the file's name, "Failed: " and the reason, or why
// the number could not be read; the session has ended when the portal asked to log in again.
CreatedExpPdf saveCreatedExpPdf(App& app, const PdfTemplates& pdf, const std::string& exp, const std::string& invoice);

}  // namespace formiqa
