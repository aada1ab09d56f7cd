#include "app/failure_evidence.h"

#include "app/files.h"
#include "app/job_support.h"
#include "app/one_shot.h"

namespace formiqa {

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr auto kPictureWait = 10s;
constexpr auto kTextWait = 5s;

std::string takePicture(App& app) {
  auto slot = std::make_shared<ResultSlot<std::string>>();
  app.b.captureScreenshot([slot](std::string png) { slot->put(std::move(png)); });
  return slot->waitUntil(Clock::now() + kPictureWait).value_or("");
}

// The page's title, the portal's message and its visible text; empty when the page gave nothing.
std::string pageText(App& app) {
  auto answer = app.runStep("poll", json::object(), kTextWait);
  if (!answer) return "";
  json poll = parseAnswer(*answer);
  if (!poll.is_object()) return "";
  std::string title = app.currentPage().Title;
  return "Page: " + title + "\nPortal message: " + poll.value("err", "") + "\n\n" + poll.value("text", "") + "\n";
}

}  // namespace

void saveFailureEvidence(App& app, const std::filesystem::path& resultFile, int64_t rowNumber) {
  std::filesystem::path folder = resultFile.parent_path() / "evidence";
  std::string base = pathText(resultFile.stem()) + "_row" + std::to_string(rowNumber);
  std::error_code error;
  std::filesystem::create_directories(folder, error);

  std::string saved;
  std::string picture = takePicture(app);
  if (!picture.empty() && writeFileAtomically(folder / pathFromText(base + ".png"), picture)) saved = "evidence/" + base + ".png";
  std::string text = pageText(app);
  if (!text.empty() && writeFileAtomically(folder / pathFromText(base + ".txt"), text))
    saved += (saved.empty() ? "evidence/" : " and ") + base + ".txt";

  if (saved.empty())
    app.log("warn", "Row %d: the page could not be kept for a later look", rowNumber);
  else
    app.log("info", "Row %d: what the portal showed is saved in the Results folder: %s", rowNumber, saved);
}

}  // namespace formiqa
