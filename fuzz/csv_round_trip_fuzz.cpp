// The result CSV: what writeResultCSV writes reads back, under a strict RFC 4180 reader, as the
// same cells (a CR inside a cell is left out, an LF comes back as CR LF, as Excel writes them; a
// cell Excel would run as a formula with its guard), and the guard comes off as it went on.
#include "fuzz/csv_reader.h"
#include "fuzz/fuzz_data_dir.h"
#include "tools/sheet/result_csv.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

using formiqa::fuzzing::fuzzDataDir;

std::string asRead(const std::string& cell) {
  std::string out;
  for (char c : cell) {
    if (c == '\r') continue;
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::vector<std::string> cells(FuzzedDataProvider& input, size_t most) {
  std::vector<std::string> out(input.ConsumeIntegralInRange<size_t>(0, most));
  for (std::string& cell : out) cell = input.ConsumeRandomLengthString(64);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::string> head = cells(input, 6);
  std::vector<std::vector<std::string>> rows(input.ConsumeIntegralInRange<size_t>(0, 5));
  std::map<int64_t, std::string> first, second;
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i] = cells(input, 6);
    if (input.ConsumeBool()) first[static_cast<int64_t>(i)] = input.ConsumeRandomLengthString(32);
    if (input.ConsumeBool()) second[static_cast<int64_t>(i)] = input.ConsumeRandomLengthString(32);
  }
  std::string title = input.ConsumeRandomLengthString(16);

  std::filesystem::path path = fuzzDataDir().root() / "Results" / "round_trip.csv";
  if (!formiqa::writeResultCSV(path, head, rows, first, second, title)) std::abort();
  std::ifstream in(path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  if (!text.starts_with("\xEF\xBB\xBF")) std::abort();
  std::optional<formiqa::fuzzing::Records> records = formiqa::fuzzing::readStrictCSV(text.substr(3));
  if (!records || records->size() != rows.size() + 1) std::abort();

  size_t width = head.size();
  for (const auto& row : rows) width = std::max(width, row.size());
  auto expect = [&](std::vector<std::string> record, const std::string& a, const std::string& b) {
    record.resize(width);
    record.push_back(a);
    record.push_back(b);
    for (std::string& cell : record) {
      if (formiqa::unguardedCell(formiqa::guardedCell(cell)) != cell) std::abort();
      cell = asRead(formiqa::guardedCell(cell));
    }
    return record;
  };
  if ((*records)[0] != expect(head, title, "Status")) std::abort();
  for (size_t i = 0; i < rows.size(); ++i) {
    auto key = static_cast<int64_t>(i);
    if ((*records)[i + 1] != expect(rows[i], first.contains(key) ? first[key] : "", second.contains(key) ? second[key] : ""))
      std::abort();
  }
  return 0;
}
