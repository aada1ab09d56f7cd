// Whether a save writes the result workbook: always when settled, during a run only once the last
// write is a few seconds old.
#include "tools/sheet/save_moment.h"

#include <gtest/gtest.h>

namespace formiqa {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(WorkbookDue, DuringARunOnlyEveryFewSecondsAndAlwaysWhenSettled) {
  struct Case {
    const char* name;
    SaveMoment moment;
    Clock::duration sinceLastWrite;
    bool due;
  } cases[] = {
      {"first save of a run", SaveMoment::duringRun, 1h, true},
      {"a row right after a write", SaveMoment::duringRun, 1s, false},
      {"a row once the write is old", SaveMoment::duringRun, 6s, true},
      {"the run's last save right after a write", SaveMoment::settled, 0s, true},
      {"a command", SaveMoment::settled, 1s, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clock::time_point before = Clock::now() - c.sinceLastWrite;
    Clock::time_point lastWritten = before;
    EXPECT_EQ(workbookDue(c.moment, lastWritten), c.due);
    EXPECT_EQ(lastWritten != before, c.due) << "a write is remembered, a skipped one is not";
  }
}

}  // namespace
}  // namespace formiqa
