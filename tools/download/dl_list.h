#pragma once
// The download list: pasted text or the EXP Issue results in, dl-list.json across restarts,
// the snapshot member `dl`, and the commands dlSet, dlClear, issueToDl.
#include "app/commands.h"
#include "tools/download/dl_row.h"
#include "tools/download/download_tool.h"

#include <nlohmann/json.hpp>

#include <string_view>
#include <vector>

namespace formiqa {

inline constexpr const char* kDlListFile = "dl-list.json";

nlohmann::json toJSON(const DlRow& row);
// The rows of a list file; std::nullopt when it is not an array of rows with text fields.
std::optional<std::vector<DlRow>> dlRowsFromJSON(const nlohmann::json& value);

struct ParsedDl {
  std::vector<DlRow> rows;  // status "pending"
  std::vector<int> bad;     // 1-based line numbers, ascending
};

// Pasted spreadsheet lines: AD code | serial | year [| invoice], or an 18-digit EXP number [| invoice].
ParsedDl parseDl(std::string_view text);

// The saved list, rows left "running" by a cut-off run made "pending" again; empty when unreadable.
std::vector<DlRow> loadDlList();

// Saves the list as it is now. Locks the list for the copy, so call it without the list locked.
// Saves are serialised and each writes the latest list, so the file never goes back to an older one.
// A list that cannot be saved is said in the log; the list in memory stays as it is.
void saveDlList(DownloadTool& download);

// The rows a download run works on: those not downloaded yet.
int64_t rowsToDownload(const std::vector<DlRow>& rows);

// The snapshot member `dl` of the list: {rows, done}.
nlohmann::json dlState(const std::vector<DlRow>& list);

void addDownloadListCommands(DownloadTool& download);

}  // namespace formiqa
