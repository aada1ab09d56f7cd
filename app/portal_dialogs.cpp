// The boxes pages open: the portal's alert and confirm texts for the runs, answered by the host
// only while a run waits for the portal's answer to a press; Formiqa's own questions and every
// other box are left to the clerk.
#include "app/app.h"
#include "app/log_file.h"

namespace formiqa {

namespace {

// The page script tells the host of its own question just before it asks. That word comes before
// the box's event (the renderer sends both, in that order, on its frame's channel); the host still
// waits this long before it answers a box, so that a late word keeps a question of its own from
// being answered.
constexpr auto kQuestionWordWait = std::chrono::milliseconds(300);
// How long a question of Formiqa's own is known as such, and how many are kept.
constexpr auto kOwnQuestionKept = std::chrono::seconds(30);
constexpr size_t kOwnQuestionsKept = 8;

bool answerable(const PortalDialog& dialog) {
  return dialog.fromPortal && (dialog.type == "alert" || dialog.type == "confirm");
}

}  // namespace

void App::answerPortalDialogs(bool on) { lockState()->answeringDialogs = on; }

void App::noteOwnQuestion(const std::string& text) {
  auto state = lockState();
  state->ownQuestions.emplace_back(text, Clock::now());
  if (state->ownQuestions.size() > kOwnQuestionsKept) state->ownQuestions.pop_front();
}

bool App::isOwnQuestion(const std::string& text) {
  auto state = lockState();
  auto since = Clock::now() - kOwnQuestionKept;
  for (const auto& [question, askedAt] : state->ownQuestions)
    if (question == text && askedAt >= since) return true;
  return false;
}

bool App::answeringPortalDialogs() { return lockState()->answeringDialogs; }

// Prompts, leave-page boxes and boxes of other sites are the clerk's alone, as they always were.
void App::onDialog(const PortalDialog& dialog) {
  if (!answerable(dialog) || isOwnQuestion(dialog.message)) return;
  addAlert(dialog.message);
  if (!answeringPortalDialogs()) return;
  startTask([this, dialog] {
    if (!tasks_.pause(kQuestionWordWait) || isOwnQuestion(dialog.message) || !answeringPortalDialogs()) return;
    logf("the portal's %s box answered OK during the run", dialog.type);
    b.answerDialog(true);
  });
}

}  // namespace formiqa
