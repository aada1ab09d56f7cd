#include "tools/issue/issue_job.h"

#include "app/app.h"
#include "app/files.h"
#include "tools/issue/issue_text.h"
#include "tools/issue/result_csv.h"

#include <re2/re2.h>

#include <charconv>
#include <limits>
#include <mutex>

namespace formiqa {

using nlohmann::json;

// --- The record

void IssueJob::fix() {
  if (!Opt) Opt = std::map<std::string, bool>{{"pdf", true}};
  for (auto& [row, status] : St)
    if (status == "running") status.clear();
}

int64_t IssueJob::col(std::initializer_list<std::string_view> names) const {
  if (!Head) return -1;
  for (std::string_view name : names) {
    std::string wanted = hnorm(name);
    for (size_t i = 0; i < Head->size(); ++i)
      if (hnorm((*Head)[i]) == wanted) return static_cast<int64_t>(i);
  }
  return -1;
}

const std::string& IssueJob::at(const RowTexts& map, int64_t row) {
  static const std::string empty;
  auto it = map.find(row);
  return it == map.end() ? empty : it->second;
}

std::string hnorm(std::string_view text) {
  static const RE2 blanks("[ \\t\\n\\f\\r]+");
  std::string out;
  for (char c : text)
    if (c != '*') out += c;
  out = lowerText(out);
  RE2::GlobalReplace(&out, blanks, " ");
  return trimSpace(out);
}

// --- JSON form: per-row maps keyed by the decimal row index (nlohmann sorts keys as text)

namespace {

json rowTextsJSON(const RowTexts& map) {
  json out = json::object();
  for (const auto& [row, text] : map) out[std::to_string(row)] = text;
  return out;
}

json textsJSON(const std::vector<std::string>& texts) {
  json out = json::array();
  for (const auto& text : texts) out.push_back(text);
  return out;
}

bool readText(const json& value, std::string& out) {
  if (value.is_null()) return true;
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

bool readTexts(const json& value, std::vector<std::string>& out) {
  out.clear();
  if (value.is_null()) return true;
  if (!value.is_array()) return false;
  out.resize(value.size());
  for (size_t i = 0; i < value.size(); ++i)
    if (!readText(value[i], out[i])) return false;
  return true;
}

bool readInt(const json& value, int64_t& out) {
  if (value.is_null()) return true;
  if (value.is_number_unsigned()) {
    if (value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    out = static_cast<int64_t>(value.get<uint64_t>());
    return true;
  }
  if (!value.is_number_integer()) return false;
  out = value.get<int64_t>();
  return true;
}

bool readRowTexts(const json& value, RowTexts& out) {
  out.clear();
  if (value.is_null()) return true;
  if (!value.is_object()) return false;
  for (const auto& [key, text] : value.items()) {
    std::string_view digits = key;
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    int64_t row = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), row);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return false;
    if (!readText(text, out[row])) return false;
  }
  return true;
}

template <class V, class Read>
bool readMap(const json& value, std::optional<std::map<std::string, V>>& out, Read read) {
  out.reset();
  if (value.is_null()) return true;
  if (!value.is_object()) return false;
  out.emplace();
  for (const auto& [key, item] : value.items()) {
    V v{};
    if (!item.is_null() && !read(item, v)) return false;
    (*out)[key] = std::move(v);
  }
  return true;
}

}  // namespace

json toJSON(const IssueJob& job) {
  json rows = json::array();
  for (const auto& row : job.Rows) rows.push_back(textsJSON(row));
  json opt = nullptr, meta = nullptr;
  if (job.Opt) opt = *job.Opt;
  if (job.Meta) meta = *job.Meta;
  return {{"src", job.Src},
          {"head", job.Head ? textsJSON(*job.Head) : json(nullptr)},
          {"rows", rows},
          {"idx", job.Idx},
          {"res", rowTextsJSON(job.Res)},
          {"st", rowTextsJSON(job.St)},
          {"msg", rowTextsJSON(job.Msg)},
          {"pdf", rowTextsJSON(job.Pdf)},
          {"opt", opt},
          {"meta", meta}};
}

std::optional<IssueJob> issueJobFromJSON(const json& value) {
  IssueJob job;
  if (value.is_null()) return job;
  if (!value.is_object()) return std::nullopt;
  for (const auto& [key, item] : value.items()) {
    std::string name = lowerText(key);
    bool ok = true;
    if (name == "src") {
      ok = readText(item, job.Src);
    } else if (name == "head") {
      if (item.is_null()) job.Head.reset();
      else ok = readTexts(item, job.Head.emplace());
    } else if (name == "rows") {
      job.Rows.clear();
      if (!item.is_null() && !item.is_array()) return std::nullopt;
      if (item.is_array())
        for (const json& row : item)
          if (!readTexts(row, job.Rows.emplace_back())) return std::nullopt;
    } else if (name == "idx") {
      ok = readInt(item, job.Idx);
    } else if (name == "res") {
      ok = readRowTexts(item, job.Res);
    } else if (name == "st") {
      ok = readRowTexts(item, job.St);
    } else if (name == "msg") {
      ok = readRowTexts(item, job.Msg);
    } else if (name == "pdf") {
      ok = readRowTexts(item, job.Pdf);
    } else if (name == "opt") {
      ok = readMap(item, job.Opt, [](const json& v, bool& out) {
        if (!v.is_boolean()) return false;
        out = v.get<bool>();
        return true;
      });
    } else if (name == "meta") {
      ok = readMap(item, job.Meta, [](const json& v, std::string& out) { return readText(v, out); });
    }
    if (!ok) return std::nullopt;
  }
  return job;
}

// --- Loading rows

std::expected<IssueJob, std::string> buildIssueJob(const json& rows, const std::string& src, int64_t headerRows) {
  std::vector<std::vector<std::string>> all;
  if (rows.is_array()) {
    all.reserve(rows.size());
    for (const json& row : rows) {
      auto& cells = all.emplace_back();
      if (!row.is_array()) continue;
      cells.reserve(row.size());
      for (const json& value : row) cells.push_back(trimSpace(valueText(value)));
    }
  }
  int64_t count = static_cast<int64_t>(all.size());
  if (headerRows < 0 || headerRows > count) headerRows = 0;
  if (count - headerRows < 1) return std::unexpected("No data rows found");

  IssueJob job;
  job.Src = src;
  if (headerRows >= 1) job.Head = std::move(all[0]);
  job.Rows.assign(std::make_move_iterator(all.begin() + headerRows), std::make_move_iterator(all.end()));
  job.fix();

  // A reloaded result file: its "EXP No" column gives the rows already created, and leaves the job
  // together with every column after it.
  if (job.Head) {
    std::optional<size_t> expCol;
    for (size_t j = 0; j < job.Head->size() && !expCol; ++j)
      if (lowerText(trimSpace((*job.Head)[j])) == "exp no") expCol = j;
    if (expCol) {
      size_t j = *expCol;
      for (size_t r = 0; r < job.Rows.size(); ++r) {
        auto& row = job.Rows[r];
        if (j < row.size() && !trimSpace(row[j]).empty()) {
          job.Res[static_cast<int64_t>(r)] = row[j];
          job.St[static_cast<int64_t>(r)] = "done";
        }
        if (row.size() > j) row.resize(j);
      }
      job.Head->resize(j);
    }
  }

  job.Idx = static_cast<int64_t>(job.Rows.size()) - 1;
  for (size_t r = 0; r < job.Rows.size(); ++r)
    if (IssueJob::at(job.Res, static_cast<int64_t>(r)).empty()) {
      job.Idx = static_cast<int64_t>(r);
      break;
    }
  return job;
}

// --- Files

std::filesystem::path resultCSVPath(const std::string& src) {
  std::string base = src;
  size_t dot = src.rfind('.');
  if (dot != std::string::npos && src.find_first_of("/\\", dot) == std::string::npos) base = src.substr(0, dot);
  return outDir() / "Results" / (safeName(base) + "_with_EXP_No.csv");
}

RowTexts statusColumn(const IssueJob& job) {
  RowTexts column;
  for (const auto& [row, status] : job.St) {
    std::string text = status;
    if (status == "done") {
      text = "Done";
    } else if (status == "failed") {
      const std::string& msg = IssueJob::at(job.Msg, row);
      text = msg.empty() ? "Failed" : "Failed: " + msg;
    } else if (status == "unverified") {
      text = "Check portal";
    }
    column[row] = std::move(text);
  }
  return column;
}

std::optional<IssueJob> loadSavedIssueJob() {
  json saved;
  if (!loadJSON(kIssueJobFile, saved)) return std::nullopt;
  std::optional<IssueJob> job = issueJobFromJSON(saved);
  if (!job || job->Rows.empty()) return std::nullopt;
  job->fix();
  // A damaged file must not point the next run past the rows.
  job->Idx = std::clamp<int64_t>(job->Idx, 0, static_cast<int64_t>(job->Rows.size()) - 1);
  return job;
}

void saveJob(App& app) {
  // Runs and commands both save; one at a time, since they share the temporary file names, and
  // each copies the job only once it is its turn, so the newest state is written last.
  static std::mutex saving;
  std::lock_guard turn(saving);
  std::optional<IssueJob> job;
  {
    std::lock_guard lock(app.mu);
    job = app.job;
  }
  if (!job) {
    std::error_code ignored;
    std::filesystem::remove(dataDir() / kIssueJobFile, ignored);
    return;
  }
  saveJSON(kIssueJobFile, toJSON(*job));
  if (job->Res.empty() && job->St.empty()) return;
  auto written = writeResultCSV(resultCSVPath(job->Src), job->Head.value_or(std::vector<std::string>{}), job->Rows,
                                job->Res, statusColumn(*job), "EXP No");
  if (!written) app.log("warn", "%s", written.error());
}

// --- Snapshot

json issueStateLocked(const App& app) {
  if (!app.job) return nullptr;
  const IssueJob& job = *app.job;
  int64_t contractCol = app.cfg.ContractCol;
  auto cell = [](const std::vector<std::string>& row, int64_t i) -> std::string {
    return i >= 0 && i < static_cast<int64_t>(row.size()) ? row[static_cast<size_t>(i)] : "";
  };
  json rows = json::array();
  int64_t done = 0;
  for (size_t r = 0; r < job.Rows.size(); ++r) {
    const auto& row = job.Rows[r];
    int64_t i = static_cast<int64_t>(r);
    const std::string& exp = IssueJob::at(job.Res, i);
    if (!exp.empty()) ++done;
    rows.push_back({{"sl", cell(row, 0)},
                    {"lc", cell(row, contractCol)},
                    {"inv", cell(row, 9)},
                    {"st", IssueJob::at(job.St, i)},
                    {"exp", exp},
                    {"msg", IssueJob::at(job.Msg, i)},
                    {"pdf", IssueJob::at(job.Pdf, i)}});
  }
  bool pdf = false;
  if (job.Opt)
    if (auto it = job.Opt->find("pdf"); it != job.Opt->end()) pdf = it->second;
  return {{"src", job.Src}, {"rows", rows}, {"idx", job.Idx}, {"done", done}, {"pdf", pdf}};
}

}  // namespace formiqa
