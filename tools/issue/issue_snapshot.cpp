#include "tools/issue/issue_snapshot.h"

#include "common/text_format.h"
#include "tools/issue/issue_tool.h"

#include <charconv>
#include <string_view>

namespace formiqa {

using nlohmann::json;

namespace {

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
  auto byte = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
  auto tail = [&](size_t k) { return (byte(k) & 0xC0) == 0x80; };
  unsigned lead = byte(0);
  if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    unsigned second = byte(1);
    if (lead == 0xE0 && second < 0xA0) return 0;
    if (lead == 0xED && second > 0x9F) return 0;
    return tail(1) && tail(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    unsigned second = byte(1);
    if (lead == 0xF0 && second < 0x90) return 0;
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
  const size_t mark = out.size();
  out += '"';
  size_t run = 0;  // start of the bytes not yet copied
  auto flush = [&](size_t end) { out.append(text.data() + run, end - run); };
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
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
    run = ++i;
  }
  flush(text.size());
  out += '"';
}

void appendInteger(std::string& out, int64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace

json issueStateLocked(const IssueTool& issue) {
  if (!issue.job) return nullptr;
  const IssueJob& job = *issue.job;
  int64_t contractCol = issue.cfg.ContractCol;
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
std::string issueStateTextLocked(const IssueTool& issue) {
  if (!issue.job) return "null";
  const IssueJob& job = *issue.job;
  const int64_t contractCol = issue.cfg.ContractCol;
  std::string rows;
  rows.reserve(job.Rows.size() * 128);
  int64_t done = 0;
  // The per-row maps are walked alongside the rows instead of looked up row by row.
  auto st = job.St.begin(), res = job.Res.begin(), msg = job.Msg.begin(), pdf = job.Pdf.begin();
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
