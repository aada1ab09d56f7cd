#include "pdf_reader/pdf_text.h"

#include "pdf_reader/pdf_filters.h"
#include "pdf_reader/pdf_page_text.h"

#include <re2/re2.h>

#include <algorithm>
#include <exception>
#include <optional>

namespace formiqa {
namespace {

// A PDF is bytes, not UTF-8: with Latin-1 every byte is one character to the patterns.
RE2::Options byteOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

struct Patterns {
  RE2 stream{R"re((?s)stream\r?\n(.*?)\r?\nendstream)re", byteOptions()};
  RE2 token{R"re(\((?:\\.|[^\\)])*\)|\[(?:[^\]]*)\]\s*TJ|T\*|Td|TD|Tm|ET)re", byteOptions()};
  RE2 literal{R"re(\((?:\\.|[^\\)])*\))re", byteOptions()};
  RE2 invoice{R"re((?i)invoice\s*(?:no|number|#)\.?\s*[:\-]?\s*([A-Za-z0-9][A-Za-z0-9/\-_.]{2,40}))re",
              byteOptions()};
  RE2 space{R"re(\s+)re", byteOptions()};

  bool ok() const { return stream.ok() && token.ok() && literal.ok() && invoice.ok() && space.ok(); }
};

const Patterns& patterns() {
  static const Patterns p;
  return p;
}

// The leftmost match of `re` in text[pos:], as a view into `text`.
bool findFrom(const RE2& re, std::string_view text, size_t pos, std::string_view& match) {
  re2::StringPiece m;
  if (pos > text.size() || !re.Match(text, pos, text.size(), RE2::UNANCHORED, &m, 1)) return false;
  match = std::string_view(m.data(), m.size());
  return true;
}

size_t offsetIn(std::string_view text, std::string_view part) { return static_cast<size_t>(part.data() - text.data()); }

// A stream's data: inflated when it is a zlib stream, at most `cap` bytes of it. Damaged
// data keeps what came out before the damage; data that gives nothing at all (no zlib
// header, or an error before the first byte) is used as it stands.
std::string streamData(std::string_view raw, size_t cap) {
  std::optional<std::string> inflated = pdfInflate(raw, cap);
  return inflated ? std::move(*inflated) : std::string(raw.substr(0, cap));
}

// The token search is leftmost-first, so a "(" or "[" whose token never closes keeps
// each later search scanning on to where it fails: quadratic on damaged data. In a
// copy used only to find token bounds, such openers become 'x' (no white space, no
// token start, nothing that ends a string or an array), which changes no other match.
std::string_view withoutDeadOpeners(std::string_view data, std::string& copy) {
  const Patterns& p = patterns();
  auto neutralize = [&](size_t at) {
    if (copy.empty()) copy.assign(data);
    copy[at] = 'x';
  };
  // A "(" inside a found literal string closes with it (the string's own scan passes it
  // in the same state a scan from there starts in); every other "(" never closes.
  std::string_view m;
  for (size_t pos = 0;;) {
    bool found = findFrom(p.literal, data, pos, m);
    size_t stop = found ? offsetIn(data, m) : data.size();
    for (size_t j = data.find('(', pos); j < stop; j = data.find('(', j + 1)) neutralize(j);
    if (!found) break;
    pos = offsetIn(data, m) + m.size();
  }
  // Every "[" before the same "]" reaches that "]" and shares the fate of the first.
  for (size_t j = data.find('['); j != std::string_view::npos;) {
    re2::StringPiece t;
    size_t end;
    if (p.token.Match(data, j, data.size(), RE2::ANCHOR_START, &t, 1)) {
      end = j + t.size();
    } else {
      end = std::min(data.find(']', j), data.size());
      for (size_t k = j; k < end; k = data.find('[', k + 1)) neutralize(k);
    }
    j = data.find('[', end);
  }
  return copy.empty() ? data : std::string_view(copy);
}

// Whether the string that ends at `end` is shown by ' or ", which move to the next line first.
bool showsOnNextLine(std::string_view data, size_t end) {
  size_t op = data.find_first_not_of(" \t\r\n\f", end);
  return op != std::string_view::npos && (data[op] == '\'' || data[op] == '"');
}

// Appends the text shown in one stream's data.
void appendStreamText(std::string_view data, std::string& out) {
  const Patterns& p = patterns();
  std::string copy;
  std::string_view search = withoutDeadOpeners(data, copy);
  std::string_view m;
  for (size_t pos = 0; findFrom(p.token, search, pos, m);) {
    size_t at = offsetIn(search, m);
    std::string_view tok = data.substr(at, m.size());
    pos = at + m.size();
    if (tok.front() == '(') {
      if (showsOnNextLine(search, pos)) out += ' ';
      out += pdfUnescape(tok);
    } else if (tok.front() == '[') {
      std::string_view s;
      for (size_t i = 0; findFrom(p.literal, tok, i, s); i = offsetIn(tok, s) + s.size()) out += pdfUnescape(s);
    } else {
      out += ' ';  // T*, Td, TD, Tm, ET
    }
  }
}

}  // namespace

std::string pdfUnescape(std::string_view token) {
  if (token.size() < 2) return {};
  std::string_view body = token.substr(1, token.size() - 2);
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '\\' && i + 1 < body.size()) {
      switch (body[i + 1]) {
        case '(':
        case ')':
        case '\\':
          out += body[++i];
          continue;
        case 'n':
        case 'r':
        case 't':
          out += ' ';
          ++i;
          continue;
        default:
          break;  // octal codes, \b, \f, line breaks: kept as written
      }
    }
    out += c;
  }
  return out;
}

std::expected<std::string, std::string> pdfText(std::string_view pdf) noexcept {
  try {
    const Patterns& p = patterns();
    if (!p.ok()) return std::unexpected("PDF text patterns are invalid");
    std::string out;
    size_t left = kPdfTextTotalCap;
    re2::StringPiece m[2];
    for (size_t pos = 0; left > 0 && pos <= pdf.size() && p.stream.Match(pdf, pos, pdf.size(), RE2::UNANCHORED, m, 2);) {
      pos = offsetIn(pdf, m[0]) + m[0].size();
      std::string data = streamData(std::string_view(m[1].data(), m[1].size()), std::min(kPdfStreamCap, left));
      left -= data.size();
      // Images, fonts and other non-text streams show nothing.
      if (data.find("Tj") == std::string::npos && data.find("TJ") == std::string::npos) continue;
      appendStreamText(data, out);
      out += ' ';
    }
    return out;
  } catch (const std::exception& e) {
    return std::unexpected(std::string("PDF text: ") + e.what());
  } catch (...) {
    return std::unexpected("PDF text: unknown error");
  }
}

std::string invoiceInText(std::string text) {
  const Patterns& p = patterns();
  RE2::GlobalReplace(&text, p.space, " ");
  std::string value;
  if (!RE2::PartialMatch(text, p.invoice, &value)) return {};
  size_t first = value.find_first_not_of(".-_/");
  if (first == std::string::npos) return {};
  value = value.substr(first, value.find_last_not_of(".-_/") - first + 1);
  std::string lower = value;
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  if (lower == "date" || lower == "amount") return {};
  return value;
}

std::string invoiceFromPDF(std::string_view pdf) noexcept {
  try {
    if (auto text = pdfText(pdf)) {
      std::string found = invoiceInText(std::move(*text));
      if (!found.empty()) return found;
    }
    auto pages = pdfPageText(pdf);
    return pages ? invoiceInText(std::move(*pages)) : std::string();
  } catch (...) {
    return {};
  }
}

}  // namespace formiqa
