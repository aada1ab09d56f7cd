#include "apex_client_script.hpp"

const std::string_view apexClientScript = R"JS(
(function () {
  "use strict";

  function pageForm() {
    return document.getElementById("wwvFlowForm");
  }

  function item(id) {
    var node = document.getElementById(id);
    return {
      id: id,
      node: node,
      getValue: function () {
        if (!node) return "";
        if (node.type === "checkbox") return node.checked ? node.value : "";
        return node.value;
      },
      setValue: function (value) {
        if (!node) return;
        node.value = value === null || value === undefined ? "" : String(value);
        node.dispatchEvent(new Event("change", { bubbles: true }));
      }
    };
  }

  function isEnterKey(event) {
    return event.key === "Enter" || event.keyCode === 13;
  }

  // submit("REQUEST") or submit({request, set: {ITEM: value}, submitIfEnter: keyEvent}).
  // With submitIfEnter the page is only submitted when that event is the Enter key.
  function submit(options) {
    var settings = typeof options === "string" ? { request: options } : (options || {});
    if (settings.submitIfEnter) {
      if (!isEnterKey(settings.submitIfEnter)) return true;
      settings.submitIfEnter.preventDefault();
    }
    var form = pageForm();
    if (!form) return false;
    Object.keys(settings.set || {}).forEach(function (name) {
      item(name).setValue(settings.set[name]);
    });
    form.querySelector("#pRequest").value = settings.request || "";
    form.submit();
    return false;
  }

  window.apex = { item: item, submit: submit, page: { submit: submit } };
})();
)JS";
