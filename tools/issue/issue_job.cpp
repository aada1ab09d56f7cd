/*
 * Turns spreadsheet rows into an issue job, keeps that job on disk as JSON with a result CSV
 * beside it, and describes it for display. A job comes either from buildIssueJob or from
 * loadSavedJob; both call fix and leave Idx on an existing row. What is learnt about a row sits in
 * maps keyed by its index in Rows, so rows must not be reordered or removed without moving those
 * keys too. The snapshot exists twice, as a JSON value and as text written directly, and the two
 * must stay equal.
 */
#include "tools/issue/issue_job.h"

#include "app/app.h"
#include "app/files.h"
#include "app/text_format.h"
#include "tools/issue/issue_text.h"
#include "tools/issue/result_csv.h"

#include <re2/re2.h>

#include <charconv>
#include <limits>
#include <mutex>
#include <string_view>

namespace formiqa {

using nlohmann::json;

// --- The record

void IssueJob::fix() {
  if (!Opt) Opt = std::map<std::string, bool>{{"pdf", true}};
  // The entry stays in the map with an empty text, so St is not empty afterwards and saveJob still
  // writes the result CSV.
  for (auto& [row, status] : St)
    if (status == "running") status.clear();
}

int64_t IssueJob::col(std::initializer_list<std::string_view> names) const {
  if (!Head) return -1;
  // The order of the names decides before the order of the headings: for names {"b", "a"} and
  // headings {"A", "B"} the result is 1.
  for (std::string_view name : names) {
    std::string wanted = hnorm(name);
    for (size_t i = 0; i < Head->size(); ++i)
      if (hnorm((*Head)[i]) == wanted) return static_cast<int64_t>(i);
  }
  return -1;
}

// Returns a reference into the map, or to one shared empty text, so nothing is copied; the map
// must outlive the result, and a temporary map must not be passed.
const std::string& IssueJob::at(const RowTexts& map, int64_t row) {
  static const std::string empty;
  auto it = map.find(row);
  return it == map.end() ? empty : it->second;
}

std::string hnorm(std::string_view text) {
  static const RE2 blanks("[ \\t\\n\\f\\r]+");
  std::string out;
  // The star is dropped before blanks are joined and trimmed, so "* Invoice  No *" becomes "
  // invoice  no " and then "invoice no".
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
  // Null counts as readable and leaves the target as it was, which is an empty text for a fresh
  // one.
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
    // An unsigned value above the int64_t maximum would turn negative in the cast, so it is
    // refused.
    if (value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    out = static_cast<int64_t>(value.get<uint64_t>());
    return true;
  }
  if (!value.is_number_integer()) return false;
  out = value.get<int64_t>();
  return true;
}

// Refuses the whole map when one key is not a complete decimal number: "12" and "+12" both mean
// row 12, while "12a" and "" fail.
bool readRowTexts(const json& value, RowTexts& out) {
  out.clear();
  if (value.is_null()) return true;
  if (!value.is_object()) return false;
  for (const auto& [key, text] : value.items()) {
    std::string_view digits = key;
    // from_chars does not accept a leading plus sign, so it is taken off first.
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    int64_t row = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), row);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return false;
    if (!readText(text, out[row])) return false;
  }
  return true;
}

// Null leaves the map absent, while {} gives a map that is present and empty. An item that is null
// keeps its key with the default value, false or the empty text.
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
  // An absent option or meta map is written as null and not as {}, so reading the file back keeps
  // the difference between absent and empty.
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

// A null value gives an empty job, not a failure. Member names match in any letter case, unknown
// members are skipped, and members that are absent keep their defaults.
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

std::vector<std::vector<std::string>> sheetTexts(const json& rows) {
  std::vector<std::vector<std::string>> all;
  if (rows.is_array()) {
    all.reserve(rows.size());
    for (const json& row : rows) {
      auto& cells = all.emplace_back();
      // A row that is not a list still takes its place as an empty row, so later row indexes do
      // not shift.
      if (!row.is_array()) continue;
      cells.reserve(row.size());
      for (const json& value : row) cells.push_back(trimSpace(valueText(value)));
    }
  }
  return all;
}

