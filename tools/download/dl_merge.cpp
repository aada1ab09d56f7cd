/*
 * Joins the PDFs already saved for the download list into a single file, on a background run. The
 * command first copies the usable rows under the list lock, then claims the run and hands the copy
 * to the task, so the merge itself works without the lock. Each file is read and added in list
 * order; one that cannot be added is left out and named in the log, and the rest go on. The result
 * is written once, after the last file, so a stopped merge or one without a readable PDF leaves no
 * file. Whatever way the task ends, it gives the run back.
 */
#include "tools/download/dl_merge.h"

#include "app/files.h"
#include "app/log_file.h"
#include "common/file_writes.h"
#include "common/utf8_text.h"
#include "tools/download/dl_run.h"
#include "tools/download/pdf_merge.h"
#include "pdf_reader/pdf_text.h"
#include "tools/sheet/result_csv.h"
#include "tools/sheet/sheet_text.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace formiqa {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Holds a copy of the row, so changes to the list during the merge do not reach it.
struct MergeSource {
  std::string file;  // its name in the PDF folder
  DlRow row;
};

// Pads with leading zeros and never cuts: "2859" at width 7 gives "0002859". The size is compared
// first because the unsigned subtraction would wrap for longer input.
std::string padded(const std::string& digits, size_t width) {
  return digits.size() >= width ? digits : std::string(width - digits.size(), '0') + digits;
}

// The list's saved PDFs, in list order: rows downloaded whose file is still in the folder.
std::vector<MergeSource> savedPdfs(DownloadTool& download, const fs::path& folder) {
  auto rows = download.list.lock();
  std::vector<MergeSource> sources;
  for (const DlRow& row : *rows) {
    // A row being retried may still name an older file, so the status is checked too. A name that
    // safeName would change is skipped, as only a plain name stays inside the folder.
    if (row.Status != RowState::done || row.File.empty() || row.File != safeName(row.File)) continue;
    std::error_code ignored;
    if (fs::is_regular_file(folder / pathFromText(row.File), ignored)) sources.push_back({row.File, row});
  }
  return sources;
}

// Adds one saved PDF; the reason when it is left out.
std::expected<void, std::string> addOne(PdfMerger& merger, const fs::path& folder, const MergeSource& source) {
  // An error means the read failed; an empty optional means the file has gone since the list was
  // copied.
  auto bytes = readWholeFile(folder / pathFromText(source.file));
  if (!bytes) return std::unexpected("cannot be opened (" + bytes.error() + ")");
  if (!*bytes) return std::unexpected("is no longer in the folder");
  // An EXP listed without its invoice number has it printed in its PDF, as its file name does.
  DlRow row = source.row;
  // Changes only the local copy, for the bookmark; the list keeps its empty invoice number. It
  // must run before the bytes are moved into the merger.
  if (trimSpace(row.Inv).empty()) row.Inv = invoiceFromPDF(**bytes);
  return merger.add(std::move(**bytes), mergeBookmark(row));
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += (out.empty() ? "" : "; ") + text;
  return out;
}

void writeMerged(App& app, PdfMerger& merger, const fs::path& folder, const std::vector<std::string>& leftOut) {
  auto merged = merger.write();
  if (!merged) {
    app.log("error", "%s", merged.error());
    app.noteRunEnd(RunEnd::failed);
    return;
  }
  std::string name = mergedFileName(localTimestamp());
  if (auto saved = savePdf(folder, name, *merged); !saved) {
    app.log("error", "Merged PDF not saved: %s", saved.error());
    app.noteRunEnd(RunEnd::failed);
    return;
  }
  app.log("ok", "Merged %d EXP PDFs (%d pages) into %s · Folder: %s", merger.files(), merger.pages(), name,
          pathText(fs::absolute(folder)));
  // Comes after the success line so that the log ends with what the new file lacks.
  if (!leftOut.empty()) app.log("warn", "Left out of %s: %s", name, joined(leftOut));
}

void runMerge(DownloadTool& download, const std::vector<MergeSource>& sources) {
  App& app = download.app;
  fs::path folder = pdfFolder();
  app.setRunRows(static_cast<int64_t>(sources.size()));
  app.log("info", "Merging %d EXP PDFs into one…", static_cast<int>(sources.size()));
  PdfMerger merger;
  std::vector<std::string> leftOut;
  for (const MergeSource& source : sources) {
    // Checked before each file, so a stop takes effect once the file in hand has been added.
    if (app.stopped()) {
      app.log("warn", "Merge stopped — no file written");
      return;
    }
    auto added = addOne(merger, folder, source);
    if (!added) {
      // The reasons are worded to follow the file name, as in "A.pdf is no longer in the folder".
      leftOut.push_back(source.file + " " + added.error());
      app.log("warn", "  ✘ %s %s: left out of the merge", source.file, added.error());
    }
    // Files left out are counted as well, so the progress reaches the total set above.
    app.countRow(added ? RunRowOutcome::done : RunRowOutcome::failed);
  }
  if (merger.files() == 0) {
    app.log("error", "No PDF could be read — nothing merged");
    app.noteRunEnd(RunEnd::failed);
    return;
  }
  writeMerged(app, merger, folder, leftOut);
}

// Catches every exception so that end() is always reached; without it the run would stay claimed.
void mergeLoop(DownloadTool& download, const std::vector<MergeSource>& sources) {
  try {
    runMerge(download, sources);
  } catch (const std::exception& fault) {
    download.app.log("error", "Merge ended by a fault: %s", fault.what());
    download.app.noteRunEnd(RunEnd::failed);
  } catch (...) {
    download.app.log("error", "Merge ended by a fault");
    download.app.noteRunEnd(RunEnd::failed);
  }
  download.app.end();
}

Result<json> dlMerge(DownloadTool& download, const Args&) {
  // Sources are gathered before begin(), so the refusal for an empty set leaves no run to end.
  // Once begin() succeeds, ending the run is up to mergeLoop.
  std::vector<MergeSource> sources = savedPdfs(download, pdfFolder());
  if (sources.empty()) return std::unexpected("No downloaded PDF of the list is in the PDF folder — download first");
  if (auto begun = download.app.begin("merge"); !begun) return std::unexpected(begun.error());
  download.app.startTask([&download, sources = std::move(sources)] { mergeLoop(download, sources); });
  return true;
}

}  // namespace

// Without an invoice number the bookmark starts with "EXP": AD code 2859, serial 138585 and year
// 2026 give "EXP 0002859-138585-2026".
std::string mergeBookmark(const DlRow& row) {
  std::string exp = padded(row.AD, 7) + "-" + padded(row.Serial, 6) + "-" + row.Year;
  std::string invoice = trimSpace(row.Inv);
  return invoice.empty() ? "EXP " + exp : invoice + " — " + exp;
}

std::string mergedFileName(const std::string& localTime) {
  std::string time = localTime;
  // Windows does not allow a colon in file names.
  std::ranges::replace(time, ':', '-');
  return "EXP PDFs " + time + ".pdf";
}

void addDownloadMergeCommands(DownloadTool& download) { download.addCommand("dlMerge", dlMerge); }

}  // namespace formiqa
