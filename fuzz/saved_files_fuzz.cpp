// The files a restart reads back: the input is written as issue-job.json, dup-job.json and
// dl-list.json, then each is loaded with its repairs. What loads is a job a run can start on,
// and saving it gives the same job again.
#include "app/files.h"
#include "fuzz/fuzz_data_dir.h"
#include "tools/download/dl_list.h"
#include "tools/duplicate/dup_files.h"
#include "tools/duplicate/dup_key.h"
#include "tools/sheet/sheet_job.h"
#include "tools/issue/issue_files.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using formiqa::fuzzing::fuzzDataDir;

void checkJob(const std::optional<formiqa::SheetJob>& job) {
  if (!job) return;
  if (job->Rows.empty() || job->Idx < 0 || job->Idx >= static_cast<int64_t>(job->Rows.size())) std::abort();
  if (!job->Opt) std::abort();
  for (const auto& [row, status] : job->St)
    if (status == formiqa::RowState::running) std::abort();
  std::optional<formiqa::SheetJob> again = formiqa::sheetJobFromJSON(formiqa::toJSON(*job));
  if (!again || !(*again == *job)) std::abort();
  for (const auto& row : job->Rows) (void)formiqa::dupKey(*job, row);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto& dir = fuzzDataDir();
  for (const char* name : {formiqa::kIssueJobFile, formiqa::kDupJobFile, formiqa::kDlListFile})
    dir.write(dir.data() / name, bytes);

  checkJob(formiqa::loadSavedIssueJob());
  checkJob(formiqa::loadSavedDupJob());

  std::vector<formiqa::DlRow> list = formiqa::loadDlList();
  nlohmann::json saved = nlohmann::json::array();
  for (const formiqa::DlRow& row : list) {
    if (row.Status == formiqa::RowState::running) std::abort();
    saved.push_back(formiqa::toJSON(row));
  }
  std::optional<std::vector<formiqa::DlRow>> again = formiqa::dlRowsFromJSON(saved);
  if (!again || again->size() != list.size()) std::abort();
  for (size_t i = 0; i < list.size(); ++i)
    if (!((*again)[i] == list[i])) std::abort();
  return 0;
}
