#pragma once
// How a page step failed. Runs decide by the kind; the text is what the clerk reads of it in the
// log and the job files.
#include <expected>
#include <string>
#include <string_view>

namespace formiqa {

struct StepFailure {
  enum class Kind {
    pageChanged,      // the page the step was meant for went away (a new page, a crash) before it answered
    timedOut,         // no answer within the step's limit
    notOnPortalPage,  // the window shows no page that runs steps
    sessionEnded,     // the portal answered the page's own request with its login page
    page,             // the page script's own error, with its text
  };
  Kind kind = Kind::page;
  std::string text;

  static StepFailure pageChanged() { return {Kind::pageChanged, "page changed"}; }
  static StepFailure timedOut(const std::string& step) { return {Kind::timedOut, "Timed out (" + step + ")"}; }
  static StepFailure notOnPortalPage() { return {Kind::notOnPortalPage, "not on portal page"}; }
  // An error a page posted for a step, with its code when it has one: the page's step dispatcher
  // codes a document that has moved on and a window without the dispatcher, which are the host's
  // kinds, and the page's fetch codes the portal's login page; anything else is the page's.
  static StepFailure fromPage(std::string text, std::string_view code = "") {
    if (code == "pageChanged") return pageChanged();
    if (code == "notOnPortalPage") return notOnPortalPage();
    if (code == "sessionEnded") return {Kind::sessionEnded, std::move(text)};
    return {Kind::page, std::move(text)};
  }
};

// A page step's answer: the raw JSON text of its value, or how it failed.
using StepResult = std::expected<std::string, StepFailure>;

}  // namespace formiqa
