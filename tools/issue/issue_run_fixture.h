#pragma once
// The EXP Issue run's test fixture: a scripted EXP Issue form and an App with the EXP Issue tool and
// a job loaded on it.
#include "app/files.h"
#include "tools/issue/issue_files.h"
#include "tools/sheet/sheet_job.h"
#include "tools/issue/issue_test_support.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace formiqa::testing {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

inline const std::string kForm = "http://127.0.0.1:4567/ords/f?p=112:419:55";
inline const std::string kLogin = "http://127.0.0.1:4567/ords/f?p=112:101:0";
inline const std::string kEarlierExp = "Last EXP issued: 0002859-000100-2026";

// The EXP Issue form as the run meets it; what it does is set before the run starts.
class ScriptedPage {
 public:
  ScriptedPage(App& app, RecordingBridge& bridge)
      : portal_(app, bridge, [this](const std::string&) { navigated(); },
                [this](int64_t id, const std::string& name, const json& args) { step(id, name, args); }) {}

  bool loginOnNavigate = false;
  json fillAnswer = {{"issues", json::array()}, {"oldText", kEarlierExp}};
  int fillPageChanges = 0;  // how many fills the page is replaced under
  json createAnswer = true;
  std::string createError;  // the create step fails with this page error instead
  std::string alertOnCreate;
  std::string textAfterCreate = kEarlierExp + " EXP No 0002859-000123-2026 created successfully";
  json boxesOnEveryPage = json::array();  // message boxes the form shows before Create and after it
  std::string errAfterCreate;             // an error box that comes with the answer
  std::string successAfterCreate;         // a success box that comes with the answer
  bool leavingAfterCreate = false;        // the clicked page stays, its request in flight
  std::vector<std::string> missingLabels;  // what the form check does not find on the form
  std::atomic<int> creates = 0;
  std::atomic<int> fills = 0;
  std::atomic<int> formChecks = 0;
  std::function<void()> duringFill;
  std::function<void()> duringCreate;

  // The labels the last form check looked for.
  std::vector<std::string> checkedLabels() {
    std::lock_guard lock(checkedMu_);
    return checkedLabels_;
  }

  void report(const std::string& url, bool hasForm, bool isLogin) {
    portal_.report(url, {{"hasForm", hasForm}, {"isLogin", isLogin}});
  }

 private:
  void navigated() {
    afterCreate_ = false;
    loginOnNavigate ? report(kLogin, false, true) : report(kForm, true, false);
  }

  void step(int64_t id, const std::string& name, const json& args) {
    if (name == "formCheck") {
      ++formChecks;
      std::vector<std::string> labels;
      for (const json& field : args["fields"]) labels.push_back(field["label"].get<std::string>());
      {
        std::lock_guard lock(checkedMu_);
        checkedLabels_ = labels;
      }
      int64_t found = static_cast<int64_t>(labels.size() - missingLabels.size());
      portal_.answer(id, {{"fields", found}, {"buttons", 1}, {"missingFields", missingLabels},
                          {"missingButtons", json::array()}, {"notShown", json::array()}});
    } else if (name == "fill") {
      ++fills;
      if (duringFill) duringFill();
      if (fillPageChanges > 0) {
        --fillPageChanges;
        report(kForm, true, false);
        return;
      }
      json answer = fillAnswer;
      if (answer.is_object() && !answer.contains("messages")) answer["messages"] = boxesOnEveryPage;
      portal_.answer(id, answer);
    } else if (name == "create") {
      ++creates;
      if (duringCreate) duringCreate();
      if (!createError.empty()) {
        portal_.fail(id, createError);
        return;
      }
      if (!alertOnCreate.empty()) portal_.alert(alertOnCreate);
      afterCreate_ = true;
      portal_.answer(id, createAnswer);
    } else if (name == "poll") {
      poll(id);
    } else if (name == "hasForm") {
      portal_.answer(id, false);
    } else {
      portal_.fail(id, "unknown step " + name);
    }
  }

  void poll(int64_t id) {
    json boxes = boxesOnEveryPage;
    if (afterCreate_ && !errAfterCreate.empty()) boxes.push_back({{"text", errAfterCreate}, {"success", false}});
    if (afterCreate_ && !successAfterCreate.empty()) boxes.push_back({{"text", successAfterCreate}, {"success", true}});
    std::string err;
    for (const json& box : boxes) err += box["text"].get<std::string>() + " | ";
    portal_.answer(id, {{"text", afterCreate_ ? textAfterCreate : kEarlierExp},
                        {"err", err},
                        {"messages", boxes},
                        {"ready", "complete"},
                        {"leaving", afterCreate_ && leavingAfterCreate}});
  }

  bool afterCreate_ = false;
  std::mutex checkedMu_;
  std::vector<std::string> checkedLabels_;
  testing::ScriptedPortal portal_;
};

class IssueRun : public RunTest {
 protected:
  IssueRun() {
    saveJSON("config.json", json{{"filler", {{"contract_wait", 1}, {"result_wait", 1300}, {"row_gap", 1}}}});
    page.report(kForm, true, false);  // remembers the form address
  }
  void SetUp() override {
    ASSERT_TRUE(eventually([&] { return fs::exists(dataDir() / "form-url.json"); }))
        << "the form address was not remembered";
  }

  void loadJob(size_t rows, int64_t current = 0) {
    SheetJob job;
    job.Src = "book.xlsx";
    for (size_t i = 0; i < rows; ++i)
      job.Rows.push_back({std::to_string(i + 1), "Buyer", "LC-" + std::to_string(i + 1), "", "", "", "", "", "", "INV-" + std::to_string(i + 1)});
    job.Idx = current;
    job.Opt = std::map<std::string, bool>{{"pdf", false}};
    std::lock_guard lock(issue.mu);
    issue.job = job;
  }

  SheetJob job() {
    std::lock_guard lock(issue.mu);
    return *issue.job;
  }

  // A PDF the run asked for, and what the tool was told became of it.
  struct PdfRequest {
    std::string pdfName;  // the name template of the configuration in force
    std::string exp;
    std::string invoice;
  };
  std::vector<PdfRequest> pdfRequests() {
    std::lock_guard lock(pdfMu_);
    return pdfRequests_;
  }
  // The answers to the next PDF requests, in order.
  void answerPdfs(std::deque<CreatedExpPdf> answers) {
    std::lock_guard lock(pdfMu_);
    pdfAnswers_ = std::move(answers);
  }

  IssueTool& issue = installIssueTool(app, [this](const PdfTemplates& pdf, const std::string& exp,
                                                  const std::string& invoice) { return savePdf(pdf, exp, invoice); });
  ScriptedPage page{app, bridge};

 private:
  CreatedExpPdf savePdf(const PdfTemplates& pdf, const std::string& exp, const std::string& invoice) {
    std::lock_guard lock(pdfMu_);
    pdfRequests_.push_back({pdf.name, exp, invoice});
    if (pdfAnswers_.empty()) {
      ADD_FAILURE() << "an unexpected PDF request for EXP " << exp;
      return {"Failed: no answer", true};
    }
    CreatedExpPdf answer = pdfAnswers_.front();
    pdfAnswers_.pop_front();
    return answer;
  }

  std::mutex pdfMu_;
  std::vector<PdfRequest> pdfRequests_;
  std::deque<CreatedExpPdf> pdfAnswers_;
};

}  // namespace formiqa::testing
