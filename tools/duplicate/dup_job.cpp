#include "tools/duplicate/dup_job.h"

#include "app/files.h"
#include "app/portal_address.h"
#include "tools/download/exp_number.h"
#include "tools/duplicate/dup_cfg.h"
#include "tools/issue/issue_rows.h"
#include "tools/issue/issue_text.h"
#include "tools/issue/result_csv.h"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace formiqa {

using nlohmann::json;

namespace {

constexpr const char* kLoadWhileRunning = "Cannot load a new file while a job is running";
constexpr const char* kNoHeader =
    "Header not found \u2014 the first row must have ADSCODE / EXP Serial / EXP Year or EXP_NO columns";
constexpr size_t kHeaderSearchRows = 10;
constexpr const char* kNoApply = "No APPLY in Remarks";

const std::string& cellAt(const std::vector<std::string>& row, int64_t i) {
  static const std::string empty;
  return i >= 0 && i < static_cast<int64_t>(row.size()) ? row[static_cast<size_t>(i)] : empty;
}

// The key columns of a header, looked up once for all rows.
struct KeyColumns {
  explicit KeyColumns(const IssueJob& job)
      : ad(job.col({"ADSCODE", "AD Code", "AD Branch Code"})),
        serial(job.col({"EXP Serial"})),
        year(job.col({"EXP Year"})),
        exp(job.col({"EXP_NO", "EXP NO", "EXP No"})) {}

  DupKey of(const std::vector<std::string>& row) const {
    DupKey key{digitsOnly(cellAt(row, ad)), digitsOnly(cellAt(row, serial)), digitsOnly(cellAt(row, year))};
    if (key.AD.empty() || key.Serial.empty() || key.Year.size() != 4) {
      ExpParts parts = splitExp(trimSpace(cellAt(row, exp)));
      if (parts.ok) key = {parts.AD, parts.Serial, parts.Year};
    }
    if (!key.AD.empty()) key.AD = noLeadingZeros(key.AD);
    if (!key.Serial.empty()) {
      key.Serial = digitsOnly(key.Serial);
      if (key.Serial.size() < 6) key.Serial.insert(0, 6 - key.Serial.size(), '0');
    }
    return key;
  }

  int64_t ad, serial, year, exp;
};

bool complete(const DupKey& key) { return !key.AD.empty() && !key.Serial.empty() && !key.Year.empty(); }

std::string statusWord(const std::string& status) {
  if (status == "done") return "Done";
  if (status == "skip") return "Skipped";
  if (status == "failed") return "Failed";
  return status;
}

// 1 to 12 for a three-letter English month abbreviation in any letter case; 0 otherwise.
int monthOf(std::string_view abbreviation) {
  static constexpr std::string_view kMonths = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  std::string upper(abbreviation);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (size_t m = 0; m < 12; ++m)
    if (kMonths.substr(m * 3, 3) == upper) return static_cast<int>(m) + 1;
  return 0;
}

// A spreadsheet day number (days since 30 December 1899) between 20000 and 80000 as a date.
bool fromDayNumber(std::string_view text, int& day, int& month, int& year) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
  if (!(v > 20000 && v < 80000)) return false;
  using namespace std::chrono;
  auto seconds = static_cast<int64_t>(v * 86400);
  year_month_day date{sys_days{1899y / December / 30} + days{seconds / 86400}};
  day = static_cast<int>(static_cast<unsigned>(date.day()));
  month = static_cast<int>(static_cast<unsigned>(date.month()));
  year = static_cast<int>(date.year());
  return true;
}

}  // namespace

DupKey dupKey(const IssueJob& job, const std::vector<std::string>& row) { return KeyColumns(job).of(row); }

std::optional<std::string> toDMY(std::string_view text) {
  static const RE2 dayFirst(R"((\d{1,2})[/\-.](\d{1,2})[/\-.](\d{2,4}))");
  static const RE2 yearFirst(R"(^(\d{4})[/\-.](\d{1,2})[/\-.](\d{1,2}))");
  static const RE2 monthName(R"((\d{1,2})[\- /]([A-Za-z]{3})[A-Za-z]*[\- /,]+(\d{2,4}))");
  std::string trimmed = trimSpace(text);
  int day = 0, month = 0, year = 0;
  std::string name;
  if (RE2::FullMatch(trimmed, dayFirst, &day, &month, &year)) {
  } else if (RE2::PartialMatch(trimmed, yearFirst, &year, &month, &day)) {
  } else if (RE2::FullMatch(trimmed, monthName, &day, &name, &year)) {
    month = monthOf(name);
    if (month == 0) return std::nullopt;
  } else if (!fromDayNumber(trimmed, day, month, year)) {
    return std::nullopt;
  }
  if (year < 100) year += 2000;
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1990) return std::nullopt;
  char out[32];
  std::snprintf(out, sizeof out, "%02d/%02d/%04d", day, month, year);
  return out;
}

// --- Job file, result file and snapshot

std::optional<IssueJob> loadSavedDupJob() { return loadSavedJob(kDupJobFile); }

std::expected<void, std::string> saveDup(App& app) {
  // Commands and the run both save; one at a time, so the newest state is written last.
  static std::mutex saving;
  std::lock_guard turn(saving);
  std::optional<IssueJob> job;
  {
    std::lock_guard lock(app.mu);
    job = app.dup;
  }
  if (!job) {
    std::error_code ignored;
    std::filesystem::remove(dataDir() / kDupJobFile, ignored);
    return {};
  }
  if (auto saved = saveJSON(kDupJobFile, toJSON(*job)); !saved) return saved;
  if (job->St.empty()) return {};
  RowTexts words, messages;
  for (const auto& [row, status] : job->St) {
    words[row] = statusWord(status);
    messages[row] = IssueJob::at(job->Msg, row);
  }
  auto written = writeResultCSV(dupResultCSVPath(job->Src),
                                job->Head.value_or(std::vector<std::string>{}), job->Rows, words, messages,
                                "DUP Status");
  if (!written) app.log("warn", "%s", written.error());
  return {};
}

