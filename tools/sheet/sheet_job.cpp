/*
 * Finds columns by normalised heading, looks up cells and per-row entries that may be missing, and
 * turns a job into JSON and back. Reading is lenient about absence but strict about types: a null
 * or missing member leaves a default, an unknown one is ignored, and the first mistyped one
 * refuses the whole job. sheetJobFromJSON does not call fix, so rows saved as running come back as
 * running until the caller repairs the job.
 */
#include "tools/sheet/sheet_job.h"

#include "tools/sheet/sheet_text.h"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

namespace formiqa {

using nlohmann::json;

// --- The record

void SheetJob::fix() {
  // An empty option map counts as present and is kept; the default is for a job with no map.
  if (!Opt) Opt = std::map<std::string, bool>{{"pdf", true}};
  for (auto& [row, state] : St)
    if (state == RowState::running) state = RowState::none;
}

namespace {

// The first of `names` that some heading matches wins, whatever headings stand further left.
template <class Names>
int64_t firstMatchingColumn(const std::vector<std::string>& head, const Names& names) {
  // Names are the outer loop: for names "Invoice No", "Bill No" and headings "Bill No", "Invoice
  // no" the answer is 1, although "Bill No" stands at 0.
  for (std::string_view name : names) {
    std::string wanted = hnorm(name);
    for (size_t i = 0; i < head.size(); ++i)
      if (hnorm(head[i]) == wanted) return static_cast<int64_t>(i);
  }
  return -1;
}

}  // namespace

int64_t headingColumn(const std::vector<std::string>& head, std::initializer_list<std::string_view> names) {
  return firstMatchingColumn(head, names);
}

int64_t headingColumn(const std::vector<std::string>& head, const std::vector<std::string>& names) {
  return firstMatchingColumn(head, names);
}

int64_t SheetJob::col(std::initializer_list<std::string_view> names) const {
  return Head ? headingColumn(*Head, names) : -1;
}

int64_t SheetJob::col(const std::vector<std::string>& names) const { return Head ? headingColumn(*Head, names) : -1; }

const std::string& SheetJob::at(const RowTexts& map, int64_t row) {
  // A shared empty text lets a reference be returned for a missing row without adding an entry to
  // the map. A reference to a found text is good only while that entry stays in the map.
  static const std::string empty;
  auto it = map.find(row);
  return it == map.end() ? empty : it->second;
}

RowState SheetJob::at(const RowStates& states, int64_t row) {
  auto it = states.find(row);
  return it == states.end() ? RowState::none : it->second;
}

const std::string& cellAt(const std::vector<std::string>& row, int64_t col) {
  static const std::string empty;
  // Both ends are compared as signed numbers, so the -1 of a heading not found gives the empty
  // text instead of turning into a huge index.
  return col >= 0 && col < static_cast<int64_t>(row.size()) ? row[static_cast<size_t>(col)] : empty;
}

std::string hnorm(std::string_view text) {
  static const RE2 blanks("[ \\t\\n\\f\\r]+");
  std::string out;
  // Stars go before the blanks are joined: "Amount * (USD)" first becomes a text with two blanks
  // in the middle, which the replacement below makes one.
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

json rowStatesJSON(const RowStates& states) {
  json out = json::object();
  for (const auto& [row, state] : states) out[std::to_string(row)] = rowStateText(state);
  return out;
}

json textsJSON(const std::vector<std::string>& texts) {
  json out = json::array();
  for (const auto& text : texts) out.push_back(text);
  return out;
}

// Null succeeds and leaves `out` as it was, so the caller's default stands.
bool readText(const json& value, std::string& out) {
  if (value.is_null()) return true;
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

// Null is read as an empty list and a null element as an empty text. After a failure `out` may be
// partly filled, so the caller must drop it.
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
  // The parser holds non-negative integers as unsigned. One above the int64_t maximum, such as
  // 9223372036854775808, is refused here because the cast would make it negative.
  if (value.is_number_unsigned()) {
    if (value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    out = static_cast<int64_t>(value.get<uint64_t>());
    return true;
  }
  // A number held as floating point is refused even when it is whole, so 1.0 fails as 1.5 does.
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
    // from_chars takes no plus sign, so one is dropped first: "+7" is row 7.
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    int64_t row = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), row);
    // from_chars stops at the first character that does not belong to the number, so its end is
    // checked too: "12x" would otherwise pass as row 12. A key too large for int64_t is reported
    // through ec.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return false;
    if (!readText(text, out[row])) return false;
  }
  return true;
}

