// formiqa-bench-workbook FOLDER: the result workbook of a 10,000-row EXP Issue job, as a run writes
// it after each row, beside the result CSV of the same job. Prints one JSON line: the median time of
// each and the process's peak resident memory before and after the workbooks.
#include "tools/sheet/job_workbook.h"
#include "tools/sheet/result_csv.h"
#include "tools/sheet/result_workbook.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace formiqa;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRows = 10000;
// Five runs let the median set aside up to two slow ones, such as a first run with cold caches.
constexpr int kRuns = 5;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// VmHWM of this process in bytes.
int64_t peakBytes() {
  // VmHWM is the kernel's high-water mark of resident memory, given in kB. substr(6) drops the
  // label, and stoll skips the blanks and stops at the unit, so a line with 2048 kB gives 2097152.
  // Without such a line the result is 0.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;
  return 0;
}

// Rows as a clerk's EXP Issue sheet holds them: 25 cells of texts, numbers and dates.
SheetJob issueJob() {
  SheetJob job;
  job.Src = "bench.xlsx";
  job.Head = std::vector<std::string>{"Sl", "Buyer", "Master LC/Contract No", "EXP Importer Desc", "Commodity Code",
                                      "Incoterm", "Country", "Unit", "Quantity", "Invoice No", "Invoice Date",
                                      "Invoice Amount", "CMT", "Frieght", "Insurance", "Other Charges", "Carrier",
                                      "Destination Port", "Transport Doc Type", "Transport Doc No",
                                      "Transport Doc Date", "Port of Shipment", "Sector", "Signatory", "Remarks"};
  // Res, St and Msg are keyed by the zero-based r, while the cell texts count from 1: r = 0 is the
  // row of KTR-2026-1.
  for (int r = 0; r < kRows; ++r) {
    std::string n = std::to_string(r + 1);
    job.Rows.push_back({n, "Buyer " + n, "LC-" + n, "Importer " + n + ", Hamburg", "62034200", "FOB", "DE", "PCS",
                        std::to_string(100 * (r % 50 + 1)), "KTR-2026-" + n, "05/11/2026", std::to_string(1000 + r) + ".50",
                        "12", "3", "1", "0", "MV Sea " + n, "Hamburg", "BL", "BL-" + n, "15/11/2026", "301", "01", "S01",
                        r % 2 ? "" : "+880-1711-" + n});
    job.Res[r] = "0002859-" + std::to_string(100000 + r) + "-2026";
    // Rows 0, 20, 40 and so on fail, 500 of the 10,000; Res holds a number for those too.
    job.St[r] = r % 20 ? RowState::done : RowState::failed;
    job.Msg[r] = r % 20 ? "" : "refused by the portal";
  }
  return job;
}

// Sorts its own copy. Five values give index 2, the third smallest; an even count would give the
// upper of the two middle ones, and an empty list must not be passed.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: formiqa-bench-workbook FOLDER\n";
    return 2;
  }
  std::filesystem::path folder = argv[1];
  SheetJob job = issueJob();
  RowTexts statuses;
  // Made before any clock starts, so both writers get the same texts and neither time includes
  // this step.
  for (const auto& [row, status] : job.St) statuses[row] = status == RowState::done ? "Done" : "Failed: " + job.Msg[row];
  // The column numbers fit Head counted from 0: 2 and 9 are the contract and invoice numbers, 10
  // and 20 the two dates. A change to the order of Head must be carried over here.
  JobWorkbook parts{.first = job.Res, .second = statuses, .firstTitle = "EXP No", .textColumns = {2, 9},
                    .dateColumns = {10, 20}, .doneLabel = "Created", .written = "2026-12-18 09:00:00"};
  int64_t peakBefore = peakBytes();

  std::vector<double> workbook, csv;
  for (int run = 0; run < kRuns; ++run) {
    // The measured time covers building the table as well as writing the file.
    auto start = Clock::now();
    auto written = writeWorkbook(folder / "bench_with_EXP_No.xlsx", jobWorkbookTable(job, parts));
    workbook.push_back(milliseconds(Clock::now() - start));
    if (!written) {
      std::cerr << written.error() << "\n";
      return 1;
    }
  }
  // Read before the CSV runs, because the mark never falls and a later reading could include their
  // memory.
  int64_t peakAfter = peakBytes();
  for (int run = 0; run < kRuns; ++run) {
    auto start = Clock::now();
    auto written = writeResultCSV(folder / "bench_with_EXP_No.csv", *job.Head, job.Rows, job.Res, statuses, "EXP No");
    csv.push_back(milliseconds(Clock::now() - start));
    if (!written) return 1;
  }
  std::cout << nlohmann::json{{"rows", kRows},
                              {"columns", job.Head->size() + 2},
                              {"workbook_p50_ms", median(workbook)},
                              {"csv_p50_ms", median(csv)},
                              {"workbook_bytes", std::filesystem::file_size(folder / "bench_with_EXP_No.xlsx")},
                              {"peak_before_bytes", peakBefore},
                              {"peak_after_bytes", peakAfter}}
                   .dump()
            << "\n";
  return 0;
}