std::filesystem::path dupResultCSVPath(const std::string& src) { return resultCSVPath(src, "_DUP_Result.csv"); }

json dupStateLocked(const App& app) {
  if (!app.dup) return nullptr;
  const IssueJob& job = *app.dup;
  KeyColumns columns(job);
  json rows = json::array();
  int64_t done = 0;
  for (size_t r = 0; r < job.Rows.size(); ++r) {
    int64_t i = static_cast<int64_t>(r);
    const std::string& status = IssueJob::at(job.St, i);
    if (status == "done") ++done;
    rows.push_back({{"key", columns.of(job.Rows[r]).text()}, {"st", status}, {"msg", IssueJob::at(job.Msg, i)}});
  }
  return {{"src", job.Src}, {"rows", std::move(rows)}, {"idx", job.Idx}, {"done", done}};
}

// --- Commands

namespace {

Result<json> dupLoad(App& app, const Args& args) {
  {
    std::lock_guard lock(app.mu);
    if (app.running == "dup") return std::unexpected(kLoadWhileRunning);
  }
  auto sheet = sheetTexts(args.is_object() && args.contains("rows") ? args["rows"] : json(nullptr));
  std::string src = str(args, "src");

  IssueJob job;
  size_t header = 0;
  for (; header < sheet.size() && header < kHeaderSearchRows; ++header) {
    job.Head = sheet[header];
    if (job.col({"EXP Serial"}) >= 0 || job.col({"EXP_NO", "EXP NO"}) >= 0) break;
  }
  if (header == sheet.size() || header == kHeaderSearchRows) return std::unexpected(kNoHeader);

  job.Src = src;
  job.Opt = std::map<std::string, bool>{{"pdf", true}};
  KeyColumns columns(job);
  for (size_t r = header + 1; r < sheet.size(); ++r)
    if (complete(columns.of(sheet[r]))) job.Rows.push_back(std::move(sheet[r]));
  if (job.Rows.empty()) return std::unexpected("No EXP rows found");

  // Rows are skipped only when some row asks for APPLY.
  int64_t remarks = job.col({"Remarks"});
  auto applies = [&](const std::vector<std::string>& row) { return lowerText(trimSpace(cellAt(row, remarks))) == "apply"; };
  int64_t skipped = 0;
  if (remarks >= 0 && std::any_of(job.Rows.begin(), job.Rows.end(), applies))
    for (size_t r = 0; r < job.Rows.size(); ++r)
      if (!applies(job.Rows[r])) {
        job.St[static_cast<int64_t>(r)] = "skip";
        job.Msg[static_cast<int64_t>(r)] = kNoApply;
        ++skipped;
      }

  std::string willFill;
  for (const DupField& field : activeDupCfg(app)->Fields) {
    bool found = false;
    for (const std::string& heading : field.Cols)
      if (!found && job.col({heading}) >= 0) found = true;
    if (!found) continue;
    if (!willFill.empty()) willFill += ", ";
    willFill += field.Cols.front();
  }

  size_t count = job.Rows.size();
  {
    // Checked again: a run that started meanwhile keeps its job.
    std::lock_guard lock(app.mu);
    if (app.running == "dup") return std::unexpected(kLoadWhileRunning);
    app.dup = std::move(job);
  }
  if (auto saved = saveDup(app); !saved) return std::unexpected(saved.error());
  std::string message = strf("DUP: loaded %d EXP (%s). Will fill: %s", count, src, willFill);
  if (skipped) message += strf(" \u00B7 %d skipped (no APPLY)", skipped);
  app.log("info", "%s", message);
  return true;
}

Result<json> dupGoto(App& app, const Args& args) {
  double i = std::trunc(num(args, "i"));
  {
    std::lock_guard lock(app.mu);
    if (app.dup && app.running.empty() && i >= 0 && i < static_cast<double>(app.dup->Rows.size()))
      app.dup->Idx = static_cast<int64_t>(i);
  }
  if (auto saved = saveDup(app); !saved) return std::unexpected(saved.error());
  return true;
}

Result<json> dupClear(App& app, const Args&) {
  {
    std::lock_guard lock(app.mu);
    if (app.running == "dup") return std::unexpected("A job is running");
    app.dup.reset();
  }
  if (auto saved = saveDup(app); !saved) return std::unexpected(saved.error());
  return true;
}

Result<json> openDupPage(App& app, const Args&) {
  std::string target;
  {
    std::lock_guard lock(app.mu);
    target = portalAddressOnly(app.dupURL);
    if (target.empty() && !app.session.empty() && !app.page.URL.empty())
      target = resolveURL(app.page.URL, "f?p=112:3:" + app.session + "::::");
  }
  if (target.empty()) return std::unexpected("Log in to the portal first");
  app.b.Navigate(target);
  return true;
}

}  // namespace

void addDupJobCommands(std::map<std::string, Command>& table) {
  table["dupLoad"] = dupLoad;
  table["dupGoto"] = dupGoto;
  table["dupClear"] = dupClear;
  table["openDupPage"] = openDupPage;
}

}  // namespace formiqa
