// formiqa-bench-pdf [ROUNDS] [SPAWNS]
// invoiceFromPDF on an EXP PDF as the practice portal's page 482 prints it, beside the poppler
// `pdftotext FILE -` process on the same file (spawn, read its text, wait), which is what a host
// without its own extractor would run per PDF. Prints one JSON line on standard output; the
// pdftotext member is null when the program is not installed.
#include "tools/download/pdf_text.h"

#include "exp_pdf.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kInvoice = "KTR-2026-1048";
constexpr int kWarmUp = 200;
constexpr int kSpawnWarmUp = 3;

// An EXP created on page 419 from a full spreadsheet row, so every line of the form is printed.
IssuedExp createdExp() {
  IssuedExp exp;
  exp.number = {2859, 138585, 2026};
  exp.user = "demo";
  exp.invoice = kInvoice;
  exp.created = true;
  exp.detail = {
      {"contract", "LC-1048"},
      {"items", {{"P419_EXPORTER", "Dhaka Knit Composite Ltd"}}},
      {"fields",
       {{"EXP Importer Desc", "Nordwind Textil GmbH, \"Hamburg\""},
        {"Commodity Code", "62034200"},
        {"Incoterm Used", "FOB"},
        {"Country Code", "DE"},
        {"Unit", "PCS"},
        {"Quantity", "10480"},
        {"Invoice No", kInvoice},
        {"Invoice Date", "04/11/2026"},
        {"Invoice Amount", "48210.50"},
        {"CMT Amount", "12"},
        {"Frieght", "3"},
        {"Insurance", "1"},
        {"Other Charges", "0"},
        {"Name of Carrier/Vessel", "MV Sea Pearl"},
        {"Destination Port", "Hamburg"},
        {"Transport Doc Type", "BL"},
        {"Transport Doc No", "BL-1048"},
        {"Transport Doc Date", "14/11/2026"},
        {"Port of Shipment", "301"},
        {"Sector", "01"},
        {"Signatory", "S01"},
        {"Remarks", ""}}}};
  return exp;
}

json stats(std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) {
    size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(micros.size())));
    return micros[std::clamp<size_t>(rank, 1, micros.size()) - 1];
  };
  auto round1 = [](double v) { return std::round(v * 10) / 10; };
  return {{"p50_us", round1(at(0.5))}, {"p90_us", round1(at(0.9))}, {"min_us", round1(micros.front())},
          {"max_us", round1(micros.back())}, {"runs", micros.size()}};
}

[[noreturn]] void fail(const std::string& why) {
  std::cerr << "formiqa-bench-pdf: " << why << "\n";
  std::exit(1);
}

// `pdftotext FILE -`: its standard output read to the end, then waited for. None when the
// program cannot be started (not installed).
std::optional<std::string> pdftotext(const std::string& file) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) fail("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::string program = "pdftotext";
  std::string dash = "-";
  std::string path = file;
  char* argv[] = {program.data(), path.data(), dash.data(), nullptr};
  pid_t pid;
  int spawned = posix_spawnp(&pid, "pdftotext", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  std::string text;
  char buffer[16384];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // posix_spawnp reports a missing program through the child's exit code 127.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("pdftotext failed on " + file);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
  const int spawns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;

  const std::string pdf = expPdf(createdExp());
  std::string folder = (fs::temp_directory_path() / "formiqa-bench-pdf-XXXXXX").string();
  if (!::mkdtemp(folder.data())) fail("no temporary folder");
  const std::string file = (fs::path(folder) / "EXP_138585_2026.pdf").string();
  std::ofstream(file, std::ios::binary) << pdf;

  // Both readers must find what the download needs, or the timing means nothing.
  if (formiqa::invoiceFromPDF(pdf) != kInvoice) fail("invoiceFromPDF did not find " + std::string(kInvoice));
  std::string found;
  for (int i = 0; i < kWarmUp; ++i) found = formiqa::invoiceFromPDF(pdf);
  std::vector<double> ours;
  ours.reserve(rounds);
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    found = formiqa::invoiceFromPDF(pdf);
    ours.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  if (found != kInvoice) fail("invoiceFromPDF changed its answer");

  json theirs = nullptr;
  if (std::optional<std::string> text = pdftotext(file)) {
    if (text->find(kInvoice) == std::string::npos) fail("pdftotext did not print " + std::string(kInvoice));
    for (int i = 1; i < kSpawnWarmUp; ++i) pdftotext(file);
    std::vector<double> micros;
    for (int i = 0; i < spawns; ++i) {
      auto start = std::chrono::steady_clock::now();
      if (!pdftotext(file)) fail("pdftotext vanished");
      micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    theirs = stats(std::move(micros));
  }

  std::error_code ignored;
  fs::remove_all(folder, ignored);
  std::cout << json{{"pdfBytes", pdf.size()}, {"invoiceFromPDF", stats(std::move(ours))}, {"pdftotext", theirs}}.dump()
            << std::endl;
  return 0;
}
