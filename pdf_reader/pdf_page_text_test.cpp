/*
 * Checks the page reading and the invoice lookup on two kinds of input: PDF files on disk, and
 * PDFs that the helpers put together in memory. pdfOf numbers the objects and writes the table of
 * their offsets, onePage builds a single page on top of it, and pagesInOneObjectStream and
 * deflateBomb write the forms those two cannot. Most tests turn the result into text with pageText
 * and compare either the exact lines or the number invoiceInText finds. The later tests give the
 * reader damaged, circular or oversized input and check that it still returns text and stays
 * within PdfBudget.
 */
#include "pdf_reader/pdf_page_text.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "pdf_reader/pdf_file.h"
#include "pdf_reader/pdf_text.h"

namespace formiqa {
namespace {

namespace fs = std::filesystem;

// Found from this source file's own path, two directories up, so the tests need the source tree at
// the place it was compiled from.
const fs::path kCorpus = fs::path(__FILE__).parent_path().parent_path() / "tests/fixtures/pdfs";

// Binary mode keeps the bytes, and so the offsets inside a PDF, unchanged. A file that cannot be
// opened gives an empty string, which the corpus test checks for.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  return data.str();
}

// corpus.json: file name -> the invoice number its page shows.
std::map<std::string, std::string> corpus() {
  std::map<std::string, std::string> files = nlohmann::json::parse(readFile(kCorpus / "corpus.json"));
  return files;
}

// compressBound gives room for the worst case; compress2 then sets `size` to the bytes really
// written, and the string is cut to that.
std::string deflated(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
  out.resize(size);
  return out;
}

// /Length counts `data` alone: the line break before "endstream" is not part of it.
std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A PDF of the given objects (numbered from 1, object 1 the catalog) with a correct
// cross-reference table; `offsetShift` moves every offset it lists.
std::string pdfOf(const std::vector<std::string>& objects, long offsetShift = 0) {
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it is the position of the object's number. The
    // header above is 15 bytes long, so object 1 is listed at 15, or at 22 with an `offsetShift`
    // of 7.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  // The table's own position is never shifted: with an `offsetShift` the reader still finds the
  // table, and only the entries in it are wrong.
  size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t at : offsets) {
    // An entry is 20 bytes: ten digits, a space, five digits, a space, "n", a space and a line
    // break. A negative offset keeps that width, since the sign counts as one of the ten places:
    // 15 - 100000 is written as -000099985.
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010ld 00000 n \n", static_cast<long>(at) + offsetShift);
    pdf += entry;
  }
  return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
}

// One page showing `content` with the font /F1 (object 4) and any further objects from 5 on.
std::string onePage(const std::string& content, const std::string& font, std::vector<std::string> more = {}) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> "
      "/XObject << /X1 5 0 R >> >> /Contents " + std::to_string(5 + more.size()) + " 0 R >>",
      font};
  // The order fixes the numbers: the font is 4, `more` starts at 5 and the content comes last, at
  // 5 + more.size(). With one extra object the content is object 6 and /X1 is object 5. With none,
  // /X1 names the content stream itself, which matters only if the content draws it.
  objects.insert(objects.end(), more.begin(), more.end());
  objects.push_back(stream("/Filter /FlateDecode", deflated(content)));
  return pdfOf(objects);
}

const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// A composite font whose two-byte codes are mapped by `cmap`.
std::string identityFont(const std::string& cmapObject) {
  // No /W array is given, so each glyph has the default width /DW, 600 thousandths of the font
  // size.
  return "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /ToUnicode " + cmapObject +
         " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /DW 600 >>] >>";
}

std::string pageText(const std::string& pdf) {
  auto text = pdfPageText(pdf);
  // An EXPECT, because an ASSERT cannot be used in a function that returns a value. The "<error>"
  // returned after it makes the caller's comparison fail too.
  EXPECT_TRUE(text.has_value()) << text.error();
  return text.value_or("<error>");
}

