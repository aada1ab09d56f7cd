/*
 * Writes a one-page PDF of an EXP by hand. TextPage turns the form's lines into drawing operators,
 * which are compressed and handed to PdfWriter along with the fonts and metadata. PdfWriter
 * numbers objects in the order they are added and remembers their byte offsets for the closing
 * table. References between objects are written as fixed numbers, so that order has to match them.
 */
#include "exp_pdf.hpp"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// A string operand: backslash and parentheses escaped, control characters as spaces.
std::string literal(const std::string& text) {
  std::string out = "(";
  // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative, pass the
  // test for control characters and turn into spaces.
  for (unsigned char c : text) {
    // A bare parenthesis could unbalance or end the operand early, so "A (B)" becomes "(A \(B\))".
    if (c == '\\' || c == '(' || c == ')') out += '\\';
    out += c < 0x20 ? ' ' : static_cast<char>(c);
  }
  return out + ")";
}

std::string deflated(const std::string& data) {
  // compressBound gives the worst-case size, so the buffer can't be too small; compress2 then sets
  // size to the bytes really written, and the resize cuts off the rest.
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                data.size(), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib compress2 failed");
  }
  out.resize(size);
  return out;
}

// Collects drawing operators while a cursor moves down the page; y counts up from the bottom edge,
// so moving down subtracts. The order of calls is the layout, and nothing starts a second page.
// With the invoice row present, the form's last line lands at y 115, which is the room left for
// more rows.
class TextPage {
 public:
  void line(const std::string& font, int size, const std::string& text, int indent = 0) {
    // The cursor moves before drawing, so y_ is the baseline of the latest line: the first one, of
    // size 14, goes from 800 to 780.
    y_ -= size + 6;
    // Each line is its own text block, which resets the position, so the coordinates count from
    // the page's corner.
    ops_ += "BT /" + font + " " + std::to_string(size) + " Tf " + std::to_string(50 + indent) + " " +
            std::to_string(y_) + " Td " + literal(text) + " Tj ET\n";
  }
  // A label, and its value further right on the same line.
  void pair(const std::string& label, const std::string& value) {
    y_ -= 15;
    // The second Td is relative to the first, so the values start at 50 + 160 = 210 whatever the
    // label's length; a longer label would run into its value.
    ops_ += "BT /F2 9 Tf 50 " + std::to_string(y_) + " Td " + literal(label) + " Tj 160 0 Td /F1 9 Tf " +
            literal(value) + " Tj ET\n";
  }
  void gap(int points) { y_ -= points; }
  // The line is drawn 6 points under the cursor without moving it, so callers add a gap
  // afterwards. It ends at 545, which leaves the same 50 points on the right of the 595 wide page
  // as on the left.
  void rule() { ops_ += "0.5 w 50 " + std::to_string(y_ - 6) + " m 545 " + std::to_string(y_ - 6) + " l S\n"; }
  const std::string& operators() const { return ops_; }

 private:
  int y_ = 800;
  std::string ops_;
};

// The text is broken by hand because line() does not wrap; at size 8 each further string takes 14
// points of height.
const char* const declaration[] = {
    "We hereby declare that the goods described above are to be exported in accordance with the",
    "terms of the Master LC/Contract named above, and that the full export proceeds will be repatriated",
    "to Bangladesh through the Authorised Dealer named above within the period allowed under the",
    "Foreign Exchange Regulation Act, 1947 and the Guidelines for Foreign Exchange Transactions.",
    "We undertake to submit the duplicate copy of this form, duly certified by the Customs authority,",
    "to the Authorised Dealer within the time allowed, and to report any change in the value, the",
    "quantity or the destination of the goods before shipment.",
};

const char* const bankUse[] = {
    "Certified that the Master LC/Contract named above has been registered with us and that the",
    "export is covered by it. The value declared above does not exceed the value of the contract.",
    "Copy 1 (original): Bangladesh Bank, Statistics Department, with the monthly return.",
    "Copy 2 (duplicate): Customs, to be returned to the Authorised Dealer after shipment.",
    "Copy 3 (triplicate): the Authorised Dealer's record.",
    "Copy 4 (quadruplicate): the exporter's record.",
};

