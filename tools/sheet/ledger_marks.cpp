/*
 * Matches a job's rows with the ledger's live submissions, so that a row loaded again shows what
 * was already pressed for it. Each identity gets one queue of submissions, and a submission leaves
 * the queue as soon as a row has it, so no two rows share one. Rows that already hold a submission
 * or a result claim theirs first; the rest then take what is left in order. Status, result,
 * message and submission id are written straight into the job.
 */
#include "tools/sheet/ledger_marks.h"

#include "common/text_format.h"

#include <algorithm>
#include <deque>
#include <map>

namespace formiqa {

namespace {

using Queue = std::deque<Submission>;

// Takes the submission out of the queue; false when it is not there.
bool takeOut(Queue& queue, const std::function<bool(const Submission&)>& which, Submission* taken = nullptr) {
  auto found = std::find_if(queue.begin(), queue.end(), which);
  if (found == queue.end()) return false;
  // Copied before the erase, which destroys the element.
  if (taken) *taken = *found;
  queue.erase(found);
  return true;
}

// A time such as "2026-12-17 14:05:09" is cut after "14:05"; a shorter text stays whole.
std::string minutes(const std::string& at) { return at.substr(0, 16); }

// An empty result leaves the row's earlier one in place. The submission's id is left to the
// caller, since a row restored with it has it already.
void markMade(SheetJob& job, int64_t row, const Submission& submission, const LedgerWords& words) {
  job.St[row] = RowState::done;
  if (!submission.result.empty()) job.Res[row] = submission.result;
  job.Msg[row] = strf(words.made, minutes(submission.at), submission.result);
}

void markPressed(SheetJob& job, int64_t row, const Submission& submission, const LedgerWords& words) {
  job.St[row] = RowState::unverified;
  job.Msg[row] = strf(words.pressed, minutes(submission.at));
}

// A row that holds a submission already keeps it, and the ledger's word on it.
bool keepsItsSubmission(SheetJob& job, int64_t row, Queue& queue, const LedgerWords& words) {
  const std::string& id = SheetJob::at(job.Sub, row);
  Submission held;
  // The submission leaves the queue even when the row needs no change, or another row of the same
  // identity would take it. A row not yet done catches up here with an outcome saved only in the
  // ledger.
  if (!id.empty() && takeOut(queue, [&](const Submission& s) { return s.id == id; }, &held)) {
    if (held.state == SubmissionState::made && SheetJob::at(job.St, row) != RowState::done) markMade(job, row, held, words);
    return true;
  }
  const std::string& result = SheetJob::at(job.Res, row);
  if (result.empty()) return false;
  // A row with a result but no matching id looks for the made submission with that result and
  // takes over its id. Even when none is found the row counts as holding one, so it is never given
  // another.
  if (takeOut(queue, [&](const Submission& s) { return s.state == SubmissionState::made && s.result == result; },
              &held))
    job.Sub[row] = held.id;
  return true;
}

// Rows whose status the clerk or a run settled stay as they are.
bool waitsForTheClerk(const SheetJob& job, int64_t row) {
  RowState status = SheetJob::at(job.St, row);
  return status == RowState::unverified || status == RowState::held || status == RowState::skip || status == RowState::done;
}

}  // namespace

// Works in three passes: build the queues, let rows keep what they hold, then hand out the rest.
// With two submissions and three rows of one identity, the first two rows take one each and the
// third finds the queue empty.
int64_t markFromLedger(SheetJob& job, const SubmissionsLedger& ledger, const LedgerWords& words,
                       const RowIdentity& identity, bool holdRepeats) {
  int64_t rows = static_cast<int64_t>(job.Rows.size());
  std::vector<std::string> identities(rows);
  std::map<std::string, Queue> queues;
  std::map<std::string, int64_t> firstRow;
  for (int64_t row = 0; row < rows; ++row) {
    identities[row] = identity(job.Rows[row]);
    const std::string& id = identities[row];
    // The ledger is asked once for each identity, at its first row, which is also the row that
    // later repeats point to.
    if (id.empty() || queues.contains(id)) continue;
    auto live = ledger.live(words.tool, id);
    queues[id] = Queue(live.begin(), live.end());
    firstRow[id] = row;
  }

  // This must finish for all rows before any submission is handed out: if row 1 already has the
  // result EXP-1, row 0 would otherwise take that submission from it.
  std::vector<bool> holds(rows, false);
  for (int64_t row = 0; row < rows; ++row)
    if (!identities[row].empty()) holds[row] = keepsItsSubmission(job, row, queues[identities[row]], words);

  int64_t marked = 0;
  for (int64_t row = 0; row < rows; ++row) {
    const std::string& id = identities[row];
    if (id.empty() || holds[row] || waitsForTheClerk(job, row)) continue;
    Queue& queue = queues[id];
    if (!queue.empty()) {
      Submission next = queue.front();
      queue.pop_front();
      if (next.state == SubmissionState::made) markMade(job, row, next, words);
      else markPressed(job, row, next, words);
      // With the id stored, a later call finds this submission as the row's own.
      job.Sub[row] = next.id;
      ++marked;
    } else if (holdRepeats && firstRow[id] < row) {
      job.St[row] = RowState::held;
      // Indexes start at 0 but the message counts rows from 1, so index 0 reads as row 1.
      job.Msg[row] = strf(words.repeatOfRow, firstRow[id] + 1);
      ++marked;
    }
  }
  return marked;
}

}  // namespace formiqa
