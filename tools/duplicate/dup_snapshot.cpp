/*
 * Turns the loaded job into what the pages draw, once as a JSON tree and once as finished text.
 * Both forms walk the rows in the same way, taking the key from the row's cells and the state and
 * message from maps by row index. They must be changed together, since the text has to equal the
 * tree's output.
 */
#include "tools/duplicate/dup_snapshot.h"

#include "common/json_text.h"
#include "tools/duplicate/dup_key.h"
#include "tools/duplicate/dup_tool.h"

namespace formiqa {

using nlohmann::json;

json dupStateLocked(const DupTool& dup) {
  if (!dup.job) return nullptr;
  const SheetJob& job = *dup.job;
  DupKeyColumns columns(job);
  json rows = json::array();
  int64_t done = 0;
  for (size_t r = 0; r < job.Rows.size(); ++r) {
    int64_t i = static_cast<int64_t>(r);
    RowState status = SheetJob::at(job.St, i);
    // Counts while walking the rows, so a state stored for an index outside them, such as -1 or 9
    // of 4 rows, is not counted.
    if (status == RowState::done) ++done;
    rows.push_back({{"key", columns.of(job.Rows[r]).text()}, {"st", rowStateText(status)}, {"msg", SheetJob::at(job.Msg, i)}});
  }
  return {{"src", job.Src}, {"rows", std::move(rows)}, {"idx", job.Idx}, {"done", done}};
}

// The same member written straight out, members in nlohmann's (sorted) order, so a large sheet
// costs no tree of JSON nodes on every push.
std::string dupStateTextLocked(const DupTool& dup) {
  if (!dup.job) return "null";
  const SheetJob& job = *dup.job;
  DupKeyColumns columns(job);
  std::string rows;
  // 64 bytes a row is just a starting size; longer rows make the string grow.
  rows.reserve(job.Rows.size() * 64);
  int64_t done = 0;
  for (size_t r = 0; r < job.Rows.size(); ++r) {
    int64_t i = static_cast<int64_t>(r);
    RowState status = SheetJob::at(job.St, i);
    if (status == RowState::done) ++done;
    rows += r == 0 ? "{\"key\":" : ",{\"key\":";
    appendJSONString(rows, columns.of(job.Rows[r]).text());
    rows += ",\"msg\":";
    appendJSONString(rows, SheetJob::at(job.Msg, i));
    rows += ",\"st\":";
    appendJSONString(rows, rowStateText(status));
    rows += '}';
  }
  std::string out;
  out.reserve(rows.size() + job.Src.size() + 64);
  out += "{\"done\":";
  appendJSONInteger(out, done);
  out += ",\"idx\":";
  appendJSONInteger(out, job.Idx);
  out += ",\"rows\":[";
  out += rows;
  out += "],\"src\":";
  appendJSONString(out, job.Src);
  out += '}';
  return out;
}

}  // namespace formiqa
