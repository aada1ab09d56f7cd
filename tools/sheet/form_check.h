#pragma once
// The form check both sheet tools share: the page step formCheck looks on the tool's portal form
// for every field and button its run needs, the way the fill steps find them. A run checks before
// its first row and stops before any row when one is missing (a portal release may rename a
// label); the clerk checks any time the tool is idle with "Check the form".
#include "app/app.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace formiqa {

// A field or button the form must have. A field with an `id` is found by that element id, else by
// its label; a button by its APEX `request`, else by its label. With `needs`, the entry is on the
// page only while the element of that id is (the items of an EXP shown after a Search).
struct FormEntry {
  std::string label;
  std::string id;
  std::string request;
  std::string needs;
};

// What a tool's form must hold, and what the clerk is told about it.
struct FormNeeds {
  std::string form;  // as the clerk knows it: "EXP Issue", "Duplicate Reporting"
  std::vector<FormEntry> fields;
  std::vector<FormEntry> buttons;
  std::string fieldsFix;   // what the clerk can do about a missing field
  std::string buttonsFix;  // and about a missing button
  std::string notShown;    // added to the outcome when entries are not on the page as it stands
};

// What the page found: the counts and the labels of what it did not.
struct FormFindings {
  int64_t fields = 0;
  std::vector<std::string> missingFields;
  std::vector<std::string> missingButtons;
  std::vector<std::string> notShown;
};

// "The EXP Issue form has no field labelled “Invoice No” — the portal may have renamed it; …";
// empty when nothing is missing.
std::string missingOnForm(const FormNeeds& needs, const FormFindings& found);
// "Form check: every field found (23 fields, Create)".
std::string foundOnForm(const FormNeeds& needs, const FormFindings& found);

struct FormCheck {
  enum class Verdict {
    found,      // everything on the page as it stands
    missing,    // a field or button is not there: `text` says which
    unchecked,  // the form was not on the page, or the step failed: `text` says why
  };
  Verdict verdict = Verdict::unchecked;
  std::string text;
};

// Where the tool's form is and how its page report shows it.
struct FormPage {
  std::string address;  // the remembered address of the form; empty when unknown
  std::function<bool(const PageInfo&)> showsForm;
  // Ends the wait after opening the address: the form, a login page, or another page it led to.
  std::function<bool(const PageInfo&)> arrived;
  std::chrono::milliseconds openWait;
  std::string openFirst;  // why there is nothing to check when the address is unknown
};

// Checks the form of the page shown now, or, when that page is not the form, of the form opened at
// its address. The page marks what it found and lists what it did not.
FormCheck checkForm(App& app, const FormNeeds& needs, const FormPage& form);

// The "Check the form" command of a tool, while no job runs: the configuration read afresh
// (`readConfig`), the check, and its outcome in the log. Answers the outcome's text; refuses with
// the reason when there was no form to check.
Result<nlohmann::json> checkFormCommand(App& app, const std::function<void()>& readConfig,
                                        const std::function<FormCheck()>& check);

}  // namespace formiqa
