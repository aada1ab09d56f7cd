// formiqa-bench-pdf [ROUNDS] [SPAWNS] [CORPUS_DIR]
// invoiceFromPDF on an EXP PDF as the practice portal's page 482 prints it, beside the poppler
// `pdftotext FILE -` process on the same file (spawn, read its text, wait), which is what a host
// without its own extractor would run per PDF. With CORPUS_DIR (tests/fixtures/pdfs), also per
// corpus file: the literal-string reading, the page reading and a `pdftotext -layout FILE -`
// process. Prints one JSON line on standard output; the pdftotext members are null when the
// program is not installed.
#include "pdf_reader/pdf_page_text.h"
#include "pdf_reader/pdf_text.h"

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

// `pdftotext [-layout] FILE -`: its standard output read to the end, then waited for. None
// when the program cannot be started (not installed).
std::optional<std::string> pdftotext(const std::string& file, bool layout = false) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) fail("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::string program = "pdftotext";
  std::string dash = "-";
  std::string path = file;
  std::string layoutFlag = "-layout";
  char* plain[] = {program.data(), path.data(), dash.data(), nullptr};
  char* laidOut[] = {program.data(), layoutFlag.data(), path.data(), dash.data(), nullptr};
  char** argv = layout ? laidOut : plain;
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

template <typename Read>
json timed(int rounds, Read read, std::string& found) {
  for (int i = 0; i < std::min(rounds, kWarmUp); ++i) found = read();
  std::vector<double> micros;
  micros.reserve(rounds);
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    found = read();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  return stats(std::move(micros));
}

// Per corpus file (listed with its invoice number in corpus.json): both readings in memory and
// a `pdftotext -layout` process on the file.
json corpusFigures(const fs::path& folder, int rounds, int spawns) {
  json list = json::parse(std::ifstream(folder / "corpus.json"));
  json out = json::array();
  for (const auto& [name, invoice] : list.items()) {
    const std::string file = (folder / name).string();
    std::ifstream in(file, std::ios::binary);
    const std::string pdf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string literal, pages;
    json literalStats = timed(rounds, [&] { return formiqa::invoiceInText(formiqa::pdfText(pdf).value_or("")); }, literal);
    json pageStats = timed(rounds, [&] { return formiqa::invoiceInText(formiqa::pdfPageText(pdf).value_or("")); }, pages);
    if (pages != invoice.get<std::string>()) fail("the page reading did not find " + invoice.get<std::string>() + " in " + name);
    json layout = nullptr;
    if (std::optional<std::string> text = pdftotext(file, true)) {
      if (text->find(invoice.get<std::string>()) == std::string::npos) fail("pdftotext -layout missed the number in " + name);
      std::vector<double> micros;
      for (int i = 0; i < spawns; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (!pdftotext(file, true)) fail("pdftotext vanished");
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      }
      layout = stats(std::move(micros));
    }
    out.push_back({{"file", name}, {"bytes", pdf.size()}, {"invoice", invoice}, {"literalFound", literal},
                   {"literal", literalStats}, {"pages", pageStats}, {"pdftotextLayout", layout}});
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
  const int spawns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
  const std::optional<fs::path> corpus = argc > 3 ? std::optional<fs::path>(argv[3]) : std::nullopt;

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
  json result{{"pdfBytes", pdf.size()}, {"invoiceFromPDF", stats(std::move(ours))}, {"pdftotext", theirs}};
  if (corpus) result["corpus"] = corpusFigures(*corpus, std::max(1, rounds / 5), spawns);
  std::cout << result.dump() << std::endl;
  return 0;
}
