#include "tools/download/dl_run.h"

namespace formiqa {

// Placeholder until the download run is built.
DlRow downloadOne(App&, DlRow row) {
  row.Status = "failed";
  row.Msg = "PDF download is not built yet";
  return row;
}

std::string pdfFileName(const std::string&, const DlRow&, const std::string&) { return "EXP.pdf"; }

void addDownloadRunCommands(std::map<std::string, Command>&) {}

}  // namespace formiqa
