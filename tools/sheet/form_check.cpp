/*
 * Checks that a portal form still has the fields and buttons a tool relies on, and words the
 * outcome for the clerk. checkForm first gets the form on the page, then runs the page step
 * formCheck and turns its answer into findings, from which either missingOnForm or foundOnForm
 * makes the text. Whatever stops the check before there are findings ends as unchecked with a
 * reason, kept apart from a form that lacks something. checkFormCommand wraps such a check for use
 * between jobs and logs its outcome.
 */
#include "tools/sheet/form_check.h"

#include "app/job_support.h"
#include "app/log_file.h"

#include <algorithm>

namespace formiqa {

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// How long a label shown without its control is looked at again (the portal's date components
// build their input after the page has loaded); the step's own limit is longer.
constexpr int64_t kControlWaitMs = 8000;
// Must stay above kControlWaitMs: with 8 of the 15 seconds spent waiting for controls, 7 are left
// for the rest of the step.
constexpr auto kCheckStepLimit = 15s;

std::string quotedList(const std::vector<std::string>& labels) {
  std::string text;
  for (const std::string& label : labels) text += (text.empty() ? "“" : ", “") + label + "”";
  return text;
}

bool listed(const std::vector<std::string>& labels, const std::string& label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// A member that is absent or not an array gives an empty list, and elements that are not strings
// are passed over. The contains test comes first because operator[] on a const json requires the
// key to exist.
std::vector<std::string> textsOf(const json& answer, const char* member) {
  std::vector<std::string> texts;
  if (!answer.contains(member) || !answer[member].is_array()) return texts;
  for (const json& text : answer[member])
    if (text.is_string()) texts.push_back(text.get<std::string>());
  return texts;
}

json entriesJSON(const std::vector<FormEntry>& entries) {
  json list = json::array();
  for (const FormEntry& e : entries)
    list.push_back({{"label", e.label}, {"id", e.id}, {"request", e.request}, {"needs", e.needs}});
  return list;
}

FormCheck unchecked(std::string why) { return {FormCheck::Verdict::unchecked, std::move(why)}; }

// The page shown now when it is the form; else the form opened at its address. The reason when
// there is no form to check.
std::optional<std::string> formShown(App& app, const FormNeeds& needs, const FormPage& form) {
  PageInfo page = app.currentPage();
  if (form.showsForm(page)) return std::nullopt;
  if (form.address.empty()) return form.openFirst;
  // Read before navigating, as the point waitPage starts from; read afterwards it could already
  // belong to the opened page.
  int64_t before = app.curSeq();
  app.b.navigate(form.address);
  auto [came, opened] = app.waitPage(before, form.openWait, form.arrived);
  if (!came) return "The " + needs.form + " form did not open";
  // The wait may also end on a login page or some other page, so its success alone does not mean
  // the form is there.
  if (form.showsForm(opened)) return std::nullopt;
  if (opened.IsLogin) return "Log in to the portal, then check the form again";
  return "The " + needs.form + " form is not on the page that opened";
}

}  // namespace

// Fields and buttons are counted apart for "no field" or "no fields", but together for "it" or
// "them": one missing field and one missing button give "no field … and no button …" followed by
// "them". The two fixes are joined by "; ", and a kind with nothing missing adds neither words nor
// fix.
std::string missingOnForm(const FormNeeds& needs, const FormFindings& found) {
  size_t fields = found.missingFields.size(), buttons = found.missingButtons.size();
  if (fields + buttons == 0) return "";
  std::string what, fix;
  if (fields > 0) {
    what = (fields == 1 ? "no field labelled " : "no fields labelled ") + quotedList(found.missingFields);
    fix = needs.fieldsFix;
  }
  if (buttons > 0) {
    what += (what.empty() ? "" : " and ") + std::string(buttons == 1 ? "no button " : "no buttons ") +
            quotedList(found.missingButtons);
    fix += (fix.empty() ? "" : "; ") + needs.buttonsFix;
  }
  return "The " + needs.form + " form has " + what + " — the portal may have renamed " +
         (fields + buttons == 1 ? "it" : "them") + "; " + fix;
}

// Meant for findings without missing entries, as the text says every field was found; checkForm
// calls it after missingOnForm gave an empty text.
std::string foundOnForm(const FormNeeds& needs, const FormFindings& found) {
  std::string counted = std::to_string(found.fields) + (found.fields == 1 ? " field" : " fields");
  // Buttons the page reported as not shown are left out, so the text does not claim they were
  // seen.
  for (const FormEntry& button : needs.buttons)
    if (!listed(found.missingButtons, button.label) && !listed(found.notShown, button.label))
      counted += ", " + button.label;
  std::string text = "Form check: every field found (" + counted + ")";
  if (!found.notShown.empty() && !needs.notShown.empty()) text += "; " + needs.notShown;
  return text;
}

FormCheck checkForm(App& app, const FormNeeds& needs, const FormPage& form) {
  if (auto why = formShown(app, needs, form)) return unchecked(*why);
  json args = {{"fields", entriesJSON(needs.fields)}, {"buttons", entriesJSON(needs.buttons)}, {"mark", true},
               {"wait", kControlWaitMs}};
  auto answered = app.runStep("formCheck", args, kCheckStepLimit);
  if (!answered) return unchecked("Could not check the " + needs.form + " form: " + answered.error().text);
  json answer = parseAnswer(*answered);
  // The number in "fields" is what marks a real answer. textsOf reads absent lists as empty, so
  // without this test an empty object would pass as a form with nothing missing. is_object goes
  // first because value throws on other JSON types.
  if (!answer.is_object() || !answer.value("fields", json()).is_number_integer())
    return unchecked("Could not check the " + needs.form + " form: the page gave no answer");
  FormFindings found{answer["fields"].get<int64_t>(), textsOf(answer, "missingFields"),
                     textsOf(answer, "missingButtons"), textsOf(answer, "notShown")};
  // Entries in notShown do not count as missing; they change the wording of a found verdict and
  // nothing else.
  std::string missing = missingOnForm(needs, found);
  if (!missing.empty()) return {FormCheck::Verdict::missing, missing};
  return {FormCheck::Verdict::found, foundOnForm(needs, found)};
}

Result<json> checkFormCommand(App& app, const std::function<void()>& readConfig,
                              const std::function<FormCheck()>& check) {
  if (!app.runningJob().empty()) return std::unexpected("Another job is running");
  // Runs before the check, so that a check built on the configuration sees the values just read.
  readConfig();
  FormCheck checked = check();
  switch (checked.verdict) {
    case FormCheck::Verdict::found: app.log("ok", "%s", checked.text); break;
    // A missing entry is still an answer: it is logged as an error, yet the command succeeds with
    // the text. Only unchecked makes the command fail.
    case FormCheck::Verdict::missing: app.log("error", "%s", checked.text); break;
    case FormCheck::Verdict::unchecked:
      logf("Form check: %s", checked.text);
      return std::unexpected(checked.text);
  }
  return json(checked.text);
}

}  // namespace formiqa
