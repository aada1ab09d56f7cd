#pragma once
// What the portal said in answer to a press (Create, Apply Changes): the message boxes a page step
// lists, each {"text", "success"}, that were not on the page before the press. A notice the portal
// shows on every page, or the success message of an earlier press still on the form, is no answer.
#include "app/step_failure.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace formiqa {

struct PortalAnswer {
  std::vector<std::string> errors;     // boxes that came with the press and tell of no success
  std::vector<std::string> successes;  // boxes that came with the press and tell of a success

  // The error texts joined by " | ".
  std::string errorText() const;
  // The success texts joined by a space.
  std::string successText() const;
};

// The boxes of `now` whose text no box of `before` has; either may be anything a step answered.
PortalAnswer newMessages(const nlohmann::json& now, const nlohmann::json& before);

// Whether a look at the page (a step's answer with "leaving") came from a document that has begun
// to make way for the next one: the press's request is in flight, and what it shows is no answer.
bool leavingPage(const nlohmann::json& look);

// Whether a press step (create, dupSave) that failed so may have pressed all the same: the page went
// away under it, or its answer never came. The page's own error, and a window without a portal page
// to run it, come before any press.
bool mayHavePressed(const StepFailure& failure);

}  // namespace formiqa
