/*
 * Holds the browser code that puts the global apex object on a page. It works on the form
 * wwvFlowForm and its hidden fields: submit writes the request name into pRequest and sends the
 * form, while process copies the application, page and session fields into a background POST and
 * hands back the parsed JSON. Both reach the fields by id, so those ids must stay the same as in
 * the page markup.
 */
#include "apex_client_script.hpp"

// The order inside submit matters. Items from set are filled first, so handlers of
// apexbeforepagesubmit see the new values. The cancel flag is cleared before the event so that an
// earlier refusal does not block this submit, and since dispatchEvent runs its handlers before
// returning, the flag can be read right after it. A key other than Enter returns true, which lets
// an inline handler keep the key's normal effect; the other paths return false.
const std::string_view apexClientScript = R"JS(
(function () {
  "use strict";

  function pageForm() {
    return document.getElementById("wwvFlowForm");
  }

  // A JET date picker holds its value in its inner input, which exists only once built.
  function valueNode(node) {
    return node.tagName === "OJ-INPUT-DATE" ? node.querySelector("input") : node;
  }

  function item(id) {
    var node = document.getElementById(id);
    return {
      id: id,
      node: node,
      getValue: function () {
        var holder = node && valueNode(node);
        if (!holder) return "";
        if (holder.type === "checkbox") return holder.checked ? holder.value : "";
        return holder.value;
      },
      setValue: function (value) {
        var holder = node && valueNode(node);
        if (!holder) return;
        holder.value = value === null || value === undefined ? "" : String(value);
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
    // The page's own handlers may refuse the submit, as APEX dynamic actions on
    // "Before Page Submit" do by setting apex.event.gCancelFlag.
    apex.event.gCancelFlag = false;
    document.dispatchEvent(new CustomEvent("apexbeforepagesubmit", { detail: settings.request || "" }));
    if (apex.event.gCancelFlag) {
      apex.event.gCancelFlag = false;
      return false;
    }
    form.querySelector("#pRequest").value = settings.request || "";
    form.submit();
    return false;
  }

  // An application process run on the server: answers a promise of its JSON reply.
  function process(name, data) {
    var form = pageForm();
    var body = new URLSearchParams();
    body.set("p_flow_id", form.querySelector("#pFlowId").value);
    body.set("p_flow_step_id", form.querySelector("#pFlowStepId").value);
    body.set("p_instance", form.querySelector("#pInstance").value);
    body.set("p_request", "APPLICATION_PROCESS=" + name);
    Object.keys(data || {}).forEach(function (key) { body.set(key, data[key]); });
    return fetch("wwv_flow.ajax", { method: "POST", body: body, credentials: "same-origin" }).then(function (reply) {
      if (!reply.ok) throw new Error("HTTP " + reply.status);
      return reply.json();
    });
  }

  window.apex = {
    item: item,
    submit: submit,
    page: { submit: submit },
    server: { process: process },
    event: { gCancelFlag: false }
  };
})();
)JS";