std::expected<IssueJob, std::string> buildIssueJob(const json& rows, const std::string& src, int64_t headerRows) {
  std::vector<std::vector<std::string>> all = sheetTexts(rows);
  int64_t count = static_cast<int64_t>(all.size());
  // A heading count outside the sheet means no headings. A count equal to the number of rows
  // passes here and then fails below, as no data row is left.
  if (headerRows < 0 || headerRows > count) headerRows = 0;
  if (count - headerRows < 1) return std::unexpected("No data rows found");

  IssueJob job;
  job.Src = src;
  // Only the first heading row is kept. With headerRows 2 and four rows, row 0 becomes the
  // headings, row 1 is dropped, and rows 2 and 3 become job rows 0 and 1.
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
        // Cut only after the number was read from row[j]. Shorter rows keep their length, as
        // resize would otherwise pad them with empty cells.
        if (row.size() > j) row.resize(j);
      }
      job.Head->resize(j);
    }
  }

  // Starts at the last row and moves to the first row without a number. With numbers for rows 0
  // and 2 of three, Idx is 1; with all three numbered it stays 2.
  job.Idx = static_cast<int64_t>(job.Rows.size()) - 1;
  for (size_t r = 0; r < job.Rows.size(); ++r)
    if (IssueJob::at(job.Res, static_cast<int64_t>(r)).empty()) {
      job.Idx = static_cast<int64_t>(r);
      break;
    }
  return job;
}

// --- Files

std::filesystem::path resultCSVPath(const std::string& src, std::string_view suffix) {
  std::string base = src;
  size_t dot = src.rfind('.');
  // A dot followed by a slash belongs to a folder, not to an extension: "book.v2.xlsx" gives
  // "book.v2", while "dir.x/book" is left whole.
  if (dot != std::string::npos && src.find_first_of("/\\", dot) == std::string::npos) base = src.substr(0, dot);
  return outDir() / "Results" / pathFromText(safeName(base) + std::string(suffix));
}

// Only rows with an entry in St get a text. A status without its own wording, such as "pending",
// is passed on as it is.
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

std::optional<IssueJob> loadSavedIssueJob() { return loadSavedJob(kIssueJobFile); }

std::optional<IssueJob> loadSavedJob(const std::string& file) {
  json saved;
  if (!loadJSON(file, saved)) return std::nullopt;
  std::optional<IssueJob> job = issueJobFromJSON(saved);
  // This check must come before the clamp below: with no rows the upper bound would be -1, under
  // the lower bound 0, which std::clamp does not allow.
  if (!job || job->Rows.empty()) return std::nullopt;
  job->fix();
  // A damaged file must not point the next run past the rows.
  job->Idx = std::clamp<int64_t>(job->Idx, 0, static_cast<int64_t>(job->Rows.size()) - 1);
  return job;
}

// Takes the saving lock first and app.mu second. A caller that already holds app.mu could wait for
// a running save while that save waits for app.mu, so it must be released before the call.
std::expected<void, std::string> saveJob(App& app) {
  // Runs and commands both save; one at a time, each copying the job only once it is its turn, so
  // the newest state is written last.
  static std::mutex saving;
  std::lock_guard turn(saving);
  std::optional<IssueJob> job;
  {
    std::lock_guard lock(app.mu);
    job = app.job;
  }
  if (!job) {
    // Having no file to remove is normal when there is no job, so the result of the removal is not
    // looked at.
    std::error_code ignored;
    std::filesystem::remove(dataDir() / kIssueJobFile, ignored);
    return {};
  }
  // The job file goes first, and its failure ends the save. The CSV is written from the same copy,
  // and its failure is only logged.
  if (auto saved = saveJSON(kIssueJobFile, toJSON(*job)); !saved) return saved;
  if (job->Res.empty() && job->St.empty()) return {};
  auto written = writeResultCSV(resultCSVPath(job->Src), job->Head.value_or(std::vector<std::string>{}), job->Rows,
                                job->Res, statusColumn(*job), "EXP No");
  if (!written) app.log("warn", "%s", written.error());
  return {};
}

