/*
 * Keeps an append-only file of JSON lines and an index of it in memory. A press entry opens a
 * submission, and later entries with its id settle or release it. At construction read() replays
 * the file through take(); afterwards append() writes an entry first and then gives it to the same
 * take(), so a restart arrives at the same state. The public methods that write or look up hold
 * mu_, and append(), take() and byId() rely on their caller for that.
 */
#include "tools/sheet/submissions_ledger.h"

#include "app/files.h"
#include "app/log_file.h"
#include "common/file_writes.h"
#include "common/json_member.h"
#include "tools/sheet/sheet_text.h"

#include <chrono>
#include <fstream>

namespace formiqa {

using nlohmann::json;

namespace {

std::string keyOf(std::string_view tool, const std::string& identity) {
  return std::string(tool) + " " + identity;
}

// Letters and digits count; spaces and punctuation (ASCII, the general punctuation block and the
// fullwidth forms' ASCII punctuation) do not.
bool counts(char32_t c) {
  // Capitals are not tested, because comparable() lower-cases the text first.
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
  if (isSpaceRune(c) || (c >= 0x2000 && c <= 0x206F)) return false;
  // Fullwidth digits and letters count, fullwidth signs do not: U+FF11 is kept, U+FF08 is dropped.
  bool fullwidthPunctuation = c >= 0xFF01 && c <= 0xFF5E && !(c >= 0xFF10 && c <= 0xFF19) &&
                              !(c >= 0xFF21 && c <= 0xFF3A) && !(c >= 0xFF41 && c <= 0xFF5A);
  return !fullwidthPunctuation;
}

// "EXP-12 a" becomes "exp12a", so spelling differences of that kind do not hide an earlier
// submission.
std::string comparable(std::string_view part) {
  std::string lower = lowerText(part);
  std::string kept;
  for (size_t at = 0; at < lower.size();) {
    size_t length = 1;
    char32_t c = runeAt(lower, at, length);
    if (counts(c)) kept.append(lower, at, length);
    at += length;
  }
  return kept;
}

}  // namespace

// {"EXP-12", "Lot 3"} gives "exp12|lot3". An empty later part keeps its separator, as in "exp12|",
// and no part can hold a "|" itself, since counts() drops it.
std::string submissionIdentity(std::initializer_list<std::string_view> parts) {
  std::string identity;
  bool first = true;
  for (std::string_view part : parts) {
    std::string kept = comparable(part);
    if (first && kept.empty()) return "";
    if (!first) identity += "|";
    identity += kept;
    first = false;
  }
  return identity;
}

// The other constructor has read the file by the time this body runs, so the warnings are
// complete.
SubmissionsLedger::SubmissionsLedger(App& app) : SubmissionsLedger(dataDir() / kLedgerFile) {
  for (const std::string& warning : warnings_) app.log("warn", "%s", warning);
}

SubmissionsLedger::SubmissionsLedger(std::filesystem::path file) : file_(std::move(file)) { read(); }

void SubmissionsLedger::read() {
  std::ifstream in(file_, std::ios::binary);
  // A file that cannot be opened, as before the first press, leaves the ledger empty without a
  // warning.
  if (!in) return;
  std::string line;
  int64_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    endsCut_ = in.eof();  // getline ends at the end of the file, not at a line end
    if (line.empty()) continue;
    // With exceptions off, a bad line gives a discarded value, which is not an object and so ends
    // in the warning below.
    json entry = json::parse(line, nullptr, false);
    if (entry.is_object() && !textMember(entry, "op").empty() && !textMember(entry, "id").empty()) {
      take(entry);
      continue;
    }
    warnings_.push_back(strf("The submissions ledger %s has a damaged line %d (%s); it was passed over and "
                             "the rest kept",
                             pathText(file_), number, endsCut_ ? "cut off at the end" : "not readable"));
  }
}