TEST(PdfPageText, FindsTheInvoiceNumberInEveryProducersPdf) {
  auto files = corpus();
  // Without this, an empty corpus.json would let the loop below pass without checking a file.
  ASSERT_GE(files.size(), 7u);
  for (const auto& [name, invoice] : files) {
    std::string pdf = readFile(kCorpus / name);
    ASSERT_FALSE(pdf.empty()) << name;
    std::string text = pageText(pdf);
    EXPECT_EQ(invoiceInText(text), invoice) << name << ":\n" << text;
    // The label lines stand on lines of their own, in the page's order.
    size_t date = text.find("Invoice Date: 04/11/2026\n");
    size_t number = text.find("Invoice No: " + invoice + "\n");
    EXPECT_NE(date, std::string::npos) << name << ":\n" << text;
    EXPECT_NE(number, std::string::npos) << name << ":\n" << text;
    EXPECT_LT(date, number) << name;
  }
}

TEST(InvoiceFromPdf, KeepsWhatTheLiteralStringsGiveAndOtherwiseReadsThePages) {
  for (const auto& [name, invoice] : corpus()) {
    std::string pdf = readFile(kCorpus / name);
    // An error from the literal reading counts as no number found, so such a file goes to the
    // branch that expects the page's number.
    std::string literal = invoiceInText(pdfText(pdf).value_or(""));
    if (literal.empty()) {
      EXPECT_EQ(invoiceFromPDF(pdf), invoice) << name;
    } else {
      EXPECT_EQ(invoiceFromPDF(pdf), literal) << name;
    }
  }
  // Ghostscript moves to the next line with "'": the literal reading takes it as a line end.
  std::string gs = readFile(kCorpus / "ghostscript.pdf");
  EXPECT_EQ(invoiceFromPDF(gs), "KTR20263501");
  EXPECT_EQ(invoiceInText(pageText(gs)), "KTR20263501");
  // The literal strings' number wins over a different one the page text would give.
  std::string both = onePage("BT /F1 12 Tf <496E766F696365204E6F3A20504147452D32> Tj ET", kHelvetica);
  // The string is hexadecimal, so the literal reading finds nothing and PAGE-2 comes from the page
  // text. This has to hold first, or the next check would not show which of two numbers wins.
  ASSERT_EQ(invoiceFromPDF(both), "PAGE-2");
  // Put in after the cross-reference table, so the listed offsets stay right. No object refers to
  // this stream, so the page walk does not reach it and only the literal reading sees LIT-1.
  both.insert(both.find("%%EOF"), "%\nstream\n(Invoice No: LIT-1) Tj\nendstream\n");
  EXPECT_EQ(invoiceFromPDF(both), "LIT-1");
}

