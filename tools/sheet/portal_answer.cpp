/*
 * Sorts the message boxes seen after a press into errors and successes, leaving out those whose
 * text was already there before it. The page's JSON is taken as it comes: a value of the wrong
 * shape counts as no list, no text or no flag and does not raise an error. Repeats stay in the
 * lists and are dropped only when the texts are joined.
 */
#include "tools/sheet/portal_answer.h"

#include "common/json_member.h"

#include <algorithm>

namespace formiqa {

using nlohmann::json;

namespace {

// Anything but an array gives no texts, so with nothing listed before, every box that has a text
// counts as new.
std::vector<std::string> textsOf(const json& boxes) {
  std::vector<std::string> texts;
  if (boxes.is_array())
    for (const json& box : boxes) texts.push_back(textMember(box, "text"));
  return texts;
}

// A text already within the joined ones (an error both in the page's list and beside its item,
// the list's box holding its heading too) is given once.
std::string joined(const std::vector<std::string>& texts, const std::string& between) {
  // Each text is looked for in what has been joined so far, so "A" and "B" give "A | B", while a
  // text inside an earlier one adds nothing. An empty text is always found and so adds no
  // separator.
  std::string all;
  for (const std::string& text : texts)
    if (all.find(text) == std::string::npos) all += (all.empty() ? "" : between) + text;
  return all;
}

}  // namespace

std::string PortalAnswer::errorText() const { return joined(errors, " | "); }

std::string PortalAnswer::successText() const { return joined(successes, " "); }

PortalAnswer newMessages(const json& now, const json& before) {
  PortalAnswer answer;
  if (!now.is_array()) return answer;
  std::vector<std::string> earlier = textsOf(before);
  for (const json& box : now) {
    std::string text = textMember(box, "text");
    if (text.empty() || std::ranges::find(earlier, text) != earlier.end()) continue;
    auto flag = box.find("success");
    // The type is checked before the value is read, as get would throw on another type. A box with
    // a missing or non-boolean flag counts as an error.
    bool success = flag != box.end() && flag->is_boolean() && flag->get<bool>();
    (success ? answer.successes : answer.errors).push_back(std::move(text));
  }
  return answer;
}

bool leavingPage(const json& look) {
  if (!look.is_object()) return false;
  auto leaving = look.find("leaving");
  return leaving != look.end() && leaving->is_boolean() && leaving->get<bool>();
}

// In these two cases a press cannot be ruled out; every other kind answers false.
bool mayHavePressed(const StepFailure& failure) {
  return failure.kind == StepFailure::Kind::pageChanged || failure.kind == StepFailure::Kind::timedOut;
}

}  // namespace formiqa
