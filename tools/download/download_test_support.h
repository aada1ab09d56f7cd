#pragma once
// The download tool installed into a test's host, with a stand-in for the EXP Issue tool it reads.
#include "app/test_support.h"
#include "tools/download/download_tool.h"

namespace formiqa::testing {

// An EXP Issue tool with no job and the built-in PDF templates.
inline IssueJobView noIssueJob() {
  return {.issuedExps = [] { return std::optional<std::vector<IssuedExp>>(); },
          .pdfTemplates = [] { return defaultPdfTemplates(); }};
}

inline DownloadTool& installDownloadTool(App& app, IssueJobView issueJob = noIssueJob()) {
  return app.install<DownloadTool>(std::move(issueJob));
}

}  // namespace formiqa::testing
