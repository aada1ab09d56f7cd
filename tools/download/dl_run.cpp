#include "tools/download/dl_run.h"
#include "tools/download/dl_workbook.h"

#include "app/files.h"
#include "app/job_support.h"
#include "app/log_file.h"
#include "app/open_path.h"
#include "app/portal_address.h"
#include "common/base64.h"
#include "tools/download/dl_list.h"
#include "tools/sheet/exp_number.h"
#include "pdf_reader/pdf_page_text.h"
#include "pdf_reader/pdf_text.h"
#include "tools/sheet/result_csv.h"
#include "tools/sheet/sheet_text.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace formiqa {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr auto kFetchLimit = 90s;
constexpr int kFetchRuns = 3;
constexpr auto kPageChangedPause = 1500ms;
constexpr int64_t kRowGapMs = 300;
constexpr auto kPortalOpenLimit = 40s;

constexpr const char* kSessionExpired = "Portal session expired — log in again";
constexpr const char* kNotAPdf = "PDF not found";
const std::string kPdf = ".pdf";

using Placeholders = std::vector<std::pair<std::string_view, std::string>>;

// One left-to-right pass: a known placeholder is replaced, inserted values are not looked at again,
// and anything else stays as written.
std::string expand(std::string_view text, const Placeholders& values) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '{') {
      for (const auto& [key, value] : values) {
        if (text.substr(i).starts_with(key)) {
          out += value;
          i += key.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// The digits-only form, left-padded with zeros to at least `width` digits (never cut).
std::string padded(std::string_view text, size_t width) {
  std::string digits = digitsOnly(text);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// Drops the separator left in front of a missing invoice number, in one pass; at one position the
// earlier rule wins.
std::string withoutEmptySlot(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> rules[] = {
      {"__", "_"}, {"_.pdf", ".pdf"}, {"-.pdf", ".pdf"}};
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    bool replaced = false;
    for (const auto& [from, to] : rules) {
      if (name.substr(i).starts_with(from)) {
        out += to;
        i += from.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += name[i++];
  }
  return out;
}

// Whose PDF a file is, as far as the EXP numbers printed in it tell: an EXP number with the row's
// serial and year but another AD code makes it another EXP's. A file that prints none of them, or
// cannot be read, is taken for the row's, as its name says.
bool heldByAnotherExp(const fs::path& file, const DlRow& row) {
  auto bytes = readWholeFile(file);
  if (!bytes || !*bytes) return false;
  std::string text = pdfText(**bytes).value_or("") + "\n" + pdfPageText(**bytes).value_or("");
  bool another = false;
  for (const ExpParts& exp : expNumbersIn(text)) {
    if (exp.Serial != noLeadingZeros(digitsOnly(row.Serial)) || exp.Year != row.Year) continue;
    if (exp.AD == noLeadingZeros(digitsOnly(row.AD))) return false;
    another = true;
  }
  return another;
}

// The first name in sorted order in `folder` that begins with `prefix`, ends with ".pdf" and is
// not another EXP's PDF.
std::optional<std::string> existingPdf(const fs::path& folder, const std::string& prefix, const DlRow& row) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = pathText(it->path().filename());
    std::error_code ignored;
    if (name.starts_with(prefix) && name.ends_with(kPdf) && !it->is_directory(ignored)) names.push_back(std::move(name));
  }
  std::ranges::sort(names);
  for (const std::string& name : names)
    if (!heldByAnotherExp(folder / pathFromText(name), row)) return name;
  return std::nullopt;
}

// The name the EXP's PDF is saved under: `name`, or when another EXP's PDF (another AD code) has
// that name already, the name with "_AD" and the row's AD code before its extension.
std::string freeOfOtherExps(const fs::path& folder, const std::string& name, const DlRow& row) {
  if (!heldByAnotherExp(folder / pathFromText(name), row)) return name;
  std::string tag = "_AD" + row.AD;
  if (name.ends_with(kPdf)) return name.substr(0, name.size() - kPdf.size()) + tag + kPdf;
  return name + tag;
}

// Whether names from the template differ between EXPs before the invoice number: the text in front
// of "{INV}" holds the serial. The AD code and the year alone are shared by many EXPs.
bool namesTheExpBeforeInvoice(std::string_view nameTemplate) {
  std::string_view before = nameTemplate.substr(0, nameTemplate.find("{INV}"));
  return std::ranges::any_of(std::initializer_list<std::string_view>{"{SERIAL6}", "{SERIAL}", "{EXP18}"},
                             [&](std::string_view placeholder) { return before.find(placeholder) != before.npos; });
}

// The fetchPdf step, run again after a page change.
StepResult fetchPdf(App& app, const std::string& url) {
  for (int run = 1;; ++run) {
    StepResult answer = app.runStep("fetchPdf", json{{"url", url}}, kFetchLimit);
    if (answer || answer.error().kind != StepFailure::Kind::pageChanged || run == kFetchRuns) return answer;
    std::this_thread::sleep_for(kPageChangedPause);
  }
}

// The page's fetchPdf step fails so when the portal answered with its login page.
bool isSessionExpired(const StepFailure& failure) { return failure.kind == StepFailure::Kind::sessionEnded; }

struct Outcome {
  DlOutcome outcome = DlOutcome::failed;
  std::string msg;
};

// The row's status in the list for a download that ended so.
RowState listStatus(DlOutcome outcome) { return outcome == DlOutcome::done ? RowState::done : RowState::failed; }

Outcome fetchOne(App& app, const PdfTemplates& pdf, const DlRow& row) {
  fs::path folder = pdfFolder();

  if (auto existing = savedPdf(pdf.name, row, folder)) {
    app.log("info", "  PDF already exists: %s", *existing);
    return {DlOutcome::done, *existing};
  }

  std::string session = app.portalSession();
  StepResult answer = fetchPdf(app, pdfAddress(pdf.url, row, session));
  if (!answer) {
    if (isSessionExpired(answer.error())) return {DlOutcome::sessionEnded, kSessionExpired};
    return {DlOutcome::failed, answer.error().text};
  }

  json value = json::parse(*answer, nullptr, false);
  std::optional<std::string> bytes;
  if (value.is_string()) bytes = fromBase64(value.get_ref<const std::string&>());
  if (!bytes || !bytes->starts_with("%PDF-")) return {DlOutcome::failed, kNotAPdf};
  answer = {};  // the Base64 text is no longer needed
  value = nullptr;

  std::string invoice = trimSpace(row.Inv);
  if (invoice.empty()) invoice = invoiceFromPDF(*bytes);
  std::string name = freeOfOtherExps(folder, pdfFileName(pdf.name, row, invoice), row);
  if (auto saved = savePdf(folder, name, *bytes); !saved) return {DlOutcome::failed, saved.error()};
  app.log("ok", "  ✔ PDF saved: %s", name);
  return {DlOutcome::done, name};
}

bool hasWork(const std::vector<DlRow>& rows) {
  return std::ranges::any_of(rows, [](const DlRow& row) { return row.Status != RowState::done; });
}

// The list as a workbook for the clerk, once a run has worked on a row; only a failure is logged, so
// the run's last line stays its summary.
void writeDlWorkbook(DownloadTool& download) {
  std::optional<RunRecord> run = download.app.lastRun();
  if (!run || run->kind != "dl" || run->through() == 0) return;
  std::vector<DlRow> rows = *download.list.lock();
  std::string now = localTimestamp();
  fs::path file = dlWorkbookPath(now);
  if (auto written = writeWorkbook(file, dlWorkbookTable(rows, run, now)); !written)
    download.app.log("warn", "%s", written.error());
}

void runDownloads(DownloadTool& download) {
  App& app = download.app;
  const PdfTemplates pdf = download.issueJob.pdfTemplates();
  if (auto ready = ensurePortalSession(app); !ready) {
    app.log("error", "%s", ready.error());
    app.noteRunEnd(RunEnd::failed);
    return;
  }
  {
    auto rows = download.list.lock();
    app.setRunRows(rowsToDownload(*rows));
  }
  int saved = 0, failed = 0;
  for (size_t position = 0;; ++position) {
    if (app.stopped()) {
      app.log("warn", "Stopped");
      break;
    }
    DlRow row;
    {
      auto rows = download.list.lock();
      if (position >= rows->size()) break;
      if ((*rows)[position].Status == RowState::done) continue;
      (*rows)[position].Status = RowState::running;
      row = (*rows)[position];
    }
    app.push();
    Downloaded result = downloadOne(app, pdf, row);
    {
      auto rows = download.list.lock();
      if (position < rows->size()) {
        (*rows)[position].Msg = result.row.Msg;
        (*rows)[position].Status = result.row.Status;
        (*rows)[position].File = result.row.File;
      }
    }
    saveDlList(download);
    ++(result.outcome == DlOutcome::done ? saved : failed);
    app.countRow(result.outcome == DlOutcome::done ? RunRowOutcome::done : RunRowOutcome::failed);
    if (result.outcome == DlOutcome::sessionEnded) {
      app.noteRunEnd(RunEnd::sessionExpired);
      break;
    }
    app.sleep(kRowGapMs);
  }
  writeDlWorkbook(download);
  std::error_code ignored;
  fs::path folder = fs::absolute(pdfFolder(), ignored);
  app.log("ok", "PDF finished — %d saved, %d failed · Folder: %s", saved, failed, pathText(folder));
}

Result<json> dlStart(DownloadTool& download, const Args&) { return startDl(download); }

Result<json> openFolder(DownloadTool&, const Args& args) {
  std::string which = str(args, "which");
  fs::path folder = outDir();
  if (which == "pdf") folder /= "PDF";
  else if (which == "results") folder /= "Results";
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  openPath(pathText(folder));
  return true;
}

}  // namespace

fs::path pdfFolder() { return outDir() / "PDF"; }

// Writes the file through a flushed temporary file beside it (its name never ends in ".pdf") and a
// replace, so a cut-off write never leaves a partial PDF that would later count as downloaded.
// Fails with the row's message.
Result<void> savePdf(const fs::path& folder, const std::string& name, std::string_view bytes) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (isRefusal(error)) return std::unexpected(deniedFolderText(folder, kOutDirVariable));
  if (error) return std::unexpected("Could not save file: " + error.message());
  auto written = writeFileAtomically(folder / pathFromText(name), bytes);
  if (written) return {};
  if (written.error().cause == WriteFailure::Cause::denied)
    return std::unexpected(deniedFolderText(folder, kOutDirVariable));
  return std::unexpected("Could not save file: " + written.error().reason);
}

std::string exp18(const DlRow& row) { return padded(row.AD, 8) + padded(row.Serial, 6) + row.Year; }

std::string pdfFileName(const std::string& nameTemplate, const DlRow& row, const std::string& invoice) {
  std::string inv = trimSpace(invoice);
  if (!inv.empty()) inv = safeName(inv);
  std::string name = expand(nameTemplate, {{"{SERIAL6}", padded(row.Serial, 6)},
                                           {"{SERIAL}", row.Serial},
                                           {"{YEAR}", row.Year},
                                           {"{AD}", row.AD},
                                           {"{EXP18}", exp18(row)},
                                           {"{INV}", inv}});
  if (inv.empty()) name = withoutEmptySlot(name);
  std::string safe = safeName(name);
  // A name cut to the length limit keeps its extension.
  if (name.ends_with(kPdf) && !safe.ends_with(kPdf)) safe = firstChars(safe, kNameBytes - kPdf.size()) + kPdf;
  return safe;
}

std::optional<std::string> savedPdf(const std::string& nameTemplate, const DlRow& row, const fs::path& folder) {
  // Only a plain name stays inside the folder.
  if (!row.File.empty() && row.File == safeName(row.File)) {
    std::error_code ignored;
    if (fs::is_regular_file(folder / pathFromText(row.File), ignored)) return row.File;
  }
  if (!namesTheExpBeforeInvoice(nameTemplate)) return std::nullopt;
  std::string emptyName = pdfFileName(nameTemplate, row, "");
  return existingPdf(folder, emptyName.substr(0, emptyName.find(kPdf)), row);
}

std::string pdfAddress(const std::string& urlTemplate, const DlRow& row, const std::string& session) {
  return expand(urlTemplate, {{"{SES}", session},
                              {"{EXP18}", exp18(row)},
                              {"{AD}", row.AD},
                              {"{SERIAL}", row.Serial},
                              {"{YEAR}", row.Year}});
}

Downloaded downloadOne(App& app, const PdfTemplates& pdf, DlRow row) {
  Outcome outcome;
  try {
    outcome = fetchOne(app, pdf, row);
  } catch (const std::exception& fault) {
    outcome = {DlOutcome::failed, fault.what()};
  } catch (...) {
    outcome = {DlOutcome::failed, "unknown fault"};
  }
  row.Status = listStatus(outcome.outcome);
  row.Msg = std::move(outcome.msg);
  if (outcome.outcome == DlOutcome::done) {
    row.File = row.Msg;
  } else {
    try {
      app.log("error", "  ✘ EXP %s/%s: %s", row.Serial, row.Year, row.Msg);
    } catch (...) {
    }
  }
  return {outcome.outcome, std::move(row)};
}

Result<json> startDl(DownloadTool& download) {
  {
    auto rows = download.list.lock();
    if (!hasWork(*rows)) return std::unexpected("Nothing to download");
  }
  if (auto begun = download.app.begin("dl"); !begun) return std::unexpected(begun.error());
  download.app.startTask([&download] { dlLoop(download); });
  return true;
}

Result<void> ensurePortalSession(App& app) {
  PageInfo report = app.currentPage();
  if (!report.Portal) {
    app.b.navigate(portalStartURL());
    auto [found, page] = app.waitPage(report.Seq, kPortalOpenLimit, [](const PageInfo&) { return true; });
    if (!found) return std::unexpected("Portal did not open");
    report = page;
  }
  if (report.IsLogin && !report.HasForm) return std::unexpected("Log in to the portal first");
  if (app.rememberSession(report.Session).empty()) return std::unexpected("Portal session not found — open any portal page and run again");
  return {};
}

void dlLoop(DownloadTool& download) {
  try {
    runDownloads(download);
  } catch (const std::exception& fault) {
    logf("download run ended by a fault: %s", fault.what());
    download.app.noteRunEnd(RunEnd::failed);
  } catch (...) {
    logf("download run ended by a fault: %s", "unknown");
    download.app.noteRunEnd(RunEnd::failed);
  }
  download.app.end();
}

void addDownloadRunCommands(DownloadTool& download) {
  download.addCommand("dlStart", dlStart);
  download.addCommand("openFolder", openFolder);
}

}  // namespace formiqa
