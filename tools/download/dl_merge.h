#pragma once
// "Merge into one PDF": the saved PDFs of the download list, in list order, joined into
// "EXP PDFs <date> <time>.pdf" in the PDF folder, on a run of its own (kind "merge") that shows its
// progress and can be stopped.
#include "tools/download/dl_row.h"
#include "tools/download/download_tool.h"

#include <string>

namespace formiqa {

// The bookmark of an EXP in the merged PDF: its invoice number and EXP No ("KTR-1 — 0002859-138585-2026").
std::string mergeBookmark(const DlRow& row);

// The merged file's name for a local time "2026-12-16 09:30:05": "EXP PDFs 2026-12-16 09-30-05.pdf".
std::string mergedFileName(const std::string& localTime);

void addDownloadMergeCommands(DownloadTool& download);

}  // namespace formiqa