// Null gives no map while {} gives an empty one, a difference SheetJob::fix depends on. A null
// item keeps its key with the value-initialised V: false for an option, the empty text for meta.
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

json toJSON(const SheetJob& job) {
  json rows = json::array();
  for (const auto& row : job.Rows) rows.push_back(textsJSON(row));
  // A missing map is written as null, not {}, so that it is read back as missing.
  json opt = nullptr, meta = nullptr;
  if (job.Opt) opt = *job.Opt;
  if (job.Meta) meta = *job.Meta;
  json out = {{"src", job.Src},
              {"head", job.Head ? textsJSON(*job.Head) : json(nullptr)},
              {"rows", rows},
              {"idx", job.Idx},
              {"res", rowTextsJSON(job.Res)},
              {"st", rowStatesJSON(job.St)},
              {"msg", rowTextsJSON(job.Msg)},
              {"pdf", rowTextsJSON(job.Pdf)},
              {"sub", rowTextsJSON(job.Sub)},
              {"opt", opt},
              {"meta", meta}};
  // Left out when empty, since a missing member is read back as the empty name anyway.
  if (!job.ResultFile.empty()) out["resultFile"] = job.ResultFile;
  return out;
}

std::optional<SheetJob> sheetJobFromJSON(const json& value) {
  SheetJob job;
  // Null is a valid, empty job; any other value that is not an object is refused.
  if (value.is_null()) return job;
  if (!value.is_object()) return std::nullopt;
  for (const auto& [key, item] : value.items()) {
    // Member names match in any letter case, which is why "resultFile" is compared below as
    // "resultfile".
    std::string name = lowerText(key);
    bool ok = true;
    if (name == "src") {
      ok = readText(item, job.Src);
    } else if (name == "head") {
      // Null is handled before readTexts, which would turn it into an empty heading row instead of
      // none.
      if (item.is_null()) job.Head.reset();
      else ok = readTexts(item, job.Head.emplace());
    } else if (name == "rows") {
      job.Rows.clear();
      if (!item.is_null() && !item.is_array()) return std::nullopt;
      // A null row still takes its place as an empty row, so the rows after it keep the indexes
      // that the per-row maps use.
      if (item.is_array())
        for (const json& row : item)
          if (!readTexts(row, job.Rows.emplace_back())) return std::nullopt;
    } else if (name == "idx") {
      ok = readInt(item, job.Idx);
    } else if (name == "res") {
      ok = readRowTexts(item, job.Res);
    } else if (name == "st") {
      RowTexts texts;
      ok = readRowTexts(item, texts);
      job.St.clear();
      // An unknown word becomes none without refusing the job; a state that is not text has
      // already cleared `ok`.
      for (const auto& [row, text] : texts) job.St[row] = rowStateOf(text);
    } else if (name == "msg") {
      ok = readRowTexts(item, job.Msg);
    } else if (name == "pdf") {
      ok = readRowTexts(item, job.Pdf);
    } else if (name == "sub") {
      ok = readRowTexts(item, job.Sub);
    } else if (name == "opt") {
      ok = readMap(item, job.Opt, [](const json& v, bool& out) {
        if (!v.is_boolean()) return false;
        out = v.get<bool>();
        return true;
      });
    } else if (name == "resultfile") {
      ok = readText(item, job.ResultFile);
    } else if (name == "meta") {
      ok = readMap(item, job.Meta, [](const json& v, std::string& out) { return readText(v, out); });
    }
    if (!ok) return std::nullopt;
  }
  return job;
}

}  // namespace formiqa
