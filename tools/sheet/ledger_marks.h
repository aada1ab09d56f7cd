#pragma once
// What the submissions ledger knows of a job's rows, put into the job: rows loaded again (the same
// sheet, its result file, a paste) never submit again what the portal has, or may have, made.
#include "tools/sheet/sheet_job.h"
#include "tools/sheet/submissions_ledger.h"

#include <functional>
#include <string>
#include <vector>

namespace formiqa {

// A row status beside those of the run: a row whose identity an earlier row of the sheet has; it is
// not submitted until the clerk releases it.

// How a sheet tool words what the ledger says of a row; each text is a format.
struct LedgerWords {
  const char* tool;         // "issue", "dup"
  const char* made;         // with the press's date and time and the result: "Created on %s — EXP No %s"
  const char* pressed;      // with the press's date and time
  const char* repeatOfRow;  // with the number of the earlier row
};

// The identity of a row of the job's sheet; empty when the row names nothing to submit.
using RowIdentity = std::function<std::string(const std::vector<std::string>& cells)>;

// Marks the rows the ledger knows; the n-th row of an identity takes the n-th live submission of
// it that no row holds yet. Made: "done" with its result; pressed with the outcome unseen:
// "unverified". A row that already holds a submission (a restored job) or a result (a reloaded
// result file) keeps it. With `holdRepeats` (rows just loaded), a row left without a submission
// whose identity an earlier row has is held. The number of rows marked.
int64_t markFromLedger(SheetJob& job, const SubmissionsLedger& ledger, const LedgerWords& words,
                       const RowIdentity& identity, bool holdRepeats);

}  // namespace formiqa