// --- Snapshot

namespace {

// An index outside the row, negative or past its end, gives the empty text. A row of nine cells
// therefore has an empty cell 9.
const std::string& cellOf(const std::vector<std::string>& row, int64_t i) {
  static const std::string empty;
  return i >= 0 && i < static_cast<int64_t>(row.size()) ? row[static_cast<size_t>(i)] : empty;
}

bool optionPdf(const IssueJob& job) {
  if (!job.Opt) return false;
  auto it = job.Opt->find("pdf");
  return it != job.Opt->end() && it->second;
}

// Length of the well-formed UTF-8 sequence at text[i] (RFC 3629: no overlong forms, no
// surrogates, nothing past U+10FFFF); 0 when it is not one.
size_t utf8Length(std::string_view text, size_t i) {
  // Past the end this gives 0, which is not a continuation byte, so a sequence cut off at the end
  // of the text is rejected without reading beyond it.
  auto byte = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
  auto tail = [&](size_t k) { return (byte(k) & 0xC0) == 0x80; };
  unsigned lead = byte(0);
  // Leads 0x80 to 0xC1 reach the final return 0: they are stray continuation bytes or could only
  // start an overlong form.
  if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    unsigned second = byte(1);
    if (lead == 0xE0 && second < 0xA0) return 0;
    // ED A0 80 would be U+D800, the first surrogate, so after ED the second byte may be 0x9F at
    // most.
    if (lead == 0xED && second > 0x9F) return 0;
    return tail(1) && tail(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    unsigned second = byte(1);
    if (lead == 0xF0 && second < 0x90) return 0;
    // F4 90 80 80 would be U+110000, one past the last code point.
    if (lead == 0xF4 && second > 0x8F) return 0;
    return tail(1) && tail(2) && tail(3) ? 4 : 0;
  }
  return 0;
}

// Appends `text` as a JSON string exactly as scriptJSON writes it: the same escapes, U+2028 and
// U+2029 escaped, raw UTF-8 otherwise. Text that is not valid UTF-8 is rare and goes the slow way,
// so its replacement characters come out as nlohmann places them.
void appendString(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  // Remembers where this string starts, so that the slow way can take back what was already
  // appended without touching earlier output.
  const size_t mark = out.size();
  out += '"';
  size_t run = 0;  // start of the bytes not yet copied
  auto flush = [&](size_t end) { out.append(text.data() + run, end - run); };
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Plain ASCII is only stepped over; flush later copies the whole stretch from run in one
    // append.
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      size_t length = utf8Length(text, i);
      if (length == 0) {
        out.resize(mark);
        out += scriptJSON(json(std::string(text)));
        return;
      }
      // The length of 3 comes first because it proves that text[i + 1] and text[i + 2] exist. E2
      // 80 A8 is U+2028 and E2 80 A9 is U+2029.
      if (length == 3 && c == 0xE2 && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
        flush(i);
        out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
        run = i + 3;
      }
      i += length;
      continue;
    }
    flush(i);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
    // Steps past the escaped byte and starts the next stretch there, so that flush does not copy
    // the raw byte as well.
    run = ++i;
  }
  flush(text.size());
  out += '"';
}