TEST(PdfPageText, ReadsStringsThroughFontsAndPlacesLinesAndGaps) {
  // Maps 0003 to a space and 0010 to N one by one, 0020-0029 to the digits by counting up from
  // 0030, and 0040-0042 to K, T, R from a list. The codes 0010 0003 0040 0041 0042 0020 0029 0003
  // therefore read "N KTR09", the space at the line's end being dropped.
  const std::string cmap = stream("",
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "2 beginbfchar <0003> <0020> <0010> <004E> endbfchar\n"
      "2 beginbfrange <0020> <0029> <0030> <0040> <0042> [<004B> <0054> <0052>] endbfrange\n"
      "endcmap end end");
  // Each number sets the code for the names after it: 65, 66, 67 (A, B, C) become K, T, R, then 70
  // (F) becomes the character 0032, which is "2", and 71 (G) becomes the two letters "fi". "ABCFG"
  // thus reads "KTR2fi".
  const std::string differences =
      "<< /Type /Font /Subtype /Type1 /BaseFont /X /Encoding << /BaseEncoding /WinAnsiEncoding "
      "/Differences [65 /K /T /R 70 /uni0032 /f_i] >> >>";
  // In the TJ case the numbers are thousandths of the font size, taken off the position: at size
  // 10, 30 moves back by 0.3 and -2000 moves ahead by 20, which is wide enough for a space. The
  // form's matrix moves its text 200 to the right on the same line, so a space stands before K-77
  // as well. The inline image holds "(Tj) Tj" among its data, which would show up as text if the
  // data were read as operators.
  struct Case {
    const char* name;
    std::string pdf, want;
  } cases[] = {
      {"hexadecimal strings, WinAnsi", onePage("BT /F1 12 Tf <496E766F69636520> Tj <4E6F3A> Tj ET", kHelvetica),
       "Invoice No:\n"},
      {"Differences by glyph name", onePage("BT /F1 12 Tf (ABCFG) Tj ET", differences), "KTR2fi\n"},
      {"Identity-H through bfchar and both bfrange forms",
       onePage("BT /F1 10 Tf <00100003004000410042002000290003> Tj ET", identityFont("5 0 R"), {cmap}),
       "N KTR09\n"},
      {"TJ: a wide gap is a space, kerning is not",
       onePage("BT /F1 10 Tf [(Inv) 30 (oice) -2000 (No)] TJ ET", kHelvetica), "Invoice No\n"},
      {"Td down is a new line, Td along a gap",
       onePage("BT /F1 10 Tf 72 700 Td (Invoice) Tj 0 -14 Td (No:) Tj 100 0 Td (K1) Tj ET", kHelvetica),
       "Invoice\nNo: K1\n"},
      {"T*, ' and \" each start a line",
       onePage("BT /F1 10 Tf 12 TL (a) Tj T* (b) Tj (c) ' 1 0 (d) \" ET", kHelvetica), "a\nb\nc\nd\n"},
      {"text of a form XObject, placed by its matrix",
       onePage("BT /F1 10 Tf 0 0 Td (Invoice No:) Tj ET /X1 Do", kHelvetica,
               {stream("/Type /XObject /Subtype /Form /Matrix [1 0 0 1 200 0] /Resources << /Font << /F1 4 0 R >> >>",
                       "BT /F1 10 Tf (K-77) Tj ET")}),
       "Invoice No: K-77\n"},
      {"inline image data is passed over",
       onePage("BT /F1 10 Tf (A) Tj ET BI /W 2 /H 1 /BPC 8 /CS /G ID \x01(Tj) Tj\xFF EI BT /F1 10 Tf 40 0 Td (B) Tj ET",
               kHelvetica),
       "A B\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(pageText(c.pdf), c.want) << c.name;
}

TEST(PdfPageText, FindsObjectsWhereTheCrossReferenceDataIsWrongOrMissing) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>", kHelvetica,
      stream("", "BT /F1 9 Tf <496E766F696365204E6F3A204B2D3132> Tj ET")};
  std::string pdf = pdfOf(objects);
  // The correct file must give the number first, so that the variants below differ from it in
  // nothing but their cross-reference data.
  ASSERT_EQ(invoiceInText(pageText(pdf)), "K-12");
  EXPECT_EQ(invoiceInText(pageText(pdfOf(objects, 7))), "K-12") << "every offset 7 bytes off";
  EXPECT_EQ(invoiceInText(pageText(pdfOf(objects, -100000))), "K-12") << "offsets before the file";
  // The first "xref" line starts the table, so the cut also drops the trailer and "startxref". The
  // catalog then has to be found from the objects alone.
  EXPECT_EQ(invoiceInText(pageText(pdf.substr(0, pdf.find("xref\n")))), "K-12") << "no table, no trailer";
}

// `pages` pages, objects 10 on, all in object stream 3; the one at index `pages - 1` is first
// in /Kids and shows an invoice number; the cross-reference stream gives its index as `listedAt`.
std::string pagesInOneObjectStream(int pages, int listedAt) {
  // The page with the number goes first in /Kids because the walk stops after kMaxPages pages. Of
  // 20000 pages it would not be reached in last place. For 100 pages the list starts "109 0 R 10 0
  // R 11 0 R".
  std::string header, body, kids = std::to_string(9 + pages) + " 0 R";
  for (int i = 0; i < pages; ++i) {
    // The header is pairs of object number and offset, counted from /First, where the body starts.
    // A plain page takes 32 bytes, so it begins "10 0 11 32 ".
    header += std::to_string(10 + i) + " " + std::to_string(body.size()) + " ";
    body += i + 1 < pages ? "<< /Type /Page /Parent 2 0 R >> "
                          : "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 6 0 R >>";
    if (i + 1 < pages) kids += " " + std::to_string(10 + i) + " 0 R";
  }
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [" + kids + "] >>",
      stream("/Type /ObjStm /N " + std::to_string(pages) + " /First " + std::to_string(header.size()) +
                 " /Filter /FlateDecode",
             deflated(header + body)),
      "", kHelvetica, stream("", "BT /F1 9 Tf <496E766F696365204E6F3A204F532D39> Tj ET")};
  // objects 1 to 6, the cross-reference stream (4) written last
  std::string pdf = "%PDF-1.5\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    // Index 3, object 4, is an empty place holder that keeps index + 1 equal to the object number.
    // It is not written here, and its offset is replaced below once its real position is known.
    if (i != 3) pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  offsets[3] = pdf.size();
  std::string entries;
  // Writes one entry in the widths /W [1 4 3] states, high byte first: one byte of type, four of
  // `a`, three of `b`. An index of 19999 is written as 00 4E 1F.
  auto entry = [&](int type, size_t a, int b) {
    entries += static_cast<char>(type);
    for (int shift : {24, 16, 8, 0}) entries += static_cast<char>(a >> shift);
    for (int shift : {16, 8, 0}) entries += static_cast<char>(b >> shift);
  };
  // The entries must follow the object numbers without a gap: 0 is free, 1 to 6 stand at file
  // offsets, 7 to 9 are free, and the pages from 10 on lie in object stream 3. That makes 10 +
  // pages entries, the /Size given below.
  entry(0, 0, 0);
  for (size_t at : offsets) entry(1, at, 0);
  for (int i = 7; i < 10; ++i) entry(0, 0, 0);
  // Only the last page's entry can be wrong. With 100 pages its true index is 99, so a `listedAt`
  // of 0 points at object 10 and 100 points past the end.
  for (int i = 0; i < pages; ++i) entry(2, 3, i + 1 < pages ? i : listedAt);
  return pdf + "4 0 obj\n" +
         stream("/Type /XRef /Size " + std::to_string(10 + pages) + " /W [1 4 3] /Root 1 0 R /Filter /FlateDecode",
                deflated(entries)) +
         "\nendobj\nstartxref\n" + std::to_string(offsets[3]) + "\n%%EOF\n";
}

