#pragma once
// The run both sheet tools share: from the job's current row, row by row, each row attempted up to
// three times while its trouble may clear by itself, the job saved after every row. What a row
// does on the portal, and what is logged of it, each tool puts in as its SheetRunParts.
#include "app/app.h"
#include "app/commands.h"
#include "tools/sheet/form_check.h"
#include "tools/sheet/save_moment.h"
#include "tools/sheet/sheet_job.h"
#include "tools/sheet/submissions_ledger.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace formiqa {

// How a row's attempt ended.
enum class RowStatus {
  done,
  failed,
  unverified,  // the portal may have made the row's record, but its answer was not seen
  pending,     // left for a later run (stopped, the session expired); the run ends at this row
  retry,       // trouble that may clear by itself: attempted again, and failed after the last attempt
  test,        // a test fill, nothing saved on the portal; the run ends
};

// The row's state after an outcome of this status: a test fill leaves the row as it was (none).
RowState rowStateAfter(RowStatus status);

struct RowOutcome {
  RowOutcome(RowStatus status, std::string msg, std::string result = {})
      : status(status), msg(std::move(msg)), result(std::move(result)) {}

  RowStatus status;
  std::string msg;
  std::string result;  // done: what the row made, kept in the job's Res (the EXP Issue tool's EXP number)
};

// One row of the job as the run takes it up.
struct SheetRow {
  int64_t index = 0;
  int64_t number = 0;  // as the clerk counts rows: index + 1
  bool last = false;
  std::vector<std::string> cells;
  std::vector<std::string> head;
  RowState status = RowState::none;  // the job's state and result of the row before the run reached it
  std::string result;
  std::string source;  // the job's: the sheet's name
  std::filesystem::path resultFile;  // the job's, which names the evidence of a row that did not end well
};

struct SheetRunParts;

// The write-ahead mark of a row's submission, handed to each attempt at the row: the tool calls
// `mark` just before it presses the portal's button (Create, Apply Changes). Only once the press is
// in the submissions ledger and the row saved "unverified" may the button be pressed; the run then
// records in the ledger what became of the press.
class SubmissionPress {
 public:
  SubmissionPress(const SheetRunParts& parts, const SheetRow& row) : parts_(parts), row_(row) {}
  // The press appended to the ledger and the row saved unverified; the reason when either could
  // not be written, and then nothing may be pressed.
  std::expected<void, std::string> mark();
  const std::string& id() const { return id_; }

 private:
  const SheetRunParts& parts_;
  const SheetRow& row_;
  std::string id_;
};

// After a done row and its save: whether the job changed and must be saved again, and whether the
// run goes on.
struct AfterDone {
  bool jobChanged = false;
  bool goOn = true;
};

// What a sheet tool puts into the shared run. Every function runs on the run's task without the
// tool's lock held.
struct SheetRunParts {
  App& app;
  std::mutex& mu;  // the tool's lock, which guards `job`
  std::optional<SheetJob>& job;
  SubmissionsLedger& ledger;
  const char* kind;           // the host's job kind and the ledger's tool: "issue", "dup"
  const char* startedLine;    // logged with the first row's number when the rows are worked
  const char* openPageFirst;  // logged when the tool's portal page is not known yet
  // Reads the configuration in force for this run.
  std::function<void()> prepare;
  // The tool's portal page as last reported; empty when unknown.
  std::function<std::string()> pageAddress;
  // Looks on the tool's portal form for every field and button the run needs, before the first
  // row of a run that is not a test fill; a missing one ends the run before any row.
  std::function<FormCheck()> checkForm;
  // Writes the job file and the result files; the error names the file and the reason.
  std::function<Result<void>(SaveMoment)> save;
  // The rows a run from the job's current row works on, `limit` at most, as its progress counts
  // them; called with the tool's lock held.
  std::function<int64_t(const SheetJob&, int64_t limit)> rowsToWork;
  // Whether the row is settled already and passed over; logs why when the clerk should know.
  std::function<bool(const SheetRow&)> passOver;
  // Logs that the row is worked now.
  std::function<void(const SheetRow&)> announce;
  // The row's identity in the submissions ledger.
  std::function<std::string(const SheetRow&)> identity;
  // The row's message from the moment its button is pressed until the portal's answer is read.
  const char* pressedMessage;
  // One attempt at the row on the portal; calls `press.mark()` right before it submits the row.
  std::function<RowOutcome(const SheetRow&, SubmissionPress& press)> attempt;
  // Logs the end of a row that was neither left pending nor a test fill.
  std::function<void(const SheetRow&, const RowOutcome&)> logEnd;
  // The job's result file, which names the evidence of a failed or unverified row; called with the
  // tool's lock held.
  std::function<std::filesystem::path(const SheetJob& job)> resultFile;
  // Work after a done row was saved (the EXP Issue tool saves the new EXP's PDF); may be empty.
  std::function<AfterDone(const SheetRow&, const RowOutcome&)> afterDone;
  // Whether `count` limits the rows done on the portal, or every row worked.
  bool countsDoneRowsOnly = false;
  // The pause between rows, in milliseconds.
  std::function<int64_t()> rowGap;
  // The last line of a run that was not stopped by a failed save.
  std::function<void(int64_t doneThisRun)> logFinished;
};

// The portal showed its login page instead of the tool's page: the run stops, and the row waits,
// pending, for the clerk to log in and press Start.
RowOutcome sessionExpiredAtRow(App& app);

// Starts a run of the tool's job on a background task: `count` rows at most, one test fill when
// `testRun`. Refused without a job or while another job runs.
Result<nlohmann::json> startSheetRun(const SheetRunParts& parts, int64_t count, bool testRun);

// The row limit of a start command's "count": missing, non-numeric, zero or negative: no limit.
// Fractions are cut.
int64_t rowLimit(const Args& args);

}  // namespace formiqa
