#pragma once
// Where a sheet job's row stands. Written as text only where the job file, the snapshot and the
// page read it: "", "running", "done", "failed", "unverified", "pending", "skip", "held".
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <string_view>

namespace formiqa {

enum class RowState {
  none,        // not worked on yet
  running,     // the run works on it now; never kept past a restart
  done,        // created or applied
  failed,      // the run gave up on it; the row's message says why
  unverified,  // the portal may have made the row's record, but its answer was not seen
  pending,     // left for a later run (stopped, the session expired)
  skip,        // a Duplicate Reporting row without APPLY: never worked on
  held,        // the ledger holds its press as unverified in another job
};

using RowStates = std::map<int64_t, RowState>;  // row index → state

std::string_view rowStateText(RowState state);
// The state a text names; none for any other text.
RowState rowStateOf(std::string_view text);

// A state goes into JSON as rowStateText's word, never as its number: no implicit conversion.
void to_json(nlohmann::json& out, RowState state) = delete;

}  // namespace formiqa
