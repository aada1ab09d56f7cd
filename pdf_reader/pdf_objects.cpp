/*
 * Reads PDF syntax from a byte view with one moving position, building objects by recursive
 * descent and carrying on through damage instead of reporting it. The first character picks the
 * kind of object, and helpers for names, strings, numbers and references each leave the position
 * just past what they took. Two further methods step over bytes that are not syntax, namely inline
 * images and stream data. Number helpers at the top give callers finite, in-range values whatever
 * an object holds.
 */
#include "pdf_reader/pdf_objects.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace formiqa {
namespace {

// Bounds the recursion of readAt, so deeply nested brackets in a file cannot use up the call
// stack.
constexpr int kMaxNesting = 32;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Characters that are not hex digits are skipped, and a lone last digit counts as the high half:
// "4A7" gives the bytes 4A and 70.
std::string hexBytes(std::string_view digits, size_t cap) {
  std::string out;
  int high = -1;
  for (char c : digits) {
    if (c == '>' || out.size() >= cap) break;
    int v = hexValue(c);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  if (high >= 0 && out.size() < cap) out += static_cast<char>(high * 16);
  return out;
}

bool pdfIsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

bool pdfIsDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

// When a key appears twice, the first entry wins.
const PdfObject* PdfDict::find(std::string_view key) const {
  for (const auto& [k, v] : entries)
    if (k == key) return &v;
  return nullptr;
}

// A stream answers with its own dictionary, so callers can look up keys without telling the two
// apart.
const PdfDict* PdfObject::dict() const {
  if (auto* d = std::get_if<PdfDict>(&value)) return d;
  if (auto* s = std::get_if<PdfStream>(&value)) return &s->dict;
  return nullptr;
}

double pdfNumber(const PdfObject* o, double otherwise) {
  return o && o->number() && std::isfinite(*o->number()) ? *o->number() : otherwise;
}

// Drops the fraction (-2.7 gives -2) and stops at the ends of the int range, because casting a
// double outside that range is undefined behaviour.
int pdfInt(const PdfObject* o) {
  double v = pdfNumber(o);
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

void PdfReader::skipSpace() {
  while (pos_ < data_.size()) {
    char c = data_[pos_];
    if (pdfIsSpace(c)) {
      ++pos_;
    } else if (c == '%') {
      while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
    } else {
      break;
    }
  }
}

bool PdfReader::atEnd() {
  skipSpace();
  return pos_ >= data_.size();
}

// Returns an empty word, without moving, when the position is at a space, a delimiter or the end;
// a loop that calls it must make its own progress then.
std::string_view PdfReader::readWord() {
  size_t start = pos_;
  while (pos_ < data_.size() && !pdfIsSpace(data_[pos_]) && !pdfIsDelimiter(data_[pos_])) ++pos_;
  return data_.substr(start, pos_ - start);
}

PdfObject PdfReader::read() { return readAt(0); }

// A null object can mean the word null, a stray delimiter or the end of the data, so callers that
// loop need atEnd to know when to stop. Unless the data is at its end, each call moves the
// position forward, which keeps the loops over dictionaries and arrays finite.
PdfObject PdfReader::readAt(int depth) {
  skipSpace();
  if (pos_ >= data_.size()) return {};
  char c = data_[pos_];
  if (c == '(') return {readLiteral()};
  if (c == '/') return {PdfName{readNameText()}};
  // Tested before the single "<", which would otherwise take a dictionary for a hex string.
  if (c == '<' && pos_ + 1 < data_.size() && data_[pos_ + 1] == '<') {
    pos_ += 2;
    PdfDict dict;
    while (!atEnd()) {
      if (data_.compare(pos_, 2, ">>") == 0) {
        pos_ += 2;
        break;
      }
      if (data_[pos_] != '/') {  // not a key: pass over it
        if (depth >= kMaxNesting) ++pos_;
        else readAt(depth + 1);
        continue;
      }
      std::string key = readNameText();
      // At the nesting limit the key is dropped and its value is left for the loop to pass over.
      if (depth >= kMaxNesting) continue;
      PdfObject value = readAt(depth + 1);
      if (value.keyword()) continue;  // a damaged entry
      dict.entries.emplace_back(std::move(key), std::move(value));
    }
    return {std::move(dict)};
  }
  if (c == '<') return {readHex()};
  if (c == '[') {
    ++pos_;
    PdfArray array;
    while (!atEnd()) {
      if (data_[pos_] == ']') {
        ++pos_;
        break;
      }
      if (depth >= kMaxNesting) {
        ++pos_;
        continue;
      }
      array.push_back(readAt(depth + 1));
    }
    return {std::move(array)};
  }
  if (isDigit(c) || c == '-' || c == '+' || c == '.') return readNumberOrRef(depth);
  if (pdfIsDelimiter(c)) {  // ) ] > { } without their opener
    ++pos_;
    return {};
  }
  std::string_view word = readWord();
  if (word == "true") return {true};
  if (word == "false") return {false};
  if (word == "null") return {};
  return {PdfKeyword{word}};
}

PdfObject PdfReader::readNumberOrRef(int depth) {
  std::string_view word = readWord();
  if (word.empty()) {  // cannot happen for these first characters, but always move on
    ++pos_;
    return {};
  }
  // from_chars accepts a leading minus but not a plus, so the plus is taken off first.
  std::string_view digits = word.front() == '+' ? word.substr(1) : word;
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole word has to be a number: "12abc" and "1.2.3" both become 0.
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) value = 0;
  // A sign or a decimal point rules out an object number, so the look-ahead is skipped for such
  // words.
  bool whole = std::all_of(word.begin(), word.end(), isDigit);
  if (!whole || depth > kMaxNesting) return {value};
  // "num gen R": look ahead without consuming unless it is one.
  size_t after = pos_;
  skipSpace();
  std::string_view gen = readWord();
  if (!gen.empty() && std::all_of(gen.begin(), gen.end(), isDigit)) {
    skipSpace();
    // The R has to stand alone, or the operator RG in "1 0 RG" would be taken for a reference. In
    // "[1 2 0 R]" the look-ahead from 1 finds 0 where R should be and goes back, so 1 stays a
    // number and 2 0 R is read next.
    if (pos_ < data_.size() && data_[pos_] == 'R' &&
        (pos_ + 1 == data_.size() || pdfIsSpace(data_[pos_ + 1]) || pdfIsDelimiter(data_[pos_ + 1]))) {
      ++pos_;
      PdfRef ref;
      ref.num = value < 1e9 ? static_cast<int>(value) : 0;
      // Nine digits fit in an int, so a longer generation is cut instead of overflowing.
      std::from_chars(gen.data(), gen.data() + std::min<size_t>(gen.size(), 9), ref.gen);
      return {ref};
    }
  }
  pos_ = after;
  return {value};
}

std::string PdfReader::readLiteral() {
  std::string out;
  // Counts open parentheses so that balanced pairs inside the string stay in its text: "(a(b)c)"
  // gives a(b)c. Escaped ones are added further down without being counted.
  int open = 1;
  ++pos_;  // "("
  while (pos_ < data_.size()) {
    char c = data_[pos_++];
    if (c == '(') {
      ++open;
    } else if (c == ')') {
      if (--open == 0) break;
    } else if (c == '\\' && pos_ < data_.size()) {
      char e = data_[pos_++];
      // Each `continue` goes on with the outer loop, while `break` leads to the octal and plain
      // cases below. A backslash before a line break adds nothing, which joins the two lines; CR
      // LF counts as one break.
      switch (e) {
        case 'n': out += '\n'; continue;
        case 'r': out += '\r'; continue;
        case 't': out += '\t'; continue;
        case 'b': out += '\b'; continue;
        case 'f': out += '\f'; continue;
        case '\r':
          if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
          continue;
        case '\n': continue;
        default:
          break;
      }
      if (e >= '0' && e <= '7') {
        int code = e - '0';
        // Takes up to two more octal digits, three in all, and keeps the low eight bits: \101
        // gives 65, and \777 gives 255.
        for (int i = 0; i < 2 && pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '7'; ++i)
          code = code * 8 + (data_[pos_++] - '0');
        out += static_cast<char>(code & 0xFF);
        continue;
      }
      out += e;
      continue;
    }
    out += c;
  }
  return out;
}

std::string PdfReader::readHex() {
  ++pos_;  // "<"
  // Without a closing ">" the string runs to the end of the data.
  size_t end = std::min(data_.find('>', pos_), data_.size());
  std::string out = hexBytes(data_.substr(pos_, end - pos_), data_.size());
  pos_ = std::min(end + 1, data_.size());  // past ">"
  return out;
}

std::string PdfReader::readNameText() {
  ++pos_;  // "/"
  std::string_view word = readWord();
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    // "A#20B" becomes "A B"; a # without two hex digits after it is kept as it stands.
    if (word[i] == '#' && i + 2 < word.size() && hexValue(word[i + 1]) >= 0 && hexValue(word[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(word[i + 1]) * 16 + hexValue(word[i + 2]));
      i += 2;
    } else {
      out += word[i];
    }
  }
  return out;
}

void PdfReader::skipInlineImage() {
  if (pos_ < data_.size() && pdfIsSpace(data_[pos_])) ++pos_;
  // The letters EI can occur by chance within image bytes, so they count as the end just when
  // white space comes before them and white space or the end of the data after. If no such place
  // is found, the rest of the data is skipped so that image bytes are not read as operators.
  for (size_t at = data_.find("EI", pos_); at != std::string_view::npos; at = data_.find("EI", at + 1)) {
    bool before = at > 0 && pdfIsSpace(data_[at - 1]);
    bool after = at + 2 == data_.size() || pdfIsSpace(data_[at + 2]);
    if (before && after) {
      pos_ = at + 2;
      return;
    }
  }
  pos_ = data_.size();
}

// Gives a view into the reader's data, not a copy. When "stream" does not come next it returns
// false and leaves `raw` untouched, though white space has been passed over.
bool PdfReader::readStreamData(long long length, std::string_view& raw) {
  skipSpace();
  if (data_.compare(pos_, 6, "stream") != 0) return false;
  size_t start = pos_ + 6;
  if (start < data_.size() && data_[start] == '\r') ++start;
  if (start < data_.size() && data_[start] == '\n') ++start;
  // Comparing with the bytes left avoids an overflow in start + length. The length is accepted if
  // "endstream" follows it, after optional white space. With length 3 before "abcdef", the check
  // lands on "d", and the search below finds all six bytes.
  if (length >= 0 && static_cast<unsigned long long>(length) <= data_.size() - start) {
    size_t end = start + static_cast<size_t>(length);
    size_t check = end;
    while (check < data_.size() && pdfIsSpace(data_[check])) ++check;
    if (data_.compare(check, 9, "endstream") == 0) {
      raw = data_.substr(start, end - start);
      pos_ = check + 9;
      return true;
    }
  }
  // No usable length: the data runs to the line break before "endstream".
  size_t end = data_.find("endstream", start);
  if (end == std::string_view::npos) end = data_.size();
  // Set before the line break is trimmed, so that reading goes on right after "endstream".
  pos_ = std::min(data_.size(), end + 9);
  if (end > start && data_[end - 1] == '\n') --end;
  if (end > start && data_[end - 1] == '\r') --end;
  raw = data_.substr(start, end - start);
  return true;
}

}  // namespace formiqa