TEST(PdfPageText, ReadsAnObjectStreamOfManyObjectsOnce) {
  // looked up one by one through the stream's header, these took minutes
  EXPECT_EQ(invoiceInText(pageText(pagesInOneObjectStream(20000, 19999))), "OS-9");
  // listed at another object's index, or past the last: found by its number
  EXPECT_EQ(invoiceInText(pageText(pagesInOneObjectStream(100, 0))), "OS-9");
  EXPECT_EQ(invoiceInText(pageText(pagesInOneObjectStream(100, 100))), "OS-9");
}

// A zlib stream that inflates to `mib` MiB of zero bytes (then a bad checksum), built from
// one flushed block repeated, so the test does not compress gigabytes.
std::string deflateBomb(size_t mib, const std::string& tail) {
  z_stream zs{};
  deflateInit(&zs, 9);
  std::string zeros(1u << 20, '\0');
  auto once = [&](const std::string& input, int flush) {
    // deflate is called once for each input, so the buffer must hold all its output; the 64 extra
    // bytes leave room for what a flush adds.
    std::string out(compressBound(input.size()) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    zs.avail_in = static_cast<uInt>(input.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, flush);
    out.resize(out.size() - zs.avail_out);
    return out;
  };
  // A full flush ends on a byte boundary and forgets the earlier data, so the block after it can
  // be repeated and still inflate. The first block is kept apart because it also carries the zlib
  // header, which may appear only once.
  std::string first = once(zeros, Z_FULL_FLUSH);
  std::string block = once(zeros, Z_FULL_FLUSH);
  std::string bomb = first;
  for (size_t i = 1; i < mib; ++i) bomb += block;
  // Ends the stream, even when `tail` is empty. The checksum written here covers the two MiB of
  // zeros deflated above and the tail, not the repeated copies, which is why it does not match a
  // longer stream.
  bomb += once(tail, Z_FINISH);
  deflateEnd(&zs);
  return bomb;
}

TEST(PdfPageText, HostileFilesGiveNoNumberAndStayWithinTheirLimits) {
  // "Invoice No: HOSTILE1", in a hexadecimal string that only the page reading can see
  const std::string shown = "BT /F1 12 Tf <496E766F696365204E6F3A20484F5354494C4531> Tj ET";
  const std::string hexShown = "BT /F1 12 Tf <0001> Tj ET";
  // Ten references in the first case's /Contents name this one stream, so it is asked for again
  // and again. The text lies behind all the zeros, where the limit on a decoded stream keeps it
  // out of reach.
  std::string bomb = deflateBomb(2048, shown);  // 2 GiB of zeros, then the text
  std::string self = "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>";
  // Several cases turn in circles: object 6 is a reference to 7 and 7 one to 6, and that stream's
  // /Length names the stream itself. Where "startxref" gives 9, that is the length of the
  // "%PDF-1.x" line, so the cross-reference data starts right there; a /Prev of 9 then leads back
  // to the same table.
  struct Case {
    const char* name;
    std::string pdf;
  } cases[] = {
      {"content inflating to gigabytes, the text after them",
       pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
              "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R >> >> /Contents [5 0 R 5 0 R 5 0 R 5 0 R "
              "5 0 R 5 0 R 5 0 R 5 0 R 5 0 R 5 0 R] >>",
              kHelvetica, stream("/Filter /FlateDecode", bomb)})},
      {"ToUnicode CMap that maps nothing",
       onePage(hexShown + " BT /F1 12 Tf <0049006E0076006F0069006300650020004E006F003A0020004B0031> Tj ET",
               identityFont("5 0 R"),
               {stream("", "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange 0 beginbfchar endbfchar "
                           "1 beginbfrange <0000> <FFFF> [] endbfrange endcmap")})},
      {"page tree whose kid is the tree itself",
       pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 3 0 R 2 0 R] /Count 1 >>",
              "<< /Type /Pages /Kids [3 0 R 2 0 R] >>", kHelvetica, stream("", shown)})},
      {"references that name each other",
       pdfOf({"<< /Type /Catalog /Pages 6 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", self, "7 0 R",
              "<< /Length 5 0 R >>\nstream\n" + shown + "\nendstream", "7 0 R", "6 0 R"})},
      {"form XObject that draws itself",
       onePage("/X1 Do", kHelvetica,
               {stream("/Type /XObject /Subtype /Form /Resources << /XObject << /X1 5 0 R >> /Font << /F1 4 0 R >> >>",
                       "/X1 Do /X1 Do")})},
      {"object streams that hold each other",
       "%PDF-1.5\n1 0 obj\n<< /Type /XRef /Size 4 /W [1 1 1] /Root 2 0 R >>\nstream\n" + std::string("\x00\x00\x00", 3) +
           std::string("\x02\x03\x00", 3) + std::string("\x02\x02\x00", 3) + std::string("\x02\x02\x01", 3) +
           "\nendstream\nendobj\nstartxref\n9\n%%EOF\n"},
      {"nesting without end", pdfOf({"<< /Type /Catalog /Pages " + std::string(100000, '[') + " >>"})},
      {"no cross-reference data and no objects", "%PDF-1.7\nstartxref\n999999999999\n%%EOF"},
      {"cross-reference offset of a hundred digits",
       "%PDF-1.4\nxref\n0 2\n0000000000 65535 f \n" + std::string(100, '8') +
           " 00000 n \ntrailer\n<< /Size 2 /Root 1 0 R >>\nstartxref\n9\n%%EOF"},
      {"xref /Prev pointing back at itself",
       "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 /Prev 9 /Root 1 0 R >>\nstartxref\n9\n%%EOF"},
  };
  for (const Case& c : cases) {
    auto text = pdfPageText(c.pdf);
    // Reaching a limit or finding no pages is not an error: the result must be a text, if perhaps
    // an empty one.
    ASSERT_TRUE(text.has_value()) << c.name << ": " << text.error();
    EXPECT_EQ(invoiceInText(*text), "") << c.name << ":\n" << text->substr(0, 200);
    // Also passes the file through the literal reading, which must find no number either.
    EXPECT_EQ(invoiceFromPDF(c.pdf), "") << c.name;
  }
}

