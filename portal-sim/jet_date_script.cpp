/*
 * Holds the script that builds the page's date pickers in the browser. It sets each element's
 * disabled property at once and adds the inner input and trigger only after that element's own
 * delay, so code that fills the field must wait for the input to appear.
 */
#include "jet_date_script.hpp"

// The value attribute and the disabled property are read when the input is built, so changes made
// during the delay count. A missing or unreadable delay is taken as 0, which still builds after
// the running script has ended.
const std::string_view jetDateScript = R"JS(
(function () {
  "use strict";

  // The built component: a text field container with the input (it posts
  // under the item's name) and the calendar trigger.
  function build(node) {
    var input = document.createElement("input");
    input.type = "text";
    input.id = node.id + "|input";
    input.name = node.id;
    input.className = "oj-inputdatetime-input oj-component-initnode";
    input.placeholder = node.getAttribute("data-format") || "";
    input.value = node.getAttribute("value") || "";
    input.disabled = node.disabled;
    var trigger = document.createElement("span");
    trigger.className = "oj-inputdatetime-input-trigger";
    trigger.innerHTML = '<span class="oj-inputdatetime-calendar-icon oj-component-icon" role="img" title="Select Date."></span>';
    var container = document.createElement("div");
    container.className = "oj-text-field-container";
    container.appendChild(input);
    container.appendChild(trigger);
    node.appendChild(container);
    node.classList.add("oj-inputdatetime-date-only", "oj-component", "oj-complete");
  }

  document.querySelectorAll("oj-input-date").forEach(function (node) {
    // JET components carry their state as properties, the built ones and the pending alike.
    node.disabled = node.hasAttribute("disabled");
    setTimeout(function () { build(node); }, Number(node.getAttribute("data-sim-build-ms")) || 0);
  });
})();
)JS";
