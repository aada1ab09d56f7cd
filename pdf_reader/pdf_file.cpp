/*
 * Finds and loads the objects of a PDF held in memory, first through the file's own index and then
 * by searching. The constructor fills xref_ from the cross-reference data. object answers from
 * cache_ or calls load, which tries xref_, then the object headers found by scanObjects, then the
 * object streams listed by indexObjectStreams. Loading one object can require others, for a
 * length, a filter or an object stream, so loading_ and the budget keep the recursion in bounds.
 */
#include "pdf_reader/pdf_file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pdf_reader/pdf_filters.h"
#include "pdf_reader/pdf_text.h"

namespace formiqa {
namespace {

constexpr int kMaxSections = 64;
constexpr int kMaxRefHops = 16;
constexpr size_t kMaxLoadNesting = 16;
// Object numbers from here up are passed over in tables, cross-reference streams and the scan.
constexpr size_t kMaxObjectNumber = 10'000'000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number written just before `end` in `bytes` (digits only), or -1.
long long numberBefore(std::string_view bytes, size_t& end) {
  // Reads backwards and moves end to the number's first digit, so a second call finds the number
  // before it. In "12 0 obj" with end at the o, the first call returns 0 and sets end to 3; the
  // next returns 12 and sets end to 0. When no digits are found, end is left alone.
  size_t at = end;
  while (at > 0 && pdfIsSpace(bytes[at - 1])) --at;
  size_t stop = at;
  while (at > 0 && isDigit(bytes[at - 1]) && stop - at < 10) --at;
  if (at == stop) return -1;
  long long v = 0;
  for (size_t i = at; i < stop; ++i) v = v * 10 + (bytes[i] - '0');
  end = at;
  return v;
}

std::vector<PdfFilter> filtersOf(PdfFile& file, const PdfDict& dict) {
  std::vector<PdfFilter> out;
  const PdfObject& filter = file.get(&dict, "Filter");
  const PdfObject& params = file.get(&dict, "DecodeParms");
  auto paramsAt = [&](size_t i) -> const PdfDict* {
    if (const PdfArray* a = params.array()) return i < a->size() ? file.resolve((*a)[i]).dict() : nullptr;
    // A lone parameter dictionary belongs to the first filter only; in an array, parameters pair
    // with filters by position.
    return i == 0 ? params.dict() : nullptr;
  };
  if (const PdfName* n = filter.name()) out.push_back({n->text, paramsAt(0)});
  if (const PdfArray* a = filter.array()) {
    for (size_t i = 0; i < a->size() && i < 8; ++i) {
      const PdfObject& f = file.resolve((*a)[i]);
      // An entry that is no name is kept as "?", since leaving it out would run the other filters
      // as if that stage did not exist.
      out.push_back({f.name() ? f.name()->text : std::string("?"), paramsAt(i)});
    }
  }
  return out;
}

}  // namespace

PdfFile::PdfFile(std::string_view bytes, PdfBudget& budget) : bytes_(bytes), budget_(budget) { readCrossReferences(); }

void PdfFile::readCrossReferences() {
  // Updates are appended to a PDF, so the last startxref belongs to the newest section.
  size_t at = bytes_.rfind("startxref");
  std::set<size_t> seen;
  if (at != std::string_view::npos) {
    PdfReader reader(bytes_, at + 9);
    const PdfObject offset = reader.read();
    if (offset.number() && *offset.number() >= 0 && *offset.number() < static_cast<double>(bytes_.size()))
      readSection(static_cast<size_t>(*offset.number()), seen);
  }
  if (trailer_.find("Root")) return;
  // No usable cross-reference data: the last trailer dictionary written, if any.
  size_t t = bytes_.rfind("trailer");
  if (t != std::string_view::npos) {
    PdfReader reader(bytes_, t + 7);
    PdfObject dict = reader.read();
    if (const PdfDict* d = dict.dict()) trailer_ = *d;
  }
}

// One cross-reference section (table or stream) and the sections before it. Entries of a
// newer section win over older ones.
bool PdfFile::readSection(size_t offset, std::set<size_t>& seen) {
  // seen ends a chain of Prev offsets that comes back to a section already read, and kMaxSections
  // bounds a long one.
  for (int n = 0; n < kMaxSections && offset < bytes_.size() && seen.insert(offset).second; ++n) {
    PdfReader reader(bytes_, offset);
    PdfObject first = reader.read();
    const PdfDict* dict = nullptr;
    PdfObject streamObject;
    if (first.keyword() && first.keyword()->word == "xref") {
      if (!readTable(reader)) return false;
      PdfObject trailer = reader.read();
      if (!trailer.dict()) return false;
      streamObject = std::move(trailer);
      dict = streamObject.dict();
      // A hybrid file's cross-reference stream holds its compressed objects.
      if (const PdfObject* xs = dict->find("XRefStm"); xs && xs->number() && pdfNumber(xs) >= 0) {
        PdfReader sr(bytes_, static_cast<size_t>(std::min(pdfNumber(xs), static_cast<double>(bytes_.size()))));
        sr.read(), sr.read(), sr.read();
        PdfObject d = sr.read();
        std::string_view raw;
        if (const PdfDict* sd = d.dict(); sd && sr.readStreamData(pdfInt(sd->find("Length")), raw))
          readXrefStream(PdfObject{PdfStream{*sd, raw}});
      }
    } else {
      // "n g obj << /Type /XRef ... >> stream"
      PdfObject gen = reader.read();
      PdfObject obj = reader.read();
      if (!first.number() || !gen.number() || !obj.keyword() || obj.keyword()->word != "obj") return false;
      PdfObject d = reader.read();
      std::string_view raw;
      const PdfDict* sd = d.dict();
      if (!sd || !sd->find("Type") || !sd->find("Type")->isName("XRef")) return false;
      if (!reader.readStreamData(pdfInt(sd->find("Length")), raw)) return false;
      streamObject = PdfObject{PdfStream{*sd, raw}};
      if (!readXrefStream(streamObject)) return false;
      dict = streamObject.dict();
    }
    // Newer sections are read first, so a dictionary already held is not replaced by an older one.
    if (trailer_.entries.empty()) trailer_ = *dict;
    const PdfObject* prev = dict->find("Prev");
    if (!prev || !prev->number() || pdfNumber(prev) < 0 || pdfNumber(prev) >= static_cast<double>(bytes_.size()))
      return true;
    offset = static_cast<size_t>(pdfNumber(prev));
  }
  return true;
}

bool PdfFile::readTable(PdfReader& reader) {
  while (true) {
    size_t mark = reader.pos();
    PdfObject start = reader.read();
    if (!start.number()) {
      reader.seek(mark);
      return true;  // "trailer" follows
    }
    PdfObject count = reader.read();
    if (!count.number()) return false;
    long long first = pdfInt(&start), n = pdfInt(&count);
    // Refuses a count the file has no room for at 18 bytes an entry: a file of 1800 bytes allows
    // 101.
    if (first < 0 || n < 0 || n > static_cast<long long>(bytes_.size() / 18 + 1)) return false;
    for (long long i = 0; i < n; ++i) {
      PdfObject offset = reader.read();
      PdfObject gen = reader.read();
      PdfObject kind = reader.read();
      if (!offset.number() || !gen.number() || !kind.keyword()) return false;
      long long num = first + i;
      double at = pdfNumber(&offset);
      bool inFile = at >= 0 && at < static_cast<double>(bytes_.size());
      // Free entries are not stored, and try_emplace keeps what a newer section has already set
      // for the number.
      if (kind.keyword()->word == "n" && num < static_cast<long long>(kMaxObjectNumber) && inFile)
        xref_.try_emplace(static_cast<int>(num), Location{static_cast<size_t>(at), 0, 0});
    }
  }
}

bool PdfFile::readXrefStream(const PdfObject& object) {
  const PdfStream& stream = *object.stream();
  const PdfArray* w = stream.dict.find("W") ? stream.dict.find("W")->array() : nullptr;
  if (!w || w->size() != 3) return false;
  int widths[3];
  // At most 8 bytes go into a field, which is what a long long holds. A value that comes out
  // negative is rejected by the range checks below.
  for (int i = 0; i < 3; ++i) widths[i] = std::clamp(pdfInt(&(*w)[i]), 0, 8);
  size_t entry = static_cast<size_t>(widths[0] + widths[1] + widths[2]);
  if (entry == 0) return false;
  std::optional<std::string> data = decode(stream);
  if (!data) return false;
  std::vector<std::pair<long long, long long>> ranges;
  if (const PdfObject* index = stream.dict.find("Index"); index && index->array()) {
    const PdfArray& a = *index->array();
    for (size_t i = 0; i + 1 < a.size(); i += 2) ranges.emplace_back(pdfInt(&a[i]), pdfInt(&a[i + 1]));
  } else {
    ranges.emplace_back(0, pdfInt(stream.dict.find("Size")));
  }
  size_t at = 0;
  auto field = [&](int width, long long otherwise) {
    // A width of 0 means the field is left out and takes its default; for the type that is 1, an
    // object at a plain offset.
    if (width == 0) return otherwise;
    long long v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>((*data)[at++]);
    return v;
  };
  for (auto [first, count] : ranges) {
    for (long long i = 0; i < count && at + entry <= data->size(); ++i) {
      // All three fields are read before the number is checked, so a skipped entry still moves on
      // to the next. With widths 1, 2, 1, the bytes 02 00 0F 03 mean type 2: object stream 15,
      // index 3.
      long long type = field(widths[0], 1), a = field(widths[1], 0), b = field(widths[2], 0);
      long long num = first + i;
      if (num < 0 || num >= static_cast<long long>(kMaxObjectNumber)) continue;
      if (type == 1 && a >= 0 && a < static_cast<long long>(bytes_.size()))
        xref_.try_emplace(static_cast<int>(num), Location{static_cast<size_t>(a), 0, 0});
      else if (type == 2 && a > 0 && a < static_cast<long long>(kMaxObjectNumber) && b >= 0 && b < (1 << 24))
        xref_.try_emplace(static_cast<int>(num), Location{0, static_cast<int>(a), static_cast<int>(b)});
    }
  }
  return true;
}

// Every "n g obj" in the file; a later definition of a number replaces an earlier one.
void PdfFile::scanObjects() {
  if (scannedDone_) return;
  scannedDone_ = true;
  for (size_t at = bytes_.find("obj"); at != std::string_view::npos; at = bytes_.find("obj", at + 3)) {
    // obj must stand as a word of its own; the test before it likewise turns away the end of
    // "endobj".
    if (at + 3 < bytes_.size() && !pdfIsSpace(bytes_[at + 3]) && !pdfIsDelimiter(bytes_[at + 3])) continue;
    size_t end = at;
    if (end == 0 || !pdfIsSpace(bytes_[end - 1])) continue;
    long long gen = numberBefore(bytes_, end);
    if (gen < 0 || end == 0 || !pdfIsSpace(bytes_[end - 1])) continue;
    long long num = numberBefore(bytes_, end);
    if (num < 0 || num >= static_cast<long long>(kMaxObjectNumber)) continue;
    if (end > 0 && !pdfIsSpace(bytes_[end - 1]) && !pdfIsDelimiter(bytes_[end - 1])) continue;
    // end is now at the first digit of the object number, where loadAt expects to start reading.
    scanned_[static_cast<int>(num)] = end;
  }
}

// Without cross-reference streams, objects inside object streams are found through the
// object streams themselves.
void PdfFile::indexObjectStreams() {
  if (streamsIndexed_) return;
  // Set before the work, because object below can lead back here through load; the inner call then
  // returns at once.
  streamsIndexed_ = true;
  scanObjects();
  std::vector<int> numbers;
  for (const auto& [num, offset] : scanned_) numbers.push_back(num);
  // In number order, the lowest-numbered stream holding an object wins, as try_emplace keeps the
  // first.
  std::sort(numbers.begin(), numbers.end());
  for (int num : numbers) {
    if (budget_.spent()) return;
    const PdfObject& o = object(num);
    const PdfStream* s = o.stream();
    if (!s || !s->dict.find("Type") || !s->dict.find("Type")->isName("ObjStm")) continue;
    std::optional<std::string> data = decode(*s);
    if (!data) continue;
    PdfReader reader(*data);
    int n = std::clamp(pdfInt(s->dict.find("N")), 0, 1 << 20);
    for (int i = 0; i < n; ++i) {
      PdfObject inner = reader.read();
      // Passes over the offset; objectStream reads it again when the object is wanted.
      reader.read();
      if (!inner.number()) break;
      int innerNum = pdfInt(&inner);
      // An object that also stands directly in the file is left to the scan's entry.
      if (innerNum > 0 && !scanned_.count(innerNum)) xref_.try_emplace(innerNum, Location{0, num, i});
    }
  }
}

const PdfObject& PdfFile::catalog() {
  const PdfObject& root = resolve(trailer_.find("Root"));
  if (root.dict()) return root;
  scanObjects();
  std::vector<int> numbers;
  for (const auto& [num, offset] : scanned_) numbers.push_back(num);
  std::sort(numbers.begin(), numbers.end());
  // Without a usable Root, the lowest-numbered dictionary of type Catalog is taken.
  for (int num : numbers) {
    if (budget_.spent()) break;
    const PdfObject& o = object(num);
    if (o.dict() && o.dict()->find("Type") && o.dict()->find("Type")->isName("Catalog")) return o;
  }
  return null_;
}

const PdfObject& PdfFile::resolve(const PdfObject& o) {
  const PdfObject* at = &o;
  for (int hops = 0; at->ref() && hops < kMaxRefHops; ++hops) at = &object(at->ref()->num);
  // Still a reference after kMaxRefHops steps means an overlong chain or a loop, such as object 5
  // holding "5 0 R"; both read as null.
  return at->ref() ? null_ : *at;
}

const PdfObject& PdfFile::object(int num) {
  if (auto it = cache_.find(num); it != cache_.end()) return *it->second;
  // An object whose reading needs itself (a /Length naming its own stream, an object
  // stream inside itself) is null to the inner reading.
  if (budget_.objectLoads == 0 || loading_.size() >= kMaxLoadNesting || !loading_.insert(num).second) return null_;
  --budget_.objectLoads;
  PdfObject loaded = load(num);
  loading_.erase(num);
  auto& slot = cache_[num];
  // Each object has its own allocation, so references handed out stay valid while cache_ grows.
  // Callers depend on this when they decode one object and thereby load others.
  slot = std::make_unique<PdfObject>(std::move(loaded));
  return *slot;
}

PdfObject PdfFile::load(int num) {
  if (auto it = xref_.find(num); it != xref_.end()) {
    // A copy, because the load can reach indexObjectStreams, which adds to xref_.
    const Location loc = it->second;
    PdfObject o = loc.stream ? loadFromStream(num, loc.stream, loc.index) : loadAt(num, loc.offset);
    // An entry that leads to nothing usable is not final; the search below gets its turn.
    if (!o.isNull()) return o;
  }
  scanObjects();
  if (auto it = scanned_.find(num); it != scanned_.end()) return loadAt(num, it->second);
  if (!streamsIndexed_) {
    indexObjectStreams();
    // Only an entry inside an object stream is of use now, since plain offsets were tried above.
    if (auto it = xref_.find(num); it != xref_.end() && it->second.stream)
      return loadFromStream(num, it->second.stream, it->second.index);
  }
  return {};
}

PdfObject PdfFile::loadAt(int num, size_t offset) {
  if (offset >= bytes_.size()) return {};
  PdfReader reader(bytes_, offset);
  PdfObject n = reader.read(), gen = reader.read(), keyword = reader.read();
  // The header must carry the number asked for, so a wrong offset yields null instead of some
  // other object, and load goes on to the scan.
  if (!n.number() || pdfInt(&n) != num || !gen.number() || !keyword.keyword() || keyword.keyword()->word != "obj")
    return {};
  PdfObject value = reader.read();
  if (PdfDict* d = std::get_if<PdfDict>(&value.value)) {
    const PdfObject* lengthEntry = d->find("Length");
    long long length = -1;
    // A length naming this same object is not followed, as it could not be known before the object
    // is read.
    if (lengthEntry && lengthEntry->number()) length = pdfInt(lengthEntry);
    else if (lengthEntry && lengthEntry->ref() && lengthEntry->ref()->num != num) length = pdfInt(&resolve(*lengthEntry));
    std::string_view raw;
    if (reader.readStreamData(length, raw)) return PdfObject{PdfStream{std::move(*d), raw}};
  }
  // A keyword where the value belongs, such as an immediate endobj, means the object has none.
  if (value.keyword()) return {};
  return value;
}

const PdfFile::ObjectStream& PdfFile::objectStream(int stream) {
  if (auto it = objectStreams_.find(stream); it != objectStreams_.end()) return it->second;
  // Not kept when the stream cannot be had yet: it may be the object being loaded.
  static const ObjectStream none;
  const PdfStream* s = object(stream).stream();
  if (!s) return none;
  ObjectStream held;
  std::optional<std::string> data = decode(*s);
  long long first = pdfInt(s->dict.find("First"));
  // When decoding fails or First is out of range, held stays empty and is still kept, so the
  // stream is not decoded again.
  if (data && first >= 0 && static_cast<size_t>(first) <= data->size()) {
    held.data = std::move(*data);
    PdfReader header(std::string_view(held.data).substr(0, static_cast<size_t>(first)));
    while (!header.atEnd()) {
      PdfObject n = header.read(), offset = header.read();
      if (!n.number() || !offset.number()) break;
      double at = pdfNumber(&offset);
      // Offsets count from First: with First 20, an offset of 35 gives place 55. A negative one
      // becomes SIZE_MAX, which loadFromStream rejects, and the entry keeps its slot so that later
      // indexes still match. The upper bound keeps the conversion to size_t in range.
      size_t place = at >= 0 ? static_cast<size_t>(first) + static_cast<size_t>(std::min(at, 1e15)) : SIZE_MAX;
      held.firstEntry.try_emplace(pdfInt(&n), held.entries.size());
      held.entries.emplace_back(pdfInt(&n), place);
    }
  }
  return objectStreams_.emplace(stream, std::move(held)).first->second;
}

// The entry at its index in the object stream, or else the stream's first entry of that number.
PdfObject PdfFile::loadFromStream(int num, int stream, int index) {
  const ObjectStream& held = objectStream(stream);
  size_t entry = static_cast<size_t>(index);
  // The number is compared as well as the index, so an index that points at another object is not
  // believed.
  if (entry >= held.entries.size() || held.entries[entry].first != num) {
    auto it = held.firstEntry.find(num);
    if (it == held.firstEntry.end()) return {};
    entry = it->second;
  }
  size_t at = held.entries[entry].second;
  if (at >= held.data.size()) return {};
  PdfReader reader(held.data, at);
  PdfObject value = reader.read();
  return value.keyword() ? PdfObject{} : value;
}

std::optional<std::string> PdfFile::decode(const PdfStream& stream) {
  size_t cap = std::min(kPdfStreamCap, budget_.decodedBytes);
  if (cap == 0) return std::nullopt;
  std::optional<std::string> data = pdfDecode(stream.raw, filtersOf(*this, stream.dict), cap);
  // Charges the larger of input and output, and at least kDecodeCharge, so that failed and empty
  // decodes use up the budget too.
  size_t cost = std::max({stream.raw.size(), data ? data->size() : 0, PdfBudget::kDecodeCharge});
  // The subtraction stops at 0, as an unsigned count would wrap round: with 100 bytes left, a cost
  // of 4000 takes 100.
  budget_.decodedBytes -= std::min(budget_.decodedBytes, cost);
  return data;
}

}  // namespace formiqa
