#pragma once
// PDF objects (numbers, strings, names, arrays, dictionaries, references, streams) and the
// reader of their written form. The reader never fails: what it cannot read is null, and
// every call consumes at least one byte, so a reading loop always ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace formiqa {

struct PdfObject;

struct PdfName {
  std::string text;
};

// A keyword that is not true, false or null: an operator of a content stream, or "R", "obj"...
struct PdfKeyword {
  std::string_view word;
};

struct PdfRef {
  int num = 0;
  int gen = 0;
};

using PdfArray = std::vector<PdfObject>;

struct PdfDict {
  // Defined below, once PdfObject is complete: the entries' pair type needs it.
  PdfDict();
  PdfDict(const PdfDict&);
  PdfDict(PdfDict&&) noexcept;
  PdfDict& operator=(const PdfDict&);
  PdfDict& operator=(PdfDict&&) noexcept;
  ~PdfDict();

  std::vector<std::pair<std::string, PdfObject>> entries;
  // The value under `key`, or nullptr.
  const PdfObject* find(std::string_view key) const;
};

// A stream's dictionary and its raw (still encoded) data, a view into the file's bytes.
struct PdfStream {
  PdfDict dict;
  std::string_view raw;
};

struct PdfObject {
  std::variant<std::monostate, bool, double, std::string, PdfName, PdfArray, PdfDict, PdfRef, PdfStream, PdfKeyword>
      value;

  bool isNull() const { return std::holds_alternative<std::monostate>(value); }
  const double* number() const { return std::get_if<double>(&value); }
  const std::string* string() const { return std::get_if<std::string>(&value); }
  const PdfName* name() const { return std::get_if<PdfName>(&value); }
  const PdfArray* array() const { return std::get_if<PdfArray>(&value); }
  const PdfRef* ref() const { return std::get_if<PdfRef>(&value); }
  const PdfStream* stream() const { return std::get_if<PdfStream>(&value); }
  const PdfKeyword* keyword() const { return std::get_if<PdfKeyword>(&value); }
  // The dictionary of a dictionary or of a stream.
  const PdfDict* dict() const;
  bool isName(std::string_view n) const { return name() && name()->text == n; }
};

inline PdfDict::PdfDict() = default;
inline PdfDict::PdfDict(const PdfDict&) = default;
inline PdfDict::PdfDict(PdfDict&&) noexcept = default;
inline PdfDict& PdfDict::operator=(const PdfDict&) = default;
inline PdfDict& PdfDict::operator=(PdfDict&&) noexcept = default;
inline PdfDict::~PdfDict() = default;

// A number as an int: 0 for anything else, clamped to the int range.
int pdfInt(const PdfObject* o);
double pdfNumber(const PdfObject* o, double otherwise = 0);

// The bytes written as hex digits in `digits`, up to a '>' and at most `cap` of them: other bytes
// (spaces, line breaks, damage) are passed over, and an odd last digit counts as if a 0 followed.
// Hex strings and the ASCIIHex filter are written this way.
std::string hexBytes(std::string_view digits, size_t cap);

// Reads objects from `data` starting at `pos`.
class PdfReader {
 public:
  explicit PdfReader(std::string_view data, size_t pos = 0) : data_(data), pos_(pos) {}

  // The next object; "n g R" is a reference; a keyword comes back as PdfKeyword. At the end
  // of the data: null, with atEnd() true. A stray ")", "]", ">>" or "}" is passed over as null.
  PdfObject read();
  bool atEnd();
  size_t pos() const { return pos_; }
  void seek(size_t pos) { pos_ = std::min(pos, data_.size()); }
  // After the keyword "ID" of an inline image: passes over its data up to and including "EI".
  void skipInlineImage();
  // After "<< ... >>" of an indirect object: the stream data that follows "stream", if any.
  // `length` is the /Length value when it is known (-1 otherwise).
  bool readStreamData(long long length, std::string_view& raw);

 private:
  PdfObject readAt(int depth);
  void skipSpace();
  PdfObject readNumberOrRef(int depth);
  std::string readLiteral();
  std::string readHex();
  std::string readNameText();
  std::string_view readWord();

  std::string_view data_;
  size_t pos_;
};

bool pdfIsSpace(char c);
bool pdfIsDelimiter(char c);

}  // namespace formiqa
