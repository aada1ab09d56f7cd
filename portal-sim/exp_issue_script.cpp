#include "exp_issue_script.hpp"

// Enter in the contract box asks the server (process LOAD_CONTRACT) and fills the
// items it answers with. Leaving the box does not: the contract is loaded on Enter.
// window.simLookup paces it: a delay before asking, and how many requests it takes
// (each started when the one before it ended; the last one's answer counts).
const std::string_view expIssueScript = R"JS(
(function () {
  "use strict";
  var box = document.getElementById("P419_TOS_NO");
  var status = document.getElementById("P419_TOS_NO_STATUS");
  if (!box) return;
  var loading = "";

  function show(text) {
    if (status) status.textContent = text;
  }

  function load() {
    var contract = box.value.trim();
    if (!contract || contract === loading) return;
    loading = contract;
    show("Loading contract\u2026");
    var pace = window.simLookup || { delayMs: 0, requests: 1 };
    var ask = function () { return apex.server.process("LOAD_CONTRACT", { x01: contract }); };
    var asked = new Promise(function (resolve) { setTimeout(resolve, pace.delayMs); }).then(ask);
    for (var i = 1; i < pace.requests; i++) asked = asked.then(ask);
    asked.then(function (answer) {
      loading = "";
      if (box.value.trim() !== contract) return;  // another number was typed meanwhile
      if (answer.error) {
        show(answer.error);
        return;
      }
      Object.keys(answer.items).forEach(function (id) { apex.item(id).setValue(answer.items[id]); });
      show("Contract loaded");
    }, function () {
      loading = "";
      show("The contract could not be loaded");
    });
  }

  box.addEventListener("keydown", function (event) {
    if (event.key === "Enter" || event.keyCode === 13) {
      event.preventDefault();
      load();
    }
  });
})();
)JS";
