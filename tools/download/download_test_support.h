#pragma once
// The download tool installed into a test's host, with the EXP Issue tool it reads from.
#include "tools/download/download_tool.h"
#include "tools/issue/issue_test_support.h"

namespace formiqa::testing {

inline DownloadTool& installDownloadTool(App& app) { return app.install<DownloadTool>(installIssueTool(app)); }

}  // namespace formiqa::testing
