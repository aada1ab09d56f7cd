#pragma once
// How a page step failed. Runs decide by the kind; the text is what the clerk reads of it in the
// log and the job files.
#include <expected>
#include <string>

namespace formiqa {

struct StepFailure {
  enum class Kind {
    pageChanged,      // the page the step was meant for went away (a new page, a crash) before it answered
    timedOut,         // no answer within the step's limit
    notOnPortalPage,  // the window shows no page that runs steps
    page,             // the page script's own error, with its text
  };
  Kind kind = Kind::page;
  std::string text;

  static StepFailure pageChanged() { return {Kind::pageChanged, "page changed"}; }
  static StepFailure timedOut(const std::string& step) { return {Kind::timedOut, "Timed out (" + step + ")"}; }
  static StepFailure notOnPortalPage() { return {Kind::notOnPortalPage, "not on portal page"}; }
  // An error a page posted for a step. The page's step dispatcher answers with the host's own texts
  // for a document that has moved on and for a window without the dispatcher: those are the host's
  // kinds; anything else is the page's.
  static StepFailure fromPage(std::string text) {
    if (text == pageChanged().text) return pageChanged();
    if (text == notOnPortalPage().text) return notOnPortalPage();
    return {Kind::page, std::move(text)};
  }
};

// A page step's answer: the raw JSON text of its value, or how it failed.
using StepResult = std::expected<std::string, StepFailure>;

}  // namespace formiqa
