#pragma once
// The EXP Issue tool installed into a test's host.
#include "app/test_support.h"
#include "tools/issue/issue_tool.h"

namespace formiqa::testing {

// A PDF saver for tests whose runs create no EXP with the PDF option on: a call fails the test.
inline CreatedExpPdf noPdfExpected(const PdfTemplates&, const std::string& exp, const std::string&) {
  ADD_FAILURE() << "no PDF was expected, but one was asked for EXP " << exp;
  return {"Failed: no PDF in this test", true};
}

// The tool with a submissions ledger of its own in the test's data folder.
inline IssueTool& installIssueTool(App& app, SaveCreatedExpPdf savePdf = noPdfExpected) {
  return app.install<IssueTool>(app.install<SubmissionsLedger>(), std::move(savePdf));
}

}  // namespace formiqa::testing
