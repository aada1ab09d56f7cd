#pragma once
// The download run: dlStart and openFolder, and downloadOne, which the EXP Issue run also uses.
#include "app/commands.h"
#include "tools/download/dl_row.h"

#include <string>

namespace formiqa {

// Fetches one EXP's PDF through the portal page and saves it in the PDF folder. Runs on a job's
// background task, without `mu` held; never throws. Returns the row with Status "done" (Msg: the
// file name), "failed" (Msg: the reason) or "halt" (the portal session expired; end the run).
DlRow downloadOne(App& app, DlRow row);

// The file name of an EXP's PDF from the `pdf_name` template, for an invoice number (maybe empty).
std::string pdfFileName(const std::string& nameTemplate, const DlRow& row, const std::string& invoice);

void addDownloadRunCommands(std::map<std::string, Command>& table);

}  // namespace formiqa
