/*
 * Turns the loaded job into the snapshot member in two forms that have to agree byte for byte: a
 * JSON tree, and the same JSON written straight into a string. Both go over the rows once, take
 * the cells by column and the outcome from maps keyed by row number, and count the rows that have
 * an EXP number. A member added to one form must be added to the other, at its sorted place in the
 * text.
 */
#include "tools/issue/issue_snapshot.h"

#include "common/json_text.h"
#include "tools/issue/issue_tool.h"

#include <string_view>

namespace formiqa {

using nlohmann::json;

namespace {

// The contract column is a setting and rows can be short, so an index outside the row, negative
// ones included, reads as empty. The static string outlives the call, which the returned reference
// needs.
const std::string& cellOf(const std::vector<std::string>& row, int64_t i) {
  static const std::string empty;
  return i >= 0 && i < static_cast<int64_t>(row.size()) ? row[static_cast<size_t>(i)] : empty;
}

bool optionPdf(const SheetJob& job) {
  if (!job.Opt) return false;
  auto it = job.Opt->find("pdf");
  return it != job.Opt->end() && it->second;
}

}  // namespace

json issueStateLocked(const IssueTool& issue) {
  if (!issue.job) return nullptr;
  const SheetJob& job = *issue.job;
  int64_t contractCol = issue.cfg.ContractCol;
  json rows = json::array();
  int64_t done = 0;
  for (size_t r = 0; r < job.Rows.size(); ++r) {
    const auto& row = job.Rows[r];
    int64_t i = static_cast<int64_t>(r);
    const std::string& exp = SheetJob::at(job.Res, i);
    if (!exp.empty()) ++done;
    rows.push_back({{"sl", cellOf(row, 0)},
                    {"lc", cellOf(row, contractCol)},
                    {"inv", cellOf(row, kInvoiceCol)},
                    {"st", rowStateText(SheetJob::at(job.St, i))},
                    {"exp", exp},
                    {"msg", SheetJob::at(job.Msg, i)},
                    {"pdf", SheetJob::at(job.Pdf, i)}});
  }
  return {{"src", job.Src}, {"rows", std::move(rows)}, {"idx", job.Idx}, {"done", done}, {"pdf", optionPdf(job)}};
}

// The same member written straight out, members in nlohmann's (sorted) order: a job of ten
// thousand rows would otherwise cost some seventy thousand JSON nodes on every push.
std::string issueStateTextLocked(const IssueTool& issue) {
  if (!issue.job) return "null";
  const SheetJob& job = *issue.job;
  const int64_t contractCol = issue.cfg.ContractCol;
  std::string rows;
  rows.reserve(job.Rows.size() * 128);
  int64_t done = 0;
  // The per-row maps are walked alongside the rows instead of looked up row by row.
  auto res = job.Res.begin(), msg = job.Msg.begin(), pdf = job.Pdf.begin();
  // The iterator only moves forward, so calls must come with rising row numbers. A key of -1 is
  // skipped at row 0, and a row without an entry reads as empty. The view points into the map,
  // which must not change while `mu` is held.
  auto entry = [](RowTexts::const_iterator& it, const RowTexts& map, int64_t row) -> std::string_view {
    while (it != map.end() && it->first < row) ++it;
    return it != map.end() && it->first == row ? std::string_view(it->second) : std::string_view();
  };
  for (size_t r = 0; r < job.Rows.size(); ++r) {
    const auto& row = job.Rows[r];
    int64_t i = static_cast<int64_t>(r);
    std::string_view exp = entry(res, job.Res, i);
    if (!exp.empty()) ++done;
    rows += r == 0 ? "{\"exp\":" : ",{\"exp\":";
    appendJSONString(rows, exp);
    rows += ",\"inv\":";
    appendJSONString(rows, cellOf(row, kInvoiceCol));
    rows += ",\"lc\":";
    appendJSONString(rows, cellOf(row, contractCol));
    rows += ",\"msg\":";
    appendJSONString(rows, entry(msg, job.Msg, i));
    rows += ",\"pdf\":";
    appendJSONString(rows, entry(pdf, job.Pdf, i));
    rows += ",\"sl\":";
    appendJSONString(rows, cellOf(row, 0));
    rows += ",\"st\":";
    appendJSONString(rows, rowStateText(SheetJob::at(job.St, i)));
    rows += '}';
  }
  std::string out;
  out.reserve(rows.size() + job.Src.size() + 96);
  out += "{\"done\":";
  appendJSONInteger(out, done);
  out += ",\"idx\":";
  appendJSONInteger(out, job.Idx);
  // This is the job's PDF option, a boolean; the `pdf` inside a row is that row's PDF text.
  out += optionPdf(job) ? ",\"pdf\":true,\"rows\":[" : ",\"pdf\":false,\"rows\":[";
  out += rows;
  out += "],\"src\":";
  appendJSONString(out, job.Src);
  out += '}';
  return out;
}

}  // namespace formiqa
