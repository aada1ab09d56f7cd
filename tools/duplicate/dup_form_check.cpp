#include "tools/duplicate/dup_form_check.h"

#include "app/portal_address.h"
#include "tools/duplicate/dup_tool.h"

namespace formiqa {

namespace {

// Shown with an EXP found by a Search, as the run's search check reads it.
constexpr const char* kShownExp = "P3_EXP_SERIAL";

}  // namespace

FormNeeds dupFormNeeds(const DupCfg& cfg) {
  FormNeeds needs{.form = "Duplicate Reporting",
                  // label, element id, APEX request, the element it needs on the page
                  .fields = {{"AD Code", "P3_ADSCODE2", "", ""},
                             {"EXP Serial", "P3_EXP_SERIAL2", "", ""},
                             {"EXP Year", "P3_EXP_YEAR2", "", ""}},
                  .buttons = {{"Search", "", "SEARCH", ""}, {"Apply Changes", "", "SAVE", kShownExp}},
                  .fieldsFix = "change the field map (Settings)",
                  .buttonsFix = "Formiqa needs an update for it",
                  .notShown = "the EXP's items and Apply Changes show after a Search: search an EXP on the page, "
                              "then check again to check them too"};
  for (const DupField& field : cfg.Fields) {
    // An entry without an item is never on any page; the fill passes it over too.
    if (field.Item.empty()) continue;
    std::string label = field.Cols.empty() || field.Cols.front().empty() ? field.Item : field.Cols.front();
    needs.fields.push_back({label, field.Item, "", kShownExp});
  }
  return needs;
}

FormCheck checkDupForm(DupTool& dup) {
  std::shared_ptr<const DupCfg> cfg = activeDupCfg(dup);
  std::string pageURL;
  {
    std::lock_guard lock(dup.mu);
    pageURL = portalAddressOnly(dup.pageURL);
  }
  FormPage page{.address = pageURL,
                .showsForm = [](const PageInfo& p) { return p.HasDup; },
                .arrived = [](const PageInfo& p) { return p.Portal; },
                .openWait = std::chrono::milliseconds(cfg->PageWait),
                .openFirst = "Open Export → Duplicate Reporting on the portal once, then check the form again"};
  return checkForm(dup.app, dupFormNeeds(*cfg), page);
}

void addDupFormCheckCommand(DupTool& dup) {
  dup.app.addCommand("dupCheckForm", [&dup](App&, const Args&) {
    return checkFormCommand(dup.app, [&dup] { refreshDupCfg(dup); }, [&dup] { return checkDupForm(dup); });
  });
}

}  // namespace formiqa
