// formiqa-bench-ledger FOLDER: the submissions ledger's cost per row with 100 and with 10,000 rows
// already in it. Per row: a press and its outcome appended (each on the disk before it returns),
// and, for a sheet of that many rows loaded again, reading the ledger and marking the rows.
// Prints one JSON line.
#include "tools/sheet/ledger_marks.h"
#include "tools/sheet/submissions_ledger.h"
#include "common/file_writes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

using namespace formiqa;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTimedRows = 200;

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string identityOfRow(int row) { return "lc" + std::to_string(row) + "|inv" + std::to_string(row); }

// A ledger file holding `rows` rows pressed and made, as a long history leaves it. Written as
// lines at once: only the timed appends need to reach the disk one by one.
void writeHistory(const std::filesystem::path& file, int rows) {
  std::string text;
  for (int row = 0; row < rows; ++row) {
    std::string id = "h" + std::to_string(row);
    text += nlohmann::json{{"op", "press"}, {"id", id}, {"tool", "issue"}, {"identity", identityOfRow(row)},
                           {"at", "2026-12-01 10:00:00"}, {"source", "history.xlsx"}, {"row", row + 1}}
                .dump() +
            "\n";
    text += nlohmann::json{{"op", "made"}, {"id", id}, {"result", "0002859-" + std::to_string(100000 + row) + "-2026"}}
                .dump() +
            "\n";
  }
  std::filesystem::remove(file);
  auto written = appendDurably(file, text);
  if (!written) throw std::runtime_error(written.error());
}

nlohmann::json measure(const std::filesystem::path& folder, int rows) {
  auto file = folder / ("ledger-" + std::to_string(rows) + ".jsonl");
  writeHistory(file, rows);

  auto readStart = Clock::now();
  SubmissionsLedger ledger(file);
  SheetJob sheet;
  for (int row = 0; row < rows; ++row) sheet.Rows.push_back({identityOfRow(row)});
  LedgerWords words{.tool = "issue", .made = "Created on %s — EXP No %s", .pressed = "pressed %s", .repeatOfRow = "row %d"};
  int64_t marked = markFromLedger(sheet, ledger, words, [](const std::vector<std::string>& r) { return r[0]; }, true);
  double loadUs = microseconds(Clock::now() - readStart);
  if (marked != rows) throw std::runtime_error("the ledger marked " + std::to_string(marked) + " rows");

  std::vector<double> perRow;
  for (int row = rows; row < rows + kTimedRows; ++row) {
    auto start = Clock::now();
    auto id = ledger.pressed("issue", identityOfRow(row), "bench.xlsx", row + 1);
    if (!id || !ledger.made(*id, "0002859-1-2026")) throw std::runtime_error("could not append");
    perRow.push_back(microseconds(Clock::now() - start));
  }
  return {{"rows", rows},
          {"pressAndOutcome_p50_us", median(perRow)},
          {"loadAndMark_us", loadUs},
          {"loadAndMarkPerRow_us", loadUs / rows},
          {"fileBytes", std::filesystem::file_size(file)}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: formiqa-bench-ledger FOLDER\n";
    return 2;
  }
  try {
    nlohmann::json result = {{"ledger", {measure(argv[1], 100), measure(argv[1], 10000)}}};
    std::cout << result.dump() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "formiqa-bench-ledger: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
