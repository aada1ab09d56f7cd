#pragma once
// What the EXP Issue tool and the download tool share of an EXP's PDF: where the portal serves it
// and how its file is named (the EXP Issue tool's `pdf_url` and `pdf_name`), the EXPs an EXP Issue
// job has recorded, and what fetching the PDF of a newly created EXP gave.
#include <string>

namespace formiqa {

struct PdfTemplates {
  std::string url;   // the PDF's portal address, with {SES}, {EXP18}… in it
  std::string name;  // the saved file's name, with {SERIAL6}, {INV}… in it
  bool operator==(const PdfTemplates&) const = default;
};

// The templates of the real portal's page 482.
inline PdfTemplates defaultPdfTemplates() {
  return {"f?p=112:482:{SES}:::482:P482_EXP_NO,P482_LAST_PAGE:{EXP18},92", "EXP_{SERIAL6}_{YEAR}_{INV}.pdf"};
}

// An EXP number an EXP Issue row recorded, with the row's invoice cell and its PDF column's text
// (the saved file's name, or why there is none).
struct IssuedExp {
  std::string exp;
  std::string inv;
  std::string pdf;
  bool operator==(const IssuedExp&) const = default;
};

// What became of the PDF of an EXP a run has just created: the text of the row's PDF column (the
// saved file's name, or why there is none) and whether the portal session still lasts.
struct CreatedExpPdf {
  std::string rowText;
  bool sessionLasts = true;
};

}  // namespace formiqa
