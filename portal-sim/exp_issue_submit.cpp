/*
 * Creates EXPs from the submits of page 419 and answers its contract lookup with JSON. A CREATE
 * passes a switched failure, the form's validation and the contract checks in that order, and an
 * EXP is made only when none of them leaves an error or alert. The lookup and the create step meet
 * in the hidden P419_CONTRACT_ID, which must belong to the contract number submitted. Refusals
 * render the page again with the posted values; success redirects.
 */
#include <httplib.h>

#include <chrono>
#include <random>
#include <nlohmann/json.hpp>
#include <thread>

#include "amount_format.hpp"
#include "apex_address.hpp"
#include "contracts.hpp"
#include "exp_issue.hpp"
#include "exp_issue_form.hpp"
#include "http_replies.hpp"
#include "item_checks.hpp"
#include "pages.hpp"
#include "portal.hpp"

namespace {

// The page's items as submitted (the form posts every item under its own name).
std::map<std::string, std::string> submittedItems(const httplib::Request& request) {
  std::map<std::string, std::string> items;
  for (const auto& [name, value] : request.params) {
    // Plain assignment lets the last value of a repeated name win.
    if (name.rfind("P419_", 0) == 0) items[name] = value;
  }
  return items;
}

std::string valueOf(const std::map<std::string, std::string>& items, const std::string& id) {
  auto found = items.find(id);
  return found == items.end() ? "" : found->second;
}

// Why the contract cannot be used, empty when it can.
std::string contractProblem(const std::map<std::string, std::string>& items) {
  std::string contract = trimmed(valueOf(items, "P419_TOS_NO"));
  // The hidden id shows which contract was loaded. If the number is edited afterwards without
  // pressing Enter, the id still belongs to the earlier one and the submit is refused.
  if (valueOf(items, "P419_CONTRACT_ID") != contractId(contract)) {
    return "Master LC/Contract No " + contract + " is not loaded: press Enter in the box to load it.";
  }
  return contractRefusal(contract);
}

// What the ledger keeps of a created EXP: the items, and the labelled fields by their labels.
nlohmann::json createdDetail(const std::string& session, const std::map<std::string, std::string>& items) {
  nlohmann::json fields = nlohmann::json::object();
  for (const IssueItem& item : issueItems()) {
    // Display items are left out of the labelled fields but stay in "items" when posted. An item
    // that was not posted is stored as empty text, so its key still exists.
    if (item.kind != ItemKind::Display) fields[plainLabel(item)] = valueOf(items, item.id);
  }
  return {{"session", session},
          {"contract", trimmed(valueOf(items, "P419_TOS_NO"))},
          {"items", items},
          {"fields", fields}};
}

void showAgain(Portal& portal, PageRequest page, httplib::Response& response) {
  page.portal = &portal;
  sendHtml(response, expIssuePage(page));
}

// The lookup's time: lookupMs, or one drawn between lookupMs and lookupMaxMs.
int lookupTime(const Portal& portal) {
  // The distribution needs its lower bound not to exceed the upper one, so a maximum at or below
  // lookupMs means a fixed time.
  if (portal.lookupMaxMs <= portal.lookupMs) return portal.lookupMs;
  // A generator can't be shared between threads without a lock, so each thread seeds its own.
  thread_local std::mt19937 draws{std::random_device{}()};
  return std::uniform_int_distribution<int>(portal.lookupMs, portal.lookupMaxMs)(draws);
}

void create(Portal& portal, const std::string& session, const std::map<std::string, std::string>& items,
            httplib::Response& response) {
  std::this_thread::sleep_for(std::chrono::milliseconds(portal.submitMs));
  PageRequest page{session, items};
  // A switched failure comes before validation, so it is shown even for a form that has errors of
  // its own.
  if (std::optional<CreateFailure> failure = portal.switches.takeCreateFailure()) {
    if (failure->alertOnly) {
      page.alert = failure->message;
    } else {
      page.errors = {failure->message};
    }
    showAgain(portal, page, response);
    return;
  }
  page.errors = validateIssue(items);
  // The contract is checked only when the form itself is good, so its message never mixes with
  // validation messages.
  if (page.errors.empty()) {
    if (std::string problem = contractProblem(items); !problem.empty()) page.errors.push_back(problem);
  }
  if (page.errors.empty() && trimmed(valueOf(items, "P419_TOS_NO")) == alertOnlyContract) {
    page.alert = alertOnlyText;
  }
  // An alert alone must also stop here, or the EXP would be created although the page reports a
  // refusal.
  if (!page.errors.empty() || !page.alert.empty()) {
    showAgain(portal, page, response);
    return;
  }
  std::string user = portal.sessions.userOf(session).value_or("");
  // Both redirects below follow the creation: for quietContract the EXP exists, though the user is
  // sent to the home page without being told its number.
  IssuedExp exp = portal.exps.create(user, trimmed(valueOf(items, "P419_INVOICE_NO")), createdDetail(session, items));
  if (trimmed(valueOf(items, "P419_TOS_NO")) == quietContract) {
    sendRedirect(response, pageRedirect(homePageId, session));
    return;
  }
  std::string message = "EXP No " + exp.number.display() + " created successfully.";
  sendRedirect(response, pageRedirect(419, session) + "&success_msg=" + urlEncode(message));
}

}  // namespace

void submitExpIssue(Portal& portal, const std::string& session, const httplib::Request& request,
                    httplib::Response& response) {
  std::string requestName = request.get_param_value("p_request");
  std::map<std::string, std::string> items = submittedItems(request);
  // Converting before the dispatch gives validation, the stored detail and a page shown again the
  // same amounts.
  if (portal.formatAmounts) readAmountsPlain(items, issueAmountItems());
  if (requestName == "CREATE") {
    create(portal, session, items, response);
  } else if (requestName == "CREATE_CONTRACT") {
    PageRequest page{session, items};
    page.errors = {"A Master LC/Contract is registered by your AD branch, not on this page."};
    showAgain(portal, page, response);
  } else {
    sendRedirect(response, pageRedirect(419, session));
  }
}

void loadContract(Portal& portal, const std::string& session, const httplib::Request& request,
                  httplib::Response& response) {
  // The wait comes before the session test, so a session that ends meanwhile is reported as ended.
  std::this_thread::sleep_for(std::chrono::milliseconds(lookupTime(portal)));
  nlohmann::json answer;
  if (!portal.sessions.isLive(session)) {
    // Each answer has either "error" or "items", and the page's script tests for "error" before it
    // reads the items.
    answer = {{"error", "Your session has ended."}};
  } else if (std::string contract = trimmed(request.get_param_value("x01")); contract.empty()) {
    answer = {{"error", "Enter a Master LC/Contract No."}};
  } else {
    answer = {{"items", contractItems(contract)}};
  }
  response.set_content(answer.dump(), "application/json");
}
