#pragma once
// The record of the latest run, whatever its tool: when it started and ended, how many rows it
// works on and how each row it is through ended. The side panel draws the run's progress from it,
// and the host decides from it whether the run's end deserves a desktop notice. It is kept after
// the run ends, so the panel shows how it ended, until the next run begins.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace formiqa {

// How a row the run is through ended, as the progress counts it.
enum class RunRowOutcome { done, failed, unverified, skipped };

// Why a run ended.
// formChanged: the tool's portal form lacks a field or button the run needs; no row was worked.
enum class RunEnd { finished, stopped, sessionExpired, failed, formChanged };

// A run that lasted longer than this gets a desktop notice when it ends: the clerk has most
// likely turned to other work by then.
inline constexpr std::chrono::milliseconds kRunNoticeAfter = std::chrono::minutes(1);

struct RunRecord {
  std::string kind;       // the tool's job kind, as begin() was given it
  bool test = false;      // a test fill of one row
  int64_t startedAt = 0;  // milliseconds since 1970-01-01 UTC
  int64_t endedAt = 0;    // 0 while the run works
  int64_t lastRowAt = 0;  // when the latest row worked on ended; 0 before the first
  int64_t rows = 0;       // rows this run works on, once the run knows them
  int64_t done = 0;
  int64_t failed = 0;
  int64_t unverified = 0;
  int64_t skipped = 0;
  std::optional<RunEnd> end;  // noted by the run when it knows why it ends; settled by finish()
  std::string why;            // the run's own words on why it ended, when the end's name is not enough

  static RunRecord begun(std::string kind, int64_t now);

  void count(RunRowOutcome outcome, int64_t now);
  // The first reason noted is the one that ended the run.
  void noteEnd(RunEnd end, std::string why = {});
  // The run has ended. Without a reason noted it finished, or it was stopped when a stop was asked
  // while rows were left.
  void finish(int64_t now, bool stopAsked);

  bool ended() const { return endedAt != 0; }
  int64_t through() const { return done + failed + unverified + skipped; }
  int64_t left() const;
  // Ended, not a test, worked on some rows, and lasted longer than kRunNoticeAfter.
  bool deservesNotice() const;
};

std::string_view runEndName(RunEnd end);
// The snapshot member `run`: {kind, test, started, ended, lastRow, rows, done, failed, unverified,
// skipped, end, why}; `ended` and `lastRow` are 0 until they happen, `end` and `why` are empty while
// the run works.
nlohmann::json toJSON(const RunRecord& run);

}  // namespace formiqa
