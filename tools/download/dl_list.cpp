/*
 * Keeps the download tool's list: reads it from pasted text or from the EXP Issue job, and stores
 * it as JSON. The commands share download.list; each one locks it, refuses while the download
 * runs, changes it, releases it and then calls saveDlList, which takes the locks it needs. Rows
 * are told apart by AD, serial and year without leading zeros, so one EXP written in different
 * ways gives one key.
 */
#include "tools/download/dl_list.h"

#include "app/files.h"
#include "tools/sheet/exp_number.h"
#include "tools/sheet/result_csv.h"

#include <re2/re2.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace formiqa {

using nlohmann::json;

json toJSON(const DlRow& row) {
  return {{"ad", row.AD},   {"serial", row.Serial}, {"year", row.Year}, {"inv", row.Inv},
          {"status", rowStateText(row.Status)}, {"msg", row.Msg},       {"file", row.File}};
}

// Null gives an empty list. One item that is no object, or one field that is no string, refuses
// the whole list; missing and null fields just stay empty.
std::optional<std::vector<DlRow>> dlRowsFromJSON(const json& value) {
  std::vector<DlRow> rows;
  if (value.is_null()) return rows;
  if (!value.is_array()) return std::nullopt;
  for (const json& item : value) {
    if (!item.is_object()) return std::nullopt;
    DlRow row;
    std::string status;
    // The keys must match those toJSON writes. The status goes through a local string because the
    // row holds it as a RowState.
    for (auto [key, field] : {std::pair{"ad", &row.AD}, {"serial", &row.Serial}, {"year", &row.Year},
                              {"inv", &row.Inv}, {"status", &status}, {"msg", &row.Msg}, {"file", &row.File}}) {
      auto it = item.find(key);
      if (it == item.end() || it->is_null()) continue;
      if (!it->is_string()) return std::nullopt;
      *field = it->get<std::string>();
    }
    row.Status = rowStateOf(status);
    // A list saved before rows kept their file: a done row's message is its file's name.
    if (!item.contains("file") && row.Status == RowState::done) row.File = row.Msg;
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {

// Length of the UTF-8 white-space character at `at` (ASCII blanks, NEL, NBSP and the Unicode
// spaces that pasted spreadsheet text carries), 0 when there is none.
size_t spaceAt(std::string_view s, size_t at) {
  // Reading past the end gives 0, so a character cut off at the end of the text matches nothing.
  auto byte = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  unsigned c = byte(at);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && (byte(at + 1) == 0x85 || byte(at + 1) == 0xA0)) return 2;
  if (c == 0xE1 && byte(at + 1) == 0x9A && byte(at + 2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && byte(at + 1) == 0x80) {
    unsigned d = byte(at + 2);
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;  // U+2000-200A, 2028, 2029, 202F
  }
  if (c == 0xE2 && byte(at + 1) == 0x81 && byte(at + 2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && byte(at + 1) == 0x80 && byte(at + 2) == 0x80) return 3;  // U+3000
  return 0;
}

std::string_view trimSpace(std::string_view s) {
  while (size_t n = spaceAt(s, 0)) s.remove_prefix(n);
  for (bool trimmed = true; trimmed && !s.empty();) {
    trimmed = false;
    // Looks back 1 to 3 bytes for a space that ends exactly at the end of the text. For a trailing
    // NBSP (C2 A0) n = 1 finds nothing and n = 2 matches, so no character is cut in half.
    for (size_t n = 1; n <= 3 && n <= s.size(); ++n)
      if (spaceAt(s, s.size() - n) == n) {
        s.remove_suffix(n);
        trimmed = true;
        break;
      }
  }
  return s;
}

// The non-empty trimmed fields of a line, split at runs of tabs and semicolons or at a comma.
std::vector<std::string> fieldsOf(std::string_view line) {
  // A run of tabs and semicolons is one separator. Empty fields are dropped as well, so "A,,B"
  // also gives two fields and later columns move left.
  static const RE2 separator(R"([\t;]+|,\s*)");
  std::vector<std::string> fields;
  auto keep = [&](std::string_view field) {
    field = trimSpace(field);
    if (!field.empty()) fields.emplace_back(field);
  };
  re2::StringPiece whole(line.data(), line.size()), match;
  size_t at = 0;
  while (at < line.size() && separator.Match(whole, at, line.size(), RE2::UNANCHORED, &match, 1)) {
    // The match points into the line itself, so the difference of the pointers is the separator's
    // offset.
    size_t start = static_cast<size_t>(match.data() - line.data());
    keep(line.substr(at, start - at));
    at = start + match.size();
  }
  keep(line.substr(std::min(at, line.size())));
  return fields;
}

DlRow pending(std::string ad, std::string serial, std::string year, std::string inv, std::string file = "") {
  return {std::move(ad), std::move(serial), std::move(year), std::move(inv), RowState::pending, "", std::move(file)};
}

std::string keyOf(const DlRow& row) { return row.AD + "/" + row.Serial + "/" + row.Year; }

// Rows pasted again, with the same invoice number, keep the PDF saved for them, so the next run
// finds it in the folder whatever the name template.
void keepSavedFiles(std::vector<DlRow>& rows, const std::vector<DlRow>& old) {
  // The invoice number is part of the key: the same EXP pasted with another invoice number does
  // not take over the old file.
  std::map<std::pair<std::string, std::string>, std::string> saved;
  for (const DlRow& row : old)
    if (!row.File.empty()) saved[{keyOf(row), row.Inv}] = row.File;
  for (DlRow& row : rows)
    if (auto it = saved.find({keyOf(row), row.Inv}); it != saved.end()) row.File = it->second;
}

std::mutex& saveLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

ParsedDl parseDl(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (char c : text)
    if (c != '\r') plain += c;

  ParsedDl parsed;
  std::string_view rest = plain;
  // Line numbers start at 1 and count blank lines too, so those in `bad` match the pasted text.
  for (int number = 1;; ++number) {
    size_t end = rest.find('\n');
    std::string_view line = trimSpace(rest.substr(0, end));
    if (!line.empty()) {
      std::vector<std::string> fields = fieldsOf(line);
      // One EXP number in a single field, with an optional invoice number: 18 digits are 8 of AD,
      // 6 of serial and 4 of year, so "000028591385862026" gives 2859, 138586 and 2026. Other
      // lines of one or two fields are passed over and not reported as bad.
      if ((fields.size() == 1 || fields.size() == 2) && digitsOnly(fields[0]).size() == 18) {
        if (ExpParts exp = splitExp(fields[0]); exp.ok)
          parsed.rows.push_back(pending(exp.AD, exp.Serial, exp.Year, fields.size() == 2 ? fields[1] : ""));
      } else if (fields.size() >= 3) {
        std::string ad = digitsOnly(fields[0]), serial = digitsOnly(fields[1]), year = digitsOnly(fields[2]);
        if (ad.empty() || serial.empty() || year.empty()) {
          // a heading or a line of labels
        } else if (ad.size() > 8 || serial.size() > 6 || year.size() != 4) {
          parsed.bad.push_back(number);
        } else {
          // Lengths are checked before the zeros go. "0002859;138587;2026" becomes
          // 2859/138587/2026, the form in which keyOf compares rows.
          parsed.rows.push_back(
              pending(noLeadingZeros(ad), noLeadingZeros(serial), year, fields.size() >= 4 ? fields[3] : ""));
        }
      }
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return parsed;
}

std::vector<DlRow> loadDlList() {
  json saved;
  if (!loadJSON(kDlListFile, saved)) return {};
  // A file whose content is refused gives an empty list, like a file that could not be loaded.
  std::vector<DlRow> rows = dlRowsFromJSON(saved).value_or(std::vector<DlRow>{});
  // No run outlives the program, so a row saved in mid-download has to be fetched again.
  for (DlRow& row : rows)
    if (row.Status == RowState::running) row.Status = RowState::pending;
  return rows;
}

void saveDlList(DownloadTool& download) {
  // Held from the copy to the end of the write, so an older copy cannot overwrite a newer one. It
  // is taken before the list's lock; a caller that still held the list could deadlock with another
  // save.
  std::lock_guard saving(saveLock());
  json rows = json::array();
  {
    // The list is held only while it is copied, not while the file is written.
    auto list = download.list.lock();
    for (const DlRow& row : *list) rows.push_back(toJSON(row));
  }
  if (auto saved = saveJSON(kDlListFile, rows); !saved)
    download.app.log("error", "%s (the download list holds only until Formiqa is closed)", saved.error());
}

int64_t rowsToDownload(const std::vector<DlRow>& rows) {
  // Failed rows count too: whatever is not done is still to be fetched.
  return std::ranges::count_if(rows, [](const DlRow& row) { return row.Status != RowState::done; });
}

json dlState(const std::vector<DlRow>& list) {
  json rows = json::array();
  int done = 0;
  for (const DlRow& row : list) {
    rows.push_back(toJSON(row));
    if (row.Status == RowState::done) ++done;
  }
  return {{"rows", std::move(rows)}, {"done", done}};
}

namespace {

constexpr const char* kDownloadRunning = "Download is running";

// Whether the download run is going; the caller may hold the tool's list.
bool downloadRunning(App& app) {
  // Only the download's own run counts; the list may change while another tool runs.
  return app.runningJob() == "dl";
}

Result<json> dlSet(DownloadTool& download, const Args& args) {
  ParsedDl parsed = parseDl(str(args, "text"));
  if (parsed.rows.empty())
    return std::unexpected("No valid rows. Paste 3 columns: AD Code | EXP Serial | EXP Year (Invoice No optional)");
  // Taken now, because the rows are moved away below.
  size_t n = parsed.rows.size();
  {
    auto rows = download.list.lock();
    if (downloadRunning(download.app)) return std::unexpected(kDownloadRunning);
    // Must come before the assignment, which discards the old rows and their file names.
    keepSavedFiles(parsed.rows, *rows);
    *rows = std::move(parsed.rows);
  }
  saveDlList(download);
  return json{{"n", n}, {"bad", parsed.bad.empty() ? json(nullptr) : json(parsed.bad)}};
}

Result<json> dlClear(DownloadTool& download, const Args&) {
  {
    auto rows = download.list.lock();
    if (downloadRunning(download.app)) return std::unexpected(kDownloadRunning);
    rows->clear();
  }
  saveDlList(download);
  return true;
}

// The EXP numbers recorded by the EXP Issue tool join the list, each EXP once.
Result<json> issueToDl(DownloadTool& download, const Args&) {
  // No value means that no job is loaded; an empty vector is a job without EXP numbers and ends in
  // the "No new" error below.
  std::optional<std::vector<IssuedExp>> issued = download.issueJob.issuedExps();
  if (!issued) return std::unexpected("No file loaded in EXP Issue");
  int added = 0, skip = 0;
  {
    auto rows = download.list.lock();
    if (downloadRunning(download.app)) return std::unexpected(kDownloadRunning);
    std::set<std::string> keys;
    // The set starts with the listed rows and grows with each one added, so it catches repeats of
    // the list and repeats within the job alike.
    for (const DlRow& row : *rows) keys.insert(keyOf(row));
    for (IssuedExp& entry : *issued) {
      ExpParts exp = splitExp(entry.exp);
      if (!exp.ok) {
        ++skip;
        continue;
      }
      // Already known, so neither added nor counted in `skip`, which is for numbers that do not
      // split. With 2859/138585/2026 issued twice, only the first joins, with its own invoice
      // number.
      if (!keys.insert(expKey(exp)).second) continue;
      // The issue run's PDF text is the saved file's name, or a failure text that is no file name.
      if (entry.pdf != safeName(entry.pdf)) entry.pdf.clear();
      rows->push_back(pending(exp.AD, exp.Serial, exp.Year, std::move(entry.inv), std::move(entry.pdf)));
      ++added;
    }
  }
  // The switch and the save come before the check for new numbers, so they happen even when the
  // command ends in that error.
  download.app.showTool("dl");
  saveDlList(download);
  // If some numbers did not split, the counts are returned instead, as in added 0, skip 1, so the
  // caller learns of them.
  if (added == 0 && skip == 0) return std::unexpected("No new EXP numbers to send");
  return json{{"added", added}, {"skip", skip}};
}

}  // namespace

void addDownloadListCommands(DownloadTool& download) {
  download.addCommand("dlSet", dlSet);
  download.addCommand("dlClear", dlClear);
  download.addCommand("issueToDl", issueToDl);
}

}  // namespace formiqa