// Takes one entry of the file into memory. Entries of a submission the file does not know are
// passed over: only a press starts one.
void SubmissionsLedger::take(const json& entry) {
  std::string op = textMember(entry, "op");
  std::string id = textMember(entry, "id");
  if (id.empty()) return;
  if (op == "press") {
    std::string key = keyOf(textMember(entry, "tool"), textMember(entry, "identity"));
    auto& list = byIdentity_[key];
    Submission pressed;
    pressed.id = id;
    pressed.at = textMember(entry, "at");
    list.push_back(std::move(pressed));
    // The place is kept as an index because the list may move its elements when it grows.
    ids_[id] = {key, list.size() - 1};
    return;
  }
  // State and release are separate: a made submission that is released stays made but is no longer
  // live. Of several outcomes, the last entry wins.
  Submission* submission = byId(id);
  if (!submission) return;
  if (op == "made") {
    submission->state = SubmissionState::made;
    submission->result = textMember(entry, "result");
  } else if (op == "not-made") {
    submission->state = SubmissionState::notMade;
  } else if (op == "release") {
    submission->released = true;
  }
}

Submission* SubmissionsLedger::byId(const std::string& id) {
  auto found = ids_.find(id);
  if (found == ids_.end()) return nullptr;
  return &byIdentity_[found->second.first][found->second.second];
}

std::expected<void, std::string> SubmissionsLedger::append(const json& entry) {
  // After a cut-off last line the entry begins with a line end; otherwise it would join the
  // damaged line and be lost with it at the next read.
  std::string line = (endsCut_ ? "\n" : "") + entry.dump() + "\n";
  auto written = appendDurably(file_, line);
  // Returns before take(), so memory does not show an entry whose write was reported as failed.
  if (!written) return std::unexpected(strf("Could not write the submissions ledger %s: %s", pathText(file_), written.error()));
  endsCut_ = false;
  take(entry);
  return {};
}

std::expected<std::string, std::string> SubmissionsLedger::pressed(std::string_view tool, const std::string& identity,
                                                                   const std::string& source, int64_t row) {
  std::lock_guard lock(mu_);
  auto now = std::chrono::system_clock::now().time_since_epoch();
  // The counter tells apart presses within one millisecond, and the time tells apart runs of the
  // program, whose counters each start again at 1.
  std::string id = strf("%d-%d", std::chrono::duration_cast<std::chrono::milliseconds>(now).count(), ++made_);
  json entry = {{"op", "press"}, {"id", id},         {"tool", std::string(tool)}, {"identity", identity},
                {"at", localTimestamp()}, {"source", source}, {"row", row}};
  if (auto written = append(entry); !written) return std::unexpected(written.error());
  return id;
}

std::expected<void, std::string> SubmissionsLedger::made(const std::string& id, const std::string& result) {
  std::lock_guard lock(mu_);
  // An id without a press still gets its line, but take() passes it over and memory stays as it
  // was.
  return append({{"op", "made"}, {"id", id}, {"result", result}});
}

std::expected<void, std::string> SubmissionsLedger::madeByClerk(const std::string& id, const std::string& result) {
  std::lock_guard lock(mu_);
  // take() treats this as any other made entry; who settled it and when is kept in the file alone.
  return append({{"op", "made"}, {"id", id}, {"result", result}, {"by", "clerk"}, {"at", localTimestamp()}});
}

std::expected<void, std::string> SubmissionsLedger::notMade(const std::string& id) {
  std::lock_guard lock(mu_);
  return append({{"op", "not-made"}, {"id", id}});
}

std::expected<void, std::string> SubmissionsLedger::released(const std::string& id) {
  std::lock_guard lock(mu_);
  return append({{"op", "release"}, {"id", id}, {"at", localTimestamp()}});
}

std::vector<Submission> SubmissionsLedger::live(std::string_view tool, const std::string& identity) const {
  std::lock_guard lock(mu_);
  std::vector<Submission> found;
  auto list = byIdentity_.find(keyOf(tool, identity));
  if (list == byIdentity_.end()) return found;
  // Copies are returned, so the caller can use them after the lock is gone; they stay in the order
  // of the presses.
  for (const Submission& submission : list->second)
    if (submission.live()) found.push_back(submission);
  return found;
}

// Unlike live(), this also finds submissions that were released or not made.
std::optional<Submission> SubmissionsLedger::find(const std::string& id) const {
  std::lock_guard lock(mu_);
  auto found = ids_.find(id);
  if (found == ids_.end()) return std::nullopt;
  return byIdentity_.at(found->second.first)[found->second.second];
}

}  // namespace formiqa
