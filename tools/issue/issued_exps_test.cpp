// What the EXP Issue tool hands the download tool.
#include "tools/issue/issued_exps.h"

#include "app/files.h"
#include "tools/issue/issue_test_support.h"

namespace formiqa {
namespace {

std::vector<std::string> cells(const std::string& invoice) {
  std::vector<std::string> row(10, "x");
  row[kInvoiceCol] = invoice;
  return row;
}

class IssuedExps : public ::testing::Test {
 protected:
  testing::TempDataDir temp;
  testing::RecordingBridge bridge;
  App app{bridge, ""};
  IssueTool& issue = testing::installIssueTool(app);
};

TEST_F(IssuedExps, EachRowWithAnExpInRowOrderWithItsTrimmedInvoiceAndPdfText) {
  // Without a job the result is no list at all, which differs from the empty list of a job with
  // nothing issued.
  EXPECT_FALSE(issuedExps(issue));
  SheetJob job;
  job.Rows = {cells(" INV-1 "), cells("INV-2"), {"short", "row"}, cells("INV-4")};
  // Row 1 has an entry with empty text, which must count as no EXP, so INV-2 is left out. Row 2 is
  // too short for an invoice and row 3 has no PDF entry; both still appear, with that field empty.
  job.Res = {{0, "0002859-138585-2026"}, {1, ""}, {2, "000028591385862026"}, {3, "EXP 12/2026"}};
  job.Pdf = {{0, "EXP_138585_2026_INV-1.pdf"}, {2, "Failed: HTTP 500"}};
  {
    // The lock is released before issuedExps runs, since that function takes it too.
    std::lock_guard lock(issue.mu);
    issue.job = job;
  }
  EXPECT_EQ(issuedExps(issue), (std::vector<IssuedExp>{{"0002859-138585-2026", "INV-1", "EXP_138585_2026_INV-1.pdf"},
                                                        {"000028591385862026", "", "Failed: HTTP 500"},
                                                        {"EXP 12/2026", "INV-4", ""}}));
}

TEST_F(IssuedExps, PdfTemplatesAreReadFromConfigJsonEachTime) {
  EXPECT_EQ(pdfTemplatesInForce(issue), defaultPdfTemplates());
  // Only the name template is overridden, so the address template must stay the built-in one.
  ASSERT_TRUE(saveJSON("config.json", nlohmann::json{{"filler", {{"pdf_name", "{INV}.pdf"}}}}));
  EXPECT_EQ(pdfTemplatesInForce(issue), (PdfTemplates{defaultPdfTemplates().url, "{INV}.pdf"}));
  // Taken only after the calls above, which lock `mu` themselves. The check shows that the tool's
  // own configuration changed along with the returned copy.
  std::lock_guard lock(issue.mu);
  EXPECT_EQ(issue.cfg.Pdf.name, "{INV}.pdf");
}

}  // namespace
}  // namespace formiqa
