#include "app/run_record.h"

#include <algorithm>

namespace formiqa {

RunRecord RunRecord::begun(std::string kind, int64_t now) {
  RunRecord run;
  run.kind = std::move(kind);
  run.startedAt = now;
  return run;
}

void RunRecord::count(RunRowOutcome outcome, int64_t now) {
  if (ended()) return;
  switch (outcome) {
    case RunRowOutcome::done: ++done; break;
    case RunRowOutcome::failed: ++failed; break;
    case RunRowOutcome::unverified: ++unverified; break;
    case RunRowOutcome::skipped:
      ++skipped;
      rows = std::max(rows, through());
      return;  // passed over: says nothing of the time a row takes
  }
  lastRowAt = now;
  // A run told fewer rows than it works on (a limit that counts only some outcomes) still ends full.
  rows = std::max(rows, through());
}

void RunRecord::noteEnd(RunEnd reason, std::string text) {
  if (ended() || end) return;
  end = reason;
  why = std::move(text);
}

void RunRecord::finish(int64_t now, bool stopAsked) {
  if (ended()) return;
  endedAt = std::max(now, startedAt + 1);
  if (!end) end = stopAsked && left() > 0 ? RunEnd::stopped : RunEnd::finished;
}

int64_t RunRecord::left() const { return std::max<int64_t>(rows - through(), 0); }

bool RunRecord::deservesNotice() const {
  return ended() && !test && through() > 0 && endedAt - startedAt > kRunNoticeAfter.count();
}

std::string_view runEndName(RunEnd end) {
  switch (end) {
    case RunEnd::finished: return "finished";
    case RunEnd::stopped: return "stopped";
    case RunEnd::sessionExpired: return "sessionExpired";
    case RunEnd::failed: return "failed";
    case RunEnd::formChanged: return "formChanged";
  }
  return "";
}

nlohmann::json toJSON(const RunRecord& run) {
  return {{"kind", run.kind},
          {"test", run.test},
          {"started", run.startedAt},
          {"ended", run.endedAt},
          {"lastRow", run.lastRowAt},
          {"rows", run.rows},
          {"done", run.done},
          {"failed", run.failed},
          {"unverified", run.unverified},
          {"skipped", run.skipped},
          {"end", run.ended() && run.end ? std::string(runEndName(*run.end)) : std::string()},
          {"why", run.ended() ? run.why : std::string()}};
}

}  // namespace formiqa
