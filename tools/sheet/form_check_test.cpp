// What the clerk is told of a form check: each missing field and button named, and what was found.
#include "tools/sheet/form_check.h"

#include <gtest/gtest.h>

namespace formiqa {
namespace {

// Ids and requests stay empty because the two functions tested here work from labels and texts
// alone. The designated initializers must follow the order of FormNeeds' members.
const FormNeeds kNeeds{.form = "Duplicate Reporting",
                       .fields = {{"AD Code", "", "", ""}, {"Invoice No", "", "", "P3_EXP_SERIAL"}},
                       .buttons = {{"Search", "", "", ""}, {"Apply Changes", "", "", "P3_EXP_SERIAL"}},
                       .fieldsFix = "change the field map (Settings)",
                       .buttonsFix = "Formiqa needs an update for it",
                       .notShown = "the EXP's items show after a Search"};

// The cases step through nothing missing, one button, two buttons, and one of each kind, where the
// nouns stay singular but the pronoun turns to "them".
TEST(FormCheck, TheMessageNamesEveryMissingFieldAndButton) {
  struct Case {
    std::vector<std::string> fields, buttons;
    const char* message;
  } cases[] = {
      {{}, {}, ""},
      {{}, {"Search"},
       "The Duplicate Reporting form has no button “Search” — the portal may have renamed it; Formiqa needs an update "
       "for it"},
      {{}, {"Search", "Apply Changes"},
       "The Duplicate Reporting form has no buttons “Search”, “Apply Changes” — the portal may have renamed them; "
       "Formiqa needs an update for it"},
      {{"Invoice No"}, {"Search"},
       "The Duplicate Reporting form has no field labelled “Invoice No” and no button “Search” — the portal may have "
       "renamed them; change the field map (Settings); Formiqa needs an update for it"},
  };
  for (const Case& c : cases) {
    // The field count is 0 in each case since missingOnForm does not read it.
    FormFindings found{0, c.fields, c.buttons, {}};
    EXPECT_EQ(missingOnForm(kNeeds, found), c.message);
  }
}

TEST(FormCheck, WhatWasFoundCountsTheFieldsAndNamesTheButtonsOnThePage) {
  EXPECT_EQ(foundOnForm(kNeeds, {2, {}, {}, {}}), "Form check: every field found (2 fields, Search, Apply Changes)");
  // The count is taken from the findings, not from the two fields in kNeeds. "Apply Changes" drops
  // out of the buttons as not shown, and the hint about a Search follows.
  EXPECT_EQ(foundOnForm(kNeeds, {1, {}, {}, {"Invoice No", "Apply Changes"}}),
            "Form check: every field found (1 field, Search); the EXP's items show after a Search");
}

}  // namespace
}  // namespace formiqa
