#pragma once
// The download list as a workbook after a run, in Results/ beside the result files: per EXP its
// number, the invoice number, the PDF's file name and how it ended.
#include "app/run_record.h"
#include "tools/download/dl_row.h"
#include "tools/sheet/result_workbook.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace formiqa {

// The rows as the clerk reads them: EXP No (18 digits, text), Invoice No (the list's; empty when it
// is read from the PDF), File (the PDF saved), Status ("Done", "Failed: <reason>", else "Pending"),
// coloured; the summary counts them.
WorkbookTable dlWorkbookTable(const std::vector<DlRow>& rows, const std::optional<RunRecord>& run,
                              const std::string& written);

// Results/EXP Download <stamp>.xlsx in the output folder, the stamp's colons as "-": each run keeps its own.
std::filesystem::path dlWorkbookPath(std::string_view stamp);

}  // namespace formiqa
