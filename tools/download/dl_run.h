#pragma once
// The download run: dlStart and openFolder, and downloadOne, which the EXP Issue run also uses.
#include "app/commands.h"
#include "tools/download/dl_row.h"
#include "tools/download/download_tool.h"
#include "tools/sheet/exp_pdf.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace formiqa {

// How one EXP's download ended.
enum class DlOutcome {
  done,
  failed,
  sessionEnded,  // the portal asked to log in again: the row failed, and the run ends
};

struct Downloaded {
  DlOutcome outcome = DlOutcome::failed;
  DlRow row;  // as the list keeps it: Status "done" (Msg and File: the file name) or "failed" (Msg: the reason)
};

// Fetches one EXP's PDF through the portal page and saves it in the PDF folder, addressed, named and
// found by `pdf`. Runs on a job's background task, without any lock held; never throws.
Downloaded downloadOne(App& app, const PdfTemplates& pdf, DlRow row);

// The PDF folder: PDF in the output folder.
std::filesystem::path pdfFolder();

// Writes the file in `folder` through a flushed temporary file beside it (its name never ends in
// ".pdf") and a replace. Fails with the text for the clerk.
Result<void> savePdf(const std::filesystem::path& folder, const std::string& name, std::string_view bytes);

// The EXP's 18-digit number: AD code padded to 8 digits, serial to 6, then the year.
std::string exp18(const DlRow& row);

// The file name of an EXP's PDF from the `pdf_name` template, for an invoice number (maybe empty).
std::string pdfFileName(const std::string& nameTemplate, const DlRow& row, const std::string& invoice);

// The name of the EXP's PDF already in `folder`, if it can be told: the row's recorded file while it
// is there; else, when the template names the EXP before the invoice number, the first PDF in sorted
// order whose name begins as the EXP's name without invoice number does, unless the EXP number it
// prints has another AD code. None: fetch it.
std::optional<std::string> savedPdf(const std::string& nameTemplate, const DlRow& row,
                                    const std::filesystem::path& folder);

// The portal address of an EXP's PDF from the `pdf_url` template, in the given portal session.
std::string pdfAddress(const std::string& urlTemplate, const DlRow& row, const std::string& session);

// Starts a download run of the list's rows that are not "done" on a background task of its own.
Result<nlohmann::json> startDl(DownloadTool& download);

// Makes sure a portal session is known before the first row; the error is written for the clerk.
Result<void> ensurePortalSession(App& app);

// The run itself: every row not "done", one at a time. Ends the job on every way out.
void dlLoop(DownloadTool& download);

void addDownloadRunCommands(DownloadTool& download);

}  // namespace formiqa
