// What counts as the portal's answer to a press: the boxes that came with it, and which failed
// press steps may have pressed all the same.
#include "tools/sheet/portal_answer.h"

#include <gtest/gtest.h>

namespace formiqa {
namespace {

using nlohmann::json;

// Builds a box as a page step lists it, an error unless told otherwise.
json box(const std::string& text, bool success = false) { return {{"text", text}, {"success", success}}; }

// Runs each pair of lists through newMessages and compares the joined texts, so it covers both the
// sorting of the boxes and the dropping of repeats.
TEST(NewMessages, OnlyBoxesThatWereNotThereBeforeAreTheAnswer) {
  // The notice is in both lists in most cases and must then stay out of the answer. In the case
  // with nothing listed before it has nothing to be compared with, and comes out as an error.
  const json notice = box("Notice: EXP Online will be unavailable on Friday");
  // A success left from an earlier press, which must not pass for the answer to this one.
  const json earlier = box("EXP No 0002859-000100-2026 created successfully.", true);
  struct Case {
    const char* name;
    // Both are plain JSON values and not arrays, so that null, a bare string and odd entries can
    // be passed too.
    json now, before;
    // An empty text here means that no box of that kind may come through.
    std::string errors, successes;
  } cases[] = {
      {"the same boxes as before", json::array({notice, earlier}), json::array({notice, earlier}), "", ""},
      {"a new error beside the notice", json::array({notice, box("Invoice No must have some value")}),
       json::array({notice}), "Invoice No must have some value", ""},
      {"a new success, the earlier one gone", json::array({notice, box("Saved.", true)}),
       json::array({notice, earlier}), "", "Saved."},
      {"an error in the page's list and again beside its item, given once",
       json::array({box("1 error has occurred\nQuantity must be numeric"), box("Quantity must be numeric")}),
       json::array(), "1 error has occurred\nQuantity must be numeric", ""},
      {"two new errors", json::array({box("A"), box("B")}), json::array(), "A | B", ""},
      {"nothing listed before", json::array({notice}), json(), "Notice: EXP Online will be unavailable on Friday", ""},
      {"boxes without a text or no list at all", json::array({json::object(), 7, box("")}), json::array(), "", ""},
      {"not a list", json("Saved"), json::array(), "", ""},
  };
  for (const Case& c : cases) {
    PortalAnswer answer = newMessages(c.now, c.before);
    EXPECT_EQ(answer.errorText(), c.errors) << c.name;
    EXPECT_EQ(answer.successText(), c.successes) << c.name;
  }
}

// Covers both sides: a changed page and a timeout leave the press open, while a missing portal
// page and the page's own error rule it out.
TEST(MayHavePressed, AStepThatLostItsPageOrItsAnswerMayHavePressed) {
  EXPECT_TRUE(mayHavePressed(StepFailure::pageChanged()));
  EXPECT_TRUE(mayHavePressed(StepFailure::timedOut("create")));
  EXPECT_FALSE(mayHavePressed(StepFailure::notOnPortalPage()));
  EXPECT_FALSE(mayHavePressed(StepFailure::fromPage("URI malformed")));
}

}  // namespace
}  // namespace formiqa
