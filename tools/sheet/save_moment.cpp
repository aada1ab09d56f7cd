/*
 * Paces workbook writes by a steady clock against a time that the caller keeps between saves.
 */
#include "tools/sheet/save_moment.h"

namespace formiqa {

namespace {
constexpr auto kWorkbookPaceDuringRun = std::chrono::seconds(5);
}

bool workbookDue(SaveMoment moment, std::chrono::steady_clock::time_point& lastWritten) {
  auto now = std::chrono::steady_clock::now();
  // A skipped save leaves lastWritten alone; otherwise frequent saves would put the next write off
  // again and again.
  if (moment == SaveMoment::duringRun && now - lastWritten < kWorkbookPaceDuringRun) return false;
  lastWritten = now;
  return true;
}

}  // namespace formiqa