std::string contentStream(const IssuedExp& exp) {
  // Reading a missing key of a const object with [] is not allowed, hence the contains test. The
  // reference keeps the chosen object alive until the function returns.
  const nlohmann::json& fields = exp.detail.contains("fields") ? exp.detail["fields"] : nlohmann::json::object();
  // The labels must match plainLabel's output exactly, "Frieght" included. A key that is absent
  // prints "-", while a field stored empty prints nothing.
  auto field = [&fields](const char* label) { return fields.value(label, std::string("-")); };

  TextPage page;
  page.line("F2", 14, "BANGLADESH BANK");
  page.line("F1", 9, "Foreign Exchange Operation Department, Motijheel, Dhaka");
  page.gap(6);
  page.line("F2", 16, "EXP FORM", 200);
  page.line("F1", 8, "(Form for declaration of export of goods, to be completed by the exporter)", 100);
  page.rule();
  page.gap(10);
  page.pair("EXP No:", exp.number.display());
  page.pair("AD Code:", std::to_string(exp.number.ad));
  // An EXP without a stored exporter name falls back to its user.
  page.pair("Exporter:", exp.detail.value("items", nlohmann::json::object()).value("P419_EXPORTER", exp.user));
  page.pair("Master LC/Contract No:", exp.detail.value("contract", std::string("-")));
  // Without an invoice number the whole row is left out, and everything below moves up by 15
  // points.
  if (!exp.invoice.empty()) page.pair("Invoice No:", exp.invoice);
  page.pair("Invoice Date:", field("Invoice Date"));
  page.pair("Invoice Amount:", field("Invoice Amount"));
  page.pair("Importer:", field("EXP Importer Desc"));
  page.pair("Commodity Code:", field("Commodity Code"));
  page.pair("Quantity:", field("Quantity") + " " + field("Unit"));
  page.pair("Incoterm:", field("Incoterm Used"));
  page.pair("Country of Destination:", field("Country Code"));
  page.pair("Port of Shipment:", field("Port of Shipment"));
  page.pair("Destination Port:", field("Destination Port"));
  page.pair("Carrier/Vessel:", field("Name of Carrier/Vessel"));
  page.pair("Transport Document:", field("Transport Doc Type") + " " + field("Transport Doc No") + " of " +
                                        field("Transport Doc Date"));
  page.pair("Freight / Insurance:", field("Frieght") + " / " + field("Insurance"));
  page.rule();
  page.gap(14);
  page.line("F2", 10, "DECLARATION");
  for (const char* text : declaration) page.line("F1", 8, text);
  page.gap(14);
  page.line("F2", 10, "FOR USE OF THE AUTHORISED DEALER");
  for (const char* text : bankUse) page.line("F1", 8, text);
  page.gap(40);
  page.line("F1", 8, "Signature of the exporter", 0);
  page.line("F1", 8, "Signature and seal of the Authorised Dealer", 300);
  page.gap(20);
  page.line("F1", 7, "This form is computer generated by the EXP system of Bangladesh Bank.");
  return page.operators();
}

std::string xmpMetadata(const IssuedExp& exp) {
  // The run of spaces near the end is the customary padding that lets tools edit the metadata in
  // place without moving the rest of the file.
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
         "    xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
         "   <dc:format>application/pdf</dc:format>\n"
         "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">EXP " + exp.number.display() +
         "</rdf:li></rdf:Alt></dc:title>\n"
         "   <dc:creator><rdf:Seq><rdf:li>Bangladesh Bank EXP system</rdf:li></rdf:Seq></dc:creator>\n"
         "   <pdf:Producer>Oracle BI Publisher 12.2.1.4.0</pdf:Producer>\n"
         "   <xmp:CreatorTool>Oracle Application Express</xmp:CreatorTool>\n"
         "  </rdf:Description>\n"
         " </rdf:RDF>\n"
         "</x:xmpmeta>\n" +
         std::string(2000, ' ') + "\n<?xpacket end=\"w\"?>";
}

class PdfWriter {
 public:
  // The comment line of bytes above 127 marks the file as binary for programs that would otherwise
  // treat it as text.
  PdfWriter() { out_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"; }

  void object(const std::string& body) {
    // The offset must be taken before anything of the object is written. Pushing it first also
    // makes the list's size the object's number, starting at 1.
    offsets_.push_back(out_.size());
    out_ += std::to_string(offsets_.size()) + " 0 obj\n" + body + "\nendobj\n";
  }
  void stream(const std::string& dictionary, const std::string& data) {
    // The length counts just the data as stored, so compressed data must come in already
    // compressed; the line breaks around it are not included.
    object("<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  }
  std::string finish(int root, int info, const std::string& id) {
    // Taken before the table is written, since startxref must point to its first byte.
    std::size_t xref = out_.size();
    // Entry 0 is the head of the free list and belongs to no object, so eight objects give a count
    // of 9.
    out_ += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets_) {
      char entry[24];
      // Readers find entries by multiplying, so each must be exactly 20 bytes, the space before
      // the line break included. The header takes 15 bytes, so the first entry reads "0000000015
      // 00000 n ".
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
      out_ += entry;
    }
    out_ += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " + std::to_string(root) +
            " 0 R /Info " + std::to_string(info) + " 0 R /ID [<" + id + "> <" + id + ">] >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    // A member is not moved on return by itself; the explicit move avoids a copy but leaves the
    // writer spent, so finish() has to be the last call.
    return std::move(out_);
  }

 private:
  std::string out_;
  std::vector<std::size_t> offsets_;
};

}  // namespace

std::string expPdf(const IssuedExp& exp) {
  PdfWriter pdf;
  // The calls below fix the numbers: 1 catalog, 2 page tree, 3 page, 4 and 5 fonts, 6 content, 7
  // metadata, 8 document information. Inserting an object anywhere but at the end means
  // renumbering the references and the arguments of finish().
  pdf.object("<< /Type /Catalog /Pages 2 0 R /Metadata 7 0 R >>");
  pdf.object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // The box is A4 in points; TextPage's starting height and the width of its rules are chosen to
  // fit it.
  pdf.object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> "
             ">> /Contents 6 0 R >>");
  pdf.object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  pdf.object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  pdf.stream("/Filter /FlateDecode", deflated(contentStream(exp)));
  // The metadata has no filter, so programs that scan the file for the packet can read it without
  // unpacking.
  pdf.stream("/Type /Metadata /Subtype /XML", xmpMetadata(exp));
  pdf.object("<< /Title " + literal("EXP " + exp.number.display()) +
             " /Producer (Oracle BI Publisher 12.2.1.4.0) /Creator (Oracle Application Express) >>");
  // Eighteen digits and fourteen zeros make 32 hex digits, a 16-byte identifier. It depends on the
  // EXP number alone, so building the same EXP again gives the same one.
  return pdf.finish(1, 8, exp.number.digits18() + "00000000000000");
}
