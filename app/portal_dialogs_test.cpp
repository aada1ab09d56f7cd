// The boxes pages open: which texts reach the runs, and which boxes the host answers.
#include "app/app.h"
#include "app/test_support.h"

namespace formiqa {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::eventually;
using testing::sentFrom;

const std::string kPortal = "http://127.0.0.1:4567/ords/f?p=112:1:55";

class PortalDialogs : public testing::RunTest {
 protected:
  std::string lastAlert() {
    auto host = app.lockState();
    return host->lastAlert;
  }
  size_t answers() { return bridge.texts("dialog", "accept").size(); }
  void askOwnQuestion(const std::string& text) {
    app.onMessage(json{{"t", "ask"}, {"msg", text}}.dump(), sentFrom(kPortal));
  }
};

TEST_F(PortalDialogs, APortalBoxIsAnsweredOnlyWhileARunWaitsForTheAnswerToAPress) {
  app.onDialog({"alert", "Shown before the press", true});
  EXPECT_EQ(lastAlert(), " Shown before the press");
  {
    PortalDialogsAnswered answering(app);
    app.onDialog({"confirm", "EXP No 1234 created. Print it?", true});
    ASSERT_TRUE(eventually([&] { return answers() == 1; }));
    EXPECT_EQ(lastAlert(), " Shown before the press EXP No 1234 created. Print it?");
  }
  app.onDialog({"confirm", "Delete this row?", true});
  EXPECT_TRUE(lastAlert().ends_with("Delete this row?"));
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(answers(), 1u) << "after the run's wait the box is the clerk's";
}

// Every box here is left alone, even while a run waits; the pause lets the answer to each be seen.
TEST_F(PortalDialogs, OwnQuestionsPromptsAndOtherSitesBoxesAreTheClerks) {
  PortalDialogsAnswered answering(app);
  askOwnQuestion("A job is running. Going Home will stop it. Continue?");
  app.onDialog({"confirm", "A job is running. Going Home will stop it. Continue?", true});
  app.onDialog({"confirm", "Remove this saved portal login?", true});
  askOwnQuestion("Remove this saved portal login?");  // a word late for the box: it is not answered
  app.onDialog({"prompt", "Your name?", true});
  app.onDialog({"beforeunload", "", true});
  app.onDialog({"alert", "Another site", false});
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(answers(), 0u);
  for (const char* text : {"Going Home", "Your name", "Another site"})
    EXPECT_EQ(lastAlert().find(text), std::string::npos) << text << " is no answer of the portal's to a press";
}

// "৳" is three bytes: however the cut falls, no character is split.
TEST_F(PortalDialogs, AlertTextsKeepOnlyTheLatestWholeCharacters) {
  std::string taka;
  for (int i = 0; i < 3000; ++i) taka += "৳";
  for (int i = 0; i < 3; ++i) app.onDialog({"alert", taka, true});
  app.onDialog({"alert", "Contract not found", true});
  std::string kept = lastAlert();
  EXPECT_TRUE(kept.ends_with("৳ Contract not found"));
  EXPECT_LE(kept.size(), kAlertKept);
  EXPECT_TRUE(kept.starts_with("৳"));
  EXPECT_TRUE(json::accept(json(kept).dump())) << "valid UTF-8";
  std::string log = testing::readFile(temp.data() / "app.log");
  EXPECT_LT(log.size(), 4 * (kAlertKept + 100)) << "each alert's log line is cut too";
  EXPECT_NE(log.find("portal alert: Contract not found"), std::string::npos);
}

}  // namespace
}  // namespace formiqa