// A page that draws form /X1, which draws /X2 a thousand times, which draws /X3 a thousand
// times: a million draws of /X3 (its dictionary ends with `lastDict`, its data is `last`).
// An invoice number is shown after them.
std::string formsDrawnAMillionTimes(const std::string& lastDict, const std::string& last) {
  std::string drawX2, drawX3;
  // Both strings get their thousand draws in this one loop, as the comma joins the two appends.
  for (int i = 0; i < 1000; ++i) drawX2 += "/X2 Do ", drawX3 += "/X3 Do ";
  const std::string form = "/Type /XObject /Subtype /Form /Resources << /XObject << /X1 5 0 R /X2 6 0 R /X3 7 0 R >> >>";
  // The three forms become objects 5, 6 and 7, matching the names in `form`, and the page content
  // becomes object 8. The number is shown after "/X1 Do", so it can appear only if reading goes on
  // once the draws are over.
  return onePage("/X1 Do BT /F1 12 Tf <496E766F696365204E6F3A204C41544531> Tj ET", kHelvetica,
                 {stream(form, drawX2), stream(form + " /Filter /FlateDecode", deflated(drawX3)),
                  stream(form + " " + lastDict, last)});
}

TEST(PdfPageText, FormsDrawnAgainAndAgainSpendTheDecodeBudget) {
  // one deflated zero byte: 9 bytes whose predictor parameters ask for 64 MiB rows
  const std::string nine = deflated(std::string(1, '\0'));
  // Holds the data to the size the case's name states.
  ASSERT_EQ(nine.size(), 9u);
  // One row of the second case is 1048576 columns times 32 colors times 16 bits, divided by 8:
  // 67108864 bytes, or 64 MiB, asked for by 9 bytes of data. The empty form is the opposite: it
  // decodes to nothing, so its draws can use up the budget only through a charge for the decode
  // itself.
  struct Case {
    const char* name;
    std::string dict, data;
  } cases[] = {
      {"empty form", "", ""},
      {"9-byte form with 64 MiB predictor rows",
       "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 1048576 /Colors 32 /BitsPerComponent 16 >>", nine},
  };
  for (const Case& c : cases) {
    std::string pdf = formsDrawnAMillionTimes(c.dict, c.data);
    // Passed in rather than left to the shorter overload, so that what remains of it can be read
    // afterwards.
    PdfBudget budget;
    auto text = pdfPageText(pdf, budget);
    ASSERT_TRUE(text.has_value()) << c.name << ": " << text.error();
    EXPECT_EQ(invoiceInText(*text), "") << c.name;
    EXPECT_EQ(budget.decodedBytes, 0u) << c.name;
    // the draws ended when the decodes had spent the budget, far short of the million asked for
    size_t steps = PdfBudget{}.steps - budget.steps;
    // The quotient is how many charges of kDecodeCharge fit into the whole decode budget, and the
    // 2000 leaves room for steps beyond those.
    EXPECT_LE(steps, PdfBudget{}.decodedBytes / PdfBudget::kDecodeCharge + 2000) << c.name;
    EXPECT_EQ(invoiceFromPDF(pdf), "") << c.name;
  }
}

