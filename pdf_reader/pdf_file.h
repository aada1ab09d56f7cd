#pragma once
// The objects of a PDF file held in memory: the cross-reference tables and streams (with
// their /Prev chain), object streams, and a scan for "n g obj" wherever the cross-reference
// data is missing or points to the wrong place. All work is bounded by a PdfBudget.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf_reader/pdf_objects.h"

namespace formiqa {

// Limits on the work done for one PDF; when one runs out, reading stops with what it has.
struct PdfBudget {
  // Every decode of a stream (a form drawn again is decoded again) costs the larger of its
  // encoded and decoded sizes, and at least this much: setting up the filters is work too.
  static constexpr size_t kDecodeCharge = 4u << 10;

  size_t decodedBytes = 64u << 20;  // all decoded stream data together
  size_t objectLoads = 100000;      // indirect objects parsed
  size_t steps = 8000000;           // content operators and shown glyphs

  bool spent() const { return decodedBytes == 0 || objectLoads == 0 || steps == 0; }
};

class PdfFile {
 public:
  PdfFile(std::string_view bytes, PdfBudget& budget);

  // The trailer dictionary (of the newest cross-reference section, or found by scanning).
  const PdfDict& trailer() const { return trailer_; }
  // The document catalog: the trailer's /Root, or the first object whose /Type is /Catalog.
  const PdfObject& catalog();
  // The object itself, or the object a reference names (null when it cannot be read).
  const PdfObject& resolve(const PdfObject& o);
  const PdfObject& resolve(const PdfObject* o) { return o ? resolve(*o) : null_; }
  const PdfObject& object(int num);
  // A dictionary entry, with a reference followed.
  const PdfObject& get(const PdfDict* dict, std::string_view key) { return dict ? resolve(dict->find(key)) : null_; }
  // A stream's decoded data, at most kPdfStreamCap bytes and within the budget, which pays
  // for the decode whatever comes of it.
  std::optional<std::string> decode(const PdfStream& stream);

 private:
  struct Location {
    size_t offset = 0;   // of "n g obj" in the file, when stream is 0
    int stream = 0;      // the object stream holding it, or 0
    int index = 0;       // its place in that object stream
  };

  void readCrossReferences();
  bool readSection(size_t offset, std::set<size_t>& seen);
  bool readTable(PdfReader& reader);
  bool readXrefStream(const PdfObject& stream);
  void scanObjects();
  void indexObjectStreams();
  PdfObject load(int num);
  PdfObject loadAt(int num, size_t offset);
  PdfObject loadFromStream(int num, int stream, int index);

  // An object stream's decoded data (kept for the objects' views) and its header, read once.
  struct ObjectStream {
    std::string data;
    std::vector<std::pair<int, size_t>> entries;  // object number, offset of its value in data
    std::unordered_map<int, size_t> firstEntry;    // object number -> its first place in entries
  };
  const ObjectStream& objectStream(int stream);

  std::string_view bytes_;
  PdfBudget& budget_;
  PdfDict trailer_;
  std::unordered_map<int, Location> xref_;
  std::unordered_map<int, size_t> scanned_;  // object number -> offset of its last "n g obj"
  bool scannedDone_ = false;
  bool streamsIndexed_ = false;
  std::unordered_map<int, std::unique_ptr<PdfObject>> cache_;
  std::unordered_map<int, ObjectStream> objectStreams_;
  std::set<int> loading_;
  const PdfObject null_{};
};

}  // namespace formiqa
