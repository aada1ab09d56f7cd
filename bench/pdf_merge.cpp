// formiqa-bench-merge FOLDER [COUNT]: "Merge into one PDF" on COUNT (500) EXP PDFs made by the
// practice portal's page 482 code, saved in FOLDER first: each read from the disk, added, and the
// merged PDF made. Prints one JSON line: the time, the pages and the process's peak memory.
#include "common/file_writes.h"
#include "exp_pdf.hpp"
#include "tools/download/pdf_merge.h"

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>

using namespace formiqa;
using Clock = std::chrono::steady_clock;

namespace {

IssuedExp createdExp(long serial) {
  IssuedExp issued;
  issued.number = {2859, serial, 2026};
  issued.user = "demo";
  issued.invoice = "KTR-2026-" + std::to_string(serial);
  issued.created = true;
  issued.detail = {{"contract", "LC-" + std::to_string(serial)},
                   {"fields", {{"Invoice Amount", "45250.50"}, {"Quantity", "10480"}, {"Unit", "PCS"}}}};
  return issued;
}

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: formiqa-bench-merge FOLDER [COUNT]\n";
    return 2;
  }
  std::filesystem::path folder = argv[1];
  int count = argc > 2 ? std::stoi(argv[2]) : 500;
  size_t inputBytes = 0;
  for (int i = 0; i < count; ++i) {
    std::string pdf = expPdf(createdExp(138585 + i));
    inputBytes += pdf.size();
    if (!writeFileAtomically(folder / ("EXP_" + std::to_string(i) + ".pdf"), pdf)) return 1;
  }
  double before = peakMegabytes();

  Clock::time_point start = Clock::now();
  PdfMerger merger;
  for (int i = 0; i < count; ++i) {
    auto bytes = readWholeFile(folder / ("EXP_" + std::to_string(i) + ".pdf"));
    if (!bytes || !*bytes || !merger.add(std::move(**bytes), "KTR-2026-" + std::to_string(i))) return 1;
  }
  auto merged = merger.write();
  if (!merged || !writeFileAtomically(folder / "merged.pdf", *merged)) return 1;
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

  std::cout << "{\"files\":" << merger.files() << ",\"pages\":" << merger.pages() << ",\"inputBytes\":" << inputBytes
            << ",\"outputBytes\":" << merged->size() << ",\"ms\":" << ms << ",\"peakMB\":" << peakMegabytes()
            << ",\"peakBeforeMB\":" << before << "}\n";
  return 0;
}