TEST(PdfFile, DecodesOneStreamToAtMostTheCapAndAllStreamsWithinTheBudget) {
  // 64 MiB of zeros, which must be more than kPdfStreamCap for the first check below to show a
  // cut.
  std::string bomb = deflateBomb(64, "");
  PdfBudget budget;
  // The file can be empty because decode gets its dictionary and data from the stream built here.
  PdfFile file("", budget);
  PdfDict flate;
  flate.entries.emplace_back("Filter", PdfObject{PdfName{"FlateDecode"}});
  // `raw` is only a view, so `bomb` has to outlive `s`.
  PdfStream s{flate, bomb};
  auto data = file.decode(s);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->size(), kPdfStreamCap);
  // The loop after this ends only when decode gives nothing, which it does once the shared budget
  // is used up. The sizes must then add up to exactly the bytes a new budget allows.
  size_t total = data->size();
  while (auto more = file.decode(s)) total += more->size();
  EXPECT_EQ(total, PdfBudget{}.decodedBytes);
}

TEST(PdfPageText, DamagedCorpusFilesNeverFailTheReader) {
  for (const auto& [name, invoice] : corpus()) {
    std::string pdf = readFile(kCorpus / name);
    // About a hundred positions spread over the file, starting with 0, the empty input. A file of
    // 9700 bytes is cut every 100 bytes. The minimum of 1 keeps the loop moving for files under 97
    // bytes, where the division gives 0.
    for (size_t cut = 0; cut < pdf.size(); cut += std::max<size_t>(1, pdf.size() / 97)) {
      std::string truncated = pdf.substr(0, cut);
      ASSERT_TRUE(pdfPageText(truncated).has_value()) << name << " cut at " << cut;
      std::string flipped = pdf;
      // XOR with a value other than zero always changes the byte, so no round tests the undamaged
      // file.
      flipped[cut] = static_cast<char>(flipped[cut] ^ 0x5A);
      ASSERT_TRUE(pdfPageText(flipped).has_value()) << name << " byte " << cut;
    }
    // the page content cut off before the number: no number
    EXPECT_EQ(invoiceFromPDF(pdf.substr(0, pdf.size() / 5)), "") << name;
  }
}

}  // namespace
}  // namespace formiqa
