/*
 * Lists the labels and the button that the issue form must show for the configuration and has
 * checkForm compare them with the page. The configuration and the address are copied under the
 * tool's lock first, so the check, with its wait of up to 45 seconds, runs without holding it.
 */
#include "tools/issue/issue_form_check.h"

#include "app/portal_address.h"
#include "tools/issue/issue_tool.h"

#include <algorithm>

namespace formiqa {

using namespace std::chrono_literals;

namespace {

// As long as a row waits for the form to open.
constexpr auto kFormOpenWait = 45s;

// A contract label that is also in the field map ends up in the list once, at its first place.
void addLabel(std::vector<FormEntry>& fields, const std::string& label) {
  bool known = std::any_of(fields.begin(), fields.end(), [&](const FormEntry& f) { return f.label == label; });
  if (!known) fields.push_back({label, "", "", ""});
}

}  // namespace

FormNeeds issueFormNeeds(const FillerCfg& cfg) {
  FormNeeds needs{.form = "EXP Issue",
                  .fields = {},
                  .buttons = {{cfg.CreateLabel, "", "", ""}},
                  .fieldsFix = "change the field map (Settings)",
                  .buttonsFix = "change the Create label (Settings)",
                  .notShown = ""};
  addLabel(needs.fields, cfg.ContractLabel);
  for (const Field& field : cfg.Fields) addLabel(needs.fields, field.Label);
  return needs;
}

FormCheck checkIssueForm(IssueTool& issue) {
  FillerCfg cfg;
  std::string formURL;
  {
    std::lock_guard lock(issue.mu);
    cfg = issue.cfg;
    formURL = portalAddressOnly(issue.formURL);
  }
  FormPage page{
      .address = formURL,
      .showsForm = [](const PageInfo& p) { return p.HasForm; },
      .arrived = [](const PageInfo& p) {
        // A login page, or a portal page whose URL lacks ":419:", also ends the wait, so landing
        // on the wrong page does not use up the whole 45 seconds.
        return p.HasForm || p.IsLogin || (p.Portal && p.URL.find(":419:") == std::string::npos);
      },
      .openWait = kFormOpenWait,
      .openFirst = "Open Transaction → EXP Issue on the portal once, then check the form again"};
  return checkForm(issue.app, issueFormNeeds(cfg), page);
}

void addIssueFormCheckCommand(IssueTool& issue) {
  issue.addCommand("issueCheckForm", [](IssueTool& tool, const Args&) {
    return checkFormCommand(tool.app, [&tool] { tool.applyFillerConfig(); }, [&tool] { return checkIssueForm(tool); });
  });
}

}  // namespace formiqa
