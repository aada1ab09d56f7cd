#pragma once
// When a sheet tool's job is saved, and so whether its result workbook is written with it. The job
// file and the result CSV are written at every save; rewriting the workbook of a large job takes
// seconds, so during a run it is written at most every few seconds, and at every other save.
#include <chrono>

namespace formiqa {

enum class SaveMoment {
  settled,    // a command, or the last save of a run
  duringRun,  // a row of a run went on or ended
};

// Whether this save writes the workbook; when it does, `lastWritten` becomes now.
bool workbookDue(SaveMoment moment, std::chrono::steady_clock::time_point& lastWritten);

}  // namespace formiqa
