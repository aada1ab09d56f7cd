#pragma once
// What the EXP Issue tool hands the download tool: its job's EXP numbers and its PDF templates.
#include "tools/issue/issue_tool.h"
#include "tools/sheet/exp_pdf.h"

#include <optional>
#include <vector>

namespace formiqa {

// The EXP numbers recorded on the job's rows, in row order, each with the row's invoice cell
// (trimmed) and PDF text; none without a job.
std::optional<std::vector<IssuedExp>> issuedExps(IssueTool& issue);

// The PDF templates of config.json, read again and put in force for the tool too.
PdfTemplates pdfTemplatesInForce(IssueTool& issue);

}  // namespace formiqa
