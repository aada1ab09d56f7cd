/*
 * Checks text extraction and invoice search on small PDFs put together in memory. pdfWith() wraps
 * stream data in object syntax, deflated() compresses it first where a test wants that, and
 * textOf() runs pdfText() and turns an error into a test failure. Two of the table tests run their
 * streams both plain and deflated, so both ways of reading a stream must agree. Expected texts
 * spell out the spaces, because positioning operators and the end of a text stream add one each.
 */
#include "pdf_reader/pdf_text.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace formiqa {
namespace {

using namespace std::string_literals;

std::string deflated(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                      data.size(), Z_BEST_COMPRESSION),
            Z_OK);
  // compress2 takes the room in the buffer through size and leaves the compressed length there;
  // without the cut, zero bytes would follow the zlib data.
  out.resize(size);
  return out;
}

// A small PDF whose objects hold the given stream data, as a writer lays them out.
std::string pdfWith(const std::vector<std::string>& streams, const char* eol = "\n") {
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  int obj = 1;
  for (const std::string& s : streams) {
    // The stream pattern drops one line end on each side of the data. The one before "endstream"
    // has to be there even when s is empty, or the pattern finds no stream. The extractor does not
    // read /Length.
    pdf += std::to_string(obj++) + " 0 obj\n<< /Length " + std::to_string(s.size()) + " >>\nstream" + eol + s + eol +
           "endstream\nendobj\n";
  }
  return pdf + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

std::string textOf(const std::string& pdf) {
  auto text = pdfText(pdf);
  // The message is built only when the check fails, so error() is not called on a result that
  // holds a value.
  EXPECT_TRUE(text.has_value()) << text.error();
  return text.value_or("<error>");
}

TEST(PdfUnescape, ReplacesTheSixEscapesInOnePass) {
  // Tokens keep their parentheses, because pdfUnescape() cuts off the first and last byte without
  // looking at them. Tokens shorter than two bytes give an empty string.
  struct Case {
    std::string token, want;
  } cases[] = {
      {R"((Invoice \(copy\)))", "Invoice (copy)"},
      {R"((a\nb))", "a b"},
      {R"((\r\t|\n))", "  | "},
      {R"((C:\\dir))", R"(C:\dir)"},
      // an escaped backslash before "n" is not read again as "\n"
      {R"((\\n))", R"(\n)"},
      {R"((\\\)))", R"(\))"},
      // octal codes, \b, \f and a backslash before a line break stay as written
      {R"((\101\b\f))", R"(\101\b\f)"},
      {"(a\\\nb)", "a\\\nb"},
      {R"((end\))", R"(end\)"},  // a lone backslash at the end
      {"()", ""},
      {"(", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pdfUnescape(c.token), c.want) << c.token;
}

TEST(PdfText, ReadsStringsAndPositioningOperators) {
  // In the first row Td adds the space after the colon, then ET and the end of the stream add one
  // each, which makes the two at the end.
  struct Case {
    const char* name;
    std::string stream, want;
  } cases[] = {
      {"Td between strings", "BT (Invoice No:) Tj 120 0 Td (KTR20263048) Tj ET", "Invoice No: KTR20263048  "},
      {"TJ array without kerning", "[(INV)-250(OICE NO )]TJ (A12/2026.) Tj", "INVOICE NO A12/2026. "},
      {"pieces join without a space", "BT (Wo) Tj (rd) Tj ET", "Word  "},
      {"T* Tm TD", "(a) Tj T* (b) Tj 1 0 0 1 0 0 Tm (c) Tj 0 -14 TD (d) Tj", "a b c d "},
      {"' and \" show on the next line", "BT (Invoice No: A1) Tj (Date) ' 1 2 (x)\"\n ET", "Invoice No: A1 Date x  "},
      {"escapes in shown strings", R"((Invoice \(copy\)) Tj (x\ny) Tj)", "Invoice (copy)x y "},
      {"array escapes and white space before TJ", "[(A\\)) 12 (B)]\n TJ", "A)B "},
      {"hex strings show nothing", "<48656C6C6F> Tj", " "},
      {"string never closed", "(b) Tj Td (never closed", "b  "},
      {"array never closed", "(b) Tj Td [(c) Tj", "b c "},
      {"array not shown with TJ", "[(a) Td (b)] Tf (c) Tj", "a bc "},
      {"string running over operators", "(a Td (b) Tj", "a Td (b "},
      // a "(" that never closes inside an array or a string keeps its text
      {"open paren inside array", "[(a) (b]TJ", "a "},
      {"open bracket inside string", "(a [ b) Tj", "a [ b "},
      // "](" is not "] TJ": the strings are shown one by one
      {"array followed by open paren", "[(a) Td (b)](TJ", "a b "},
      {"no Tj or TJ: skipped", "BT (Hidden) ' ET", ""},
      {"binary bytes around text", "\xFF\x00\x9C(Inv) Tj\x80"s, "Inv "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textOf(pdfWith({c.stream})), c.want) << c.name << " (plain)";
    // The plain run has no zlib header and falls back to the raw bytes, while this one goes
    // through pdfInflate().
    EXPECT_EQ(textOf(pdfWith({deflated(c.stream)})), c.want) << c.name << " (deflated)";
  }
}

TEST(PdfText, TakesEveryStreamInOrderAndSkipsNonText) {
  std::string image = "\x89PNG\r\n\x1A\n(not) text"s;
  // The image holds a literal string but neither Tj nor TJ, so it adds nothing, not even the
  // closing space. The two spaces after "Two" come from ET and the end of its stream.
  std::string pdf = pdfWith({"(One) Tj", deflated(image), deflated("(Two) Tj ET")});
  EXPECT_EQ(textOf(pdf), "One Two  ");
  // CR LF around the stream data
  EXPECT_EQ(textOf(pdfWith({"(One) Tj", deflated("(Two) Tj")}, "\r\n")), "One Two ");
  // the first "endstream" ends the data
  EXPECT_EQ(textOf("stream\n(A) Tj\nendstream (B) Tj\nendstream"), "A ");
}

TEST(PdfText, DamagedDeflateDataKeepsWhatCameOut) {
  std::string content = "BT (First) Tj ET\n";
  // The 4000 numbers all differ, as 7919 and 10007 share no factor. This keeps the compressed data
  // long enough to be cut and damaged in the middle.
  for (int i = 0; i < 4000; ++i) content += "(" + std::to_string(i * 7919 % 10007) + ") Tj T*\n";
  content += "(Last) Tj";
  std::string z = deflated(content);
  ASSERT_GT(z.size(), 200u);

  std::string truncated = textOf(pdfWith({z.substr(0, z.size() / 2)}));
  EXPECT_EQ(truncated.rfind("First ", 0), 0u) << truncated.substr(0, 40);
  EXPECT_EQ(truncated.find("Last"), std::string::npos);
  EXPECT_GT(truncated.size(), 1000u);

  std::string badChecksum = z;
  // A zlib stream ends with its checksum, so flipping bits in the last byte leaves the compressed
  // data itself whole and the full text must still come out.
  badChecksum.back() ^= 0x55;
  std::string whole = textOf(pdfWith({z}));
  EXPECT_EQ(textOf(pdfWith({badChecksum})), whole);
  EXPECT_NE(whole.find(" Last "), std::string::npos);

  std::string damaged = z;
  // Damage starts a third of the way in, so the header and the first part still inflate. What
  // follows depends on where decoding fails, so only the absence of an error is checked.
  for (size_t i = damaged.size() / 3; i < damaged.size(); i += 7) damaged[i] ^= 0xA5;
  (void)textOf(pdfWith({damaged}));  // whatever came out, under ASan/UBSan
}

TEST(PdfText, DataThatGivesNothingIsReadAsItStands) {
  // In the third row 0x78BB is a valid zlib header, being 31 * 997, with the preset dictionary bit
  // set. zlib asks for the dictionary before it gives a byte, so the raw bytes are read.
  struct Case {
    const char* name;
    std::string stream, want;
  } cases[] = {
      // a valid zlib header, then a stored block with bad lengths: an error before any byte
      {"header then garbage", "\x78\x9C(Raw) Tj", "Raw "},
      {"header only", "\x78\x9C", ""},
      {"preset dictionary flag", "\x78\xBB(Dict) Tj", "Dict "},
      {"one byte", "x", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(textOf(pdfWith({c.stream})), c.want) << c.name;
}

TEST(PdfText, ReadsOneStreamUpToEightMiB) {
  const size_t cap = 8u << 20;
  ASSERT_EQ(kPdfStreamCap, cap);
  // "(Last)" ends exactly at the cap, "(Over)" begins right after it
  std::string content = "BT (Kept) Tj ";
  // "(Last)" is 6 bytes long, so padding up to cap - 6 makes it fill the last bytes that are read.
  content += std::string(cap - content.size() - 6, ' ');
  content += "(Last)(Over) Tj ET";
  ASSERT_EQ(content.find("(Over)"), cap);
  // ET lies past the cap and adds no space; the one at the end comes from the end of the stream.
  EXPECT_EQ(textOf(pdfWith({deflated(content)})), "KeptLast ");
}

TEST(PdfText, ReadsAllStreamsTogetherUpToTheirTotal) {
  // Zeros show no text but still count, since the total is reduced before the search for Tj. The
  // first stream takes 10 bytes, so the eighth block of zeros is cut 10 bytes short and nothing is
  // left for the invoice.
  ASSERT_EQ(kPdfTextTotalCap, 8 * kPdfStreamCap);
  // eight streams of a full cap of zeros after the first: the total is spent before the last
  std::string zeros = deflated(std::string(kPdfStreamCap, '\0'));
  std::vector<std::string> streams = {"(First) Tj"};
  for (int i = 0; i < 8; ++i) streams.push_back(zeros);
  streams.push_back("(Invoice No: LATE1) Tj");
  std::string pdf = pdfWith(streams);
  EXPECT_EQ(textOf(pdf), "First ");
  EXPECT_EQ(invoiceFromPDF(pdf), "");
  // one stream fewer and the last one is read
  streams.erase(streams.begin() + 1);
  // With seven blocks, 8 MiB less 10 bytes remain, which is enough for the last stream.
  EXPECT_EQ(invoiceFromPDF(pdfWith(streams)), "LATE1");
}

TEST(PdfText, UnclosedOpenersStayLinear) {
  // every "(" or "[" here never closes; each Td still counts
  for (std::string unit : {"( Td ", "[ Td ", "(\\\\\n Td "}) {
    // The longest unit is 8 bytes, so 200000 of them make 1.6 MB and stay below the cap for one
    // stream.
    std::string stream;
    for (int i = 0; i < 200000; ++i) stream += unit;
    // Without a Tj or TJ somewhere, the stream would be skipped before the token search under
    // test.
    stream += "Tj";
    auto start = std::chrono::steady_clock::now();
    std::string text = textOf(pdfWith({deflated(stream)}));
    auto took = std::chrono::steady_clock::now() - start;
    // One space for each of the 200000 Td, and one for the end of the stream.
    EXPECT_EQ(text, std::string(200001, ' ')) << unit;
    EXPECT_LT(took, std::chrono::seconds(20)) << unit;
  }
}

TEST(PdfText, BadInputGivesNoText) {
  std::vector<std::string> inputs = {"", "hello", "%PDF-1.7\n%%EOF", "stream\n(A) Tj", "stream\r\n",
                                     "stream\n\nendstream", "\nendstream stream\n(A) Tj"};
  uint32_t seed = 12345;
  for (int n = 0; n < 20; ++n) {
    std::string noise;
    for (int i = 0; i < 4000; ++i) {
      // The fixed seed and unsigned wraparound give the same bytes in each run, so a failure can
      // be repeated.
      seed = seed * 1664525u + 1013904223u;
      noise += static_cast<char>(seed >> 24);
    }
    inputs.push_back("stream\n" + noise + "Tj\nendstream");
    inputs.push_back("stream\n\x78\x9C" + noise + "\nendstream");
  }
  for (size_t i = 0; i < inputs.size(); ++i) {
    auto text = pdfText(inputs[i]);
    ASSERT_TRUE(text.has_value()) << i;
    // The first seven inputs are the fixed ones. Noise may happen to hold a literal string, so for
    // it the test asks only for no error and no invoice number.
    if (i < 7) {
      EXPECT_EQ(*text, "") << i;
    }
    EXPECT_EQ(invoiceFromPDF(inputs[i]), "") << i;
  }
}

TEST(InvoiceFromPdf, FindsTheFirstInvoiceNumber) {
  // The pattern takes 3 to 41 characters, counted before trimming. "9_/" has just enough and is
  // then trimmed to "9", while "AB" is too short and 45 letters are cut to 41.
  struct Case {
    const char* name;
    std::string stream, want;
  } cases[] = {
      {"Td between label and number", "BT (Invoice No:) Tj 120 0 Td (KTR20263048) Tj ET", "KTR20263048"},
      {"trailing dot trimmed", "[(INV)-250(OICE NO )]TJ (A12/2026.) Tj", "A12/2026"},
      {"number, colon, trailing dash", "(INVOICE NUMBER:ABC-123-) Tj", "ABC-123"},
      {"# and both ends trimmed", "(Invoice #: 9_/) Tj", "9"},
      {"label split over lines", "(invoice) Tj T* (no.) Tj T* (- X-77) Tj", "X-77"},
      {"Invoice Date line before it", "(Invoice Date: 01/02/2026) Tj T* (Invoice No: INV-88/26) Tj", "INV-88/26"},
      {"cut after 41 characters", "(Invoice No: " + std::string(45, 'A') + ") Tj", std::string(41, 'A')},
      {"value of 2 characters", "(Invoice No: AB) Tj", ""},
      {"no label", "(Commercial bill 4455) Tj", ""},
      // the first match is the only one considered
      {"date refused", "(Invoice No. Date: 01/02/2026) Tj T* (Invoice No: REAL-1) Tj", ""},
      {"amount refused", "(invoice # AMOUNT) Tj T* (Invoice No: REAL-2) Tj", ""},
      {"refusal is exact", "(Invoice No: Amounts-9) Tj", "Amounts-9"},
      {"text not shown by Tj or TJ", "BT (Invoice No: HIDDEN1) ' ET", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(invoiceFromPDF(pdfWith({c.stream})), c.want) << c.name;
    EXPECT_EQ(invoiceFromPDF(pdfWith({deflated(c.stream)})), c.want) << c.name << " (deflated)";
  }
}

}  // namespace
}  // namespace formiqa
