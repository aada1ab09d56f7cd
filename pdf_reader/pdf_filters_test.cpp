/*
 * Checks the Flate path of the decoder from end to end: small byte rows are compressed with zlib,
 * wrapped in a one-filter list with predictor parameters, and decoded again. One test compares
 * restored rows for each predictor type, and the other expects no value when the parameters
 * describe rows longer than the data.
 */
#include "pdf_reader/pdf_filters.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace formiqa {
namespace {

// Compresses into a buffer of zlib's worst-case size; compress2 then writes the real length to
// `size`, and the tail is cut off.
std::string deflated(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
  out.resize(size);
  return out;
}

std::string bytes(std::vector<int> values) { return std::string(values.begin(), values.end()); }

// The numbers go in as doubles, the type in which the decoder reads a PDF number.
PdfDict predictor(int predictor, int columns, int colors = 1, int bits = 8) {
  PdfDict d;
  d.entries.emplace_back("Predictor", PdfObject{static_cast<double>(predictor)});
  d.entries.emplace_back("Columns", PdfObject{static_cast<double>(columns)});
  d.entries.emplace_back("Colors", PdfObject{static_cast<double>(colors)});
  d.entries.emplace_back("BitsPerComponent", PdfObject{static_cast<double>(bits)});
  return d;
}

std::optional<std::string> flateDecode(const std::string& data, const PdfDict& params) {
  return pdfDecode(deflated(data), {PdfFilter{"FlateDecode", &params}}, 1u << 20);
}

TEST(PdfDecode, UndoesEachPngRowTypeAndTheTiffPredictor) {
  // rows 10 20 30 and 15 25 40; the first row as it stands, the second by each row type
  const std::string first = bytes({0, 10, 20, 30});
  // Each second row encodes 15 25 40 below 10 20 30. For Average, the last byte is 40 - (25 + 30)
  // / 2 = 40 - 27 = 13, with the division rounding down.
  struct Case {
    const char* name;
    std::string second;
  } cases[] = {
      {"None", bytes({0, 15, 25, 40})},   {"Sub", bytes({1, 15, 10, 15})},    {"Up", bytes({2, 5, 5, 10})},
      {"Average", bytes({3, 10, 8, 13})}, {"Paeth", bytes({4, 5, 5, 10})},
  };
  // The same value, 12, serves all five cases because the type byte at the start of each row
  // decides how it is undone.
  const PdfDict png = predictor(12, 3);
  for (const Case& c : cases) {
    EXPECT_EQ(flateDecode(first + c.second, png), bytes({10, 20, 30, 15, 25, 40})) << c.name;
    // a row cut short at the end is dropped
    EXPECT_EQ(flateDecode(first + c.second + bytes({2, 1}), png), bytes({10, 20, 30, 15, 25, 40})) << c.name;
  }
  // TIFF rows have no type byte, and the sums start again at each row: 10, 10 + 10, 20 + 10, then
  // 5, 5 + 5, 10 + 5.
  EXPECT_EQ(flateDecode(bytes({10, 10, 10, 5, 5, 5}), predictor(2, 3)), bytes({10, 20, 30, 5, 10, 15}));
}

TEST(PdfDecode, RefusesPngRowsLongerThanTheData) {
  struct Case {
    const char* name;
    std::string data;
    PdfDict params;
  } cases[] = {
      // 64 MiB rows from the parameters, one byte of data
      {"largest row the parameters allow", std::string(1, '\0'), predictor(12, 1 << 20, 32, 16)},
      {"columns beyond the clamp", std::string(1, '\0'), predictor(15, 2000000000, 4, 8)},
      {"data one byte short of a row", bytes({0, 10, 20}), predictor(12, 3)},
  };
  for (const Case& c : cases) {
    // Shows how little input stands against the row size that the parameters ask for.
    ASSERT_LE(deflated(c.data).size(), 11u) << c.name;
    EXPECT_EQ(flateDecode(c.data, c.params), std::nullopt) << c.name;
  }
}

}  // namespace
}  // namespace formiqa
