/*
 * Builds a page's refusal script by splicing three C++ strings into fixed JavaScript, so one
 * template serves both the error-box and the alert answer.
 */
#include "duplicate_script.hpp"

#include "html_text.hpp"

std::string duplicateRefusalScript(const std::string& errorBox, const std::string& alertText,
                                   const std::string& reloadAddress) {
  // The slots carry no quotes of their own, so scriptString has to return a whole JavaScript
  // literal, not just escaped text.
  return R"JS(
(function () {
  "use strict";
  var errorBox = )JS" + scriptString(errorBox) + R"JS(;
  var alertText = )JS" + scriptString(alertText) + R"JS(;
  var reloadAddress = )JS" + scriptString(reloadAddress) + R"JS(;

  // As the server's validation would answer through AJAX: the error shows in place.
  function showError() {
    var area = document.getElementById("APEX_ERROR_MESSAGE");
    if (area) area.outerHTML = errorBox;
  }

  document.addEventListener("apexbeforepagesubmit", function (event) {
    if (event.detail !== "SAVE") return;
    apex.event.gCancelFlag = true;
    if (errorBox) {
      setTimeout(showError, 300);
      return;
    }
    alert(alertText);
    window.location.href = reloadAddress;
  });
})();
)JS";
}
