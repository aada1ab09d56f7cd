#pragma once
// The submissions ledger: every Create and Apply Changes pressed on the portal, appended to a file of
// the data folder and on the disk before the press, and its outcome once seen. Jobs come and go;
// the ledger tells whether a row was submitted. The file is read once, when the ledger is made;
// memory holds each identity's submissions, and each entry costs one appended line.
#include "app/app.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace formiqa {

inline constexpr const char* kLedgerFile = "submissions.jsonl";

enum class SubmissionState {
  pressed,  // the button was pressed (or was about to be); the portal's answer was not seen
  made,     // the portal made the record: an EXP created, a report applied
  notMade,  // the portal refused, or the button was never pressed
};

// A submission as memory keeps it; the file also names the source and row of each press.
struct Submission {
  std::string id;
  std::string at;  // local date and time of the press, "2026-12-17 14:05:09"
  SubmissionState state = SubmissionState::pressed;
  std::string result;  // made: what the portal made (the EXP No); may be empty
  bool released = false;  // the clerk had the row worked again

  // Counts against the row: made, or pressed with its outcome unknown, and not released.
  bool live() const { return !released && state != SubmissionState::notMade; }
};

// A row's identity as the ledger compares it: the parts without case, spaces or punctuation,
// joined; empty when the first part is empty (a row that names nothing to submit).
std::string submissionIdentity(std::initializer_list<std::string_view> parts);

class SubmissionsLedger {
 public:
  // Reads the ledger of the data folder. A line that cannot be read (a cut-off last line) is passed
  // over with a warning in the log; the rest is kept.
  explicit SubmissionsLedger(App& app);
  // The same for a ledger file of its own, warnings returned instead of logged (tests, benchmarks).
  explicit SubmissionsLedger(std::filesystem::path file);
  SubmissionsLedger(const SubmissionsLedger&) = delete;
  SubmissionsLedger& operator=(const SubmissionsLedger&) = delete;

  const std::vector<std::string>& readWarnings() const { return warnings_; }

  // Appends the press of a row; only once it is on the disk may the button be pressed. The new
  // submission's id, or the reason it could not be written.
  std::expected<std::string, std::string> pressed(std::string_view tool, const std::string& identity,
                                                  const std::string& source, int64_t row);
  // Appends what became of a press.
  std::expected<void, std::string> made(const std::string& id, const std::string& result);
  std::expected<void, std::string> notMade(const std::string& id);
  // Appends that the clerk found on the portal the record a press made (an unseen outcome settled by
  // hand): a "made" entry that names the clerk as its source.
  std::expected<void, std::string> madeByClerk(const std::string& id, const std::string& result);
  // Appends that the clerk had the row of a submission worked again.
  std::expected<void, std::string> released(const std::string& id);

  // The live submissions of an identity, oldest first.
  std::vector<Submission> live(std::string_view tool, const std::string& identity) const;
  std::optional<Submission> find(const std::string& id) const;

 private:
  void read();
  void take(const nlohmann::json& entry);
  std::expected<void, std::string> append(const nlohmann::json& entry);
  Submission* byId(const std::string& id);

  std::filesystem::path file_;
  std::vector<std::string> warnings_;
  mutable std::mutex mu_;
  bool endsCut_ = false;  // the file's last line has no line end: the next entry starts a line of its own
  int64_t made_ = 0;      // presses appended by this process, for unique ids
  std::map<std::string, std::vector<Submission>> byIdentity_;  // "<tool> <identity>" → submissions
  std::map<std::string, std::pair<std::string, size_t>> ids_;  // id → its identity key and place
};

}  // namespace formiqa