void appendInteger(std::string& out, int64_t value) {
  // The longest value, the int64_t minimum, takes 20 characters, so to_chars always has room and
  // its error code needs no check.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace

// Takes no lock itself: app.job is guarded by app.mu, which the caller holds for the whole call. A
// member added here must also go into issueStateTextLocked, at its sorted place.
json issueStateLocked(const App& app) {
  if (!app.job) return nullptr;
  const IssueJob& job = *app.job;
  int64_t contractCol = app.cfg.ContractCol;
  json rows = json::array();
  int64_t done = 0;
  for (size_t r = 0; r < job.Rows.size(); ++r) {
    const auto& row = job.Rows[r];
    int64_t i = static_cast<int64_t>(r);
    const std::string& exp = IssueJob::at(job.Res, i);
    if (!exp.empty()) ++done;
    rows.push_back({{"sl", cellOf(row, 0)},
                    {"lc", cellOf(row, contractCol)},
                    {"inv", cellOf(row, 9)},
                    {"st", IssueJob::at(job.St, i)},
                    {"exp", exp},
                    {"msg", IssueJob::at(job.Msg, i)},
                    {"pdf", IssueJob::at(job.Pdf, i)}});
  }
  return {{"src", job.Src}, {"rows", std::move(rows)}, {"idx", job.Idx}, {"done", done}, {"pdf", optionPdf(job)}};
}

// The same member written straight out, members in nlohmann's (sorted) order: a job of ten
// thousand rows would otherwise cost some seventy thousand JSON nodes on every push.
std::string issueStateTextLocked(const App& app) {
  if (!app.job) return "null";
  const IssueJob& job = *app.job;
  const int64_t contractCol = app.cfg.ContractCol;
  std::string rows;
  rows.reserve(job.Rows.size() * 128);
  int64_t done = 0;
  // The per-row maps are walked alongside the rows instead of looked up row by row.
  auto st = job.St.begin(), res = job.Res.begin(), msg = job.Msg.begin(), pdf = job.Pdf.begin();
  // Each iterator only moves forward, which works because the map is sorted and the rows are asked
  // for in rising order. Entries for rows that do not exist, such as a negative index, are passed
  // over. The returned view points into the map, so nothing is copied.
  auto entry = [](RowTexts::const_iterator& it, const RowTexts& map, int64_t row) -> std::string_view {
    while (it != map.end() && it->first < row) ++it;
    return it != map.end() && it->first == row ? std::string_view(it->second) : std::string_view();
  };
  for (size_t r = 0; r < job.Rows.size(); ++r) {
    const auto& row = job.Rows[r];
    int64_t i = static_cast<int64_t>(r);
    std::string_view exp = entry(res, job.Res, i);
    if (!exp.empty()) ++done;
    // Within a row the members run exp, inv, lc, msg, pdf, sl, st; changing this order would make
    // the text differ from the JSON value.
    rows += r == 0 ? "{\"exp\":" : ",{\"exp\":";
    appendString(rows, exp);
    rows += ",\"inv\":";
    appendString(rows, cellOf(row, 9));
    rows += ",\"lc\":";
    appendString(rows, cellOf(row, contractCol));
    rows += ",\"msg\":";
    appendString(rows, entry(msg, job.Msg, i));
    rows += ",\"pdf\":";
    appendString(rows, entry(pdf, job.Pdf, i));
    rows += ",\"sl\":";
    appendString(rows, cellOf(row, 0));
    rows += ",\"st\":";
    appendString(rows, entry(st, job.St, i));
    rows += '}';
  }
  // The rows are built first because the count of done rows, known only after the loop, stands
  // before them in the text.
  std::string out;
  out.reserve(rows.size() + job.Src.size() + 96);
  out += "{\"done\":";
  appendInteger(out, done);
  out += ",\"idx\":";
  appendInteger(out, job.Idx);
  out += optionPdf(job) ? ",\"pdf\":true,\"rows\":[" : ",\"pdf\":false,\"rows\":[";
  out += rows;
  out += "],\"src\":";
  appendString(out, job.Src);
  out += '}';
  return out;
}

}  // namespace formiqa
