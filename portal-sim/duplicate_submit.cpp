/*
 * Answers the submits of page 3: the posted P3_ items are collected, their amounts converted where
 * the portal asks for it, and the request name picks a search or a save. Both find the EXP through
 * ownExp, which accepts one only for the user of the session. A failed step renders the page again
 * with the posted values, while a search that succeeds ends in a redirect whose address carries
 * the EXP. A save writes to the ledger only after the lookup, the answer mode and the validation
 * have let it through.
 */
#include <httplib.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "amount_format.hpp"
#include "apex_address.hpp"
#include "duplicate.hpp"
#include "duplicate_items.hpp"
#include "http_replies.hpp"
#include "item_checks.hpp"
#include "pages.hpp"
#include "portal.hpp"

namespace {

constexpr int duplicatePageId = 3;

// Digits only, at most `maxDigits` of them, leading zeros allowed.
std::optional<long> digitsValue(const std::string& text, std::size_t maxDigits) {
  std::string plain = trimmed(text);
  // This bound leaves room for up to eight extra leading zeros; the real digit count is tested
  // after parsing. With maxDigits 6, "000123" gives 123, while "0001234567" passes here but is
  // refused below because 1234567 has seven digits.
  if (plain.empty() || plain.size() > maxDigits + 8) return std::nullopt;
  long value = 0;
  auto [end, problem] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // from_chars stops at the first character it can't use, so the end test refuses "12a"; it also
  // takes a minus sign, which the last test catches for "-5".
  if (problem != std::errc{} || end != plain.data() + plain.size() || value < 0) return std::nullopt;
  if (std::to_string(value).size() > maxDigits) return std::nullopt;
  return value;
}

std::string padded(long value, int width) {
  char text[32];
  // The width is a minimum: 123 at width 6 becomes "000123", and a longer number is printed whole.
  std::snprintf(text, sizeof text, "%0*ld", width, value);
  return text;
}

// Every page 3 item of the submit, exactly as posted (the first value of a repeated name).
std::map<std::string, std::string> submittedItems(const httplib::Request& request) {
  std::map<std::string, std::string> items;
  for (const auto& [name, value] : request.params) {
    // emplace leaves an existing key alone, which is what keeps the first of several values. Items
    // unknown to the page's item list are kept too, if their names have the prefix.
    if (name.rfind("P3_", 0) == 0) items.emplace(name, value);
  }
  return items;
}

std::string valueOf(const std::map<std::string, std::string>& items, const std::string& id) {
  auto found = items.find(id);
  // A missing item and one posted empty look the same to callers, and the text is not trimmed.
  return found == items.end() ? "" : found->second;
}

void showPage(Portal& portal, PageRequest page, httplib::Response& response) {
  // The page is passed by value and gets its portal here, so callers fill in only the session,
  // values and messages.
  page.portal = &portal;
  sendHtml(response, duplicateReportingPage(page));
}

void search(Portal& portal, const std::string& session, const std::map<std::string, std::string>& items,
            httplib::Response& response) {
  std::map<std::string, std::string> boxes;
  std::vector<std::string> errors;
  for (const auto& [id, label] : {std::pair{"P3_ADSCODE2", "AD Code"}, std::pair{"P3_EXP_SERIAL2", "EXP Serial"},
                                  std::pair{"P3_EXP_YEAR2", "EXP Year"}}) {
    boxes[id] = valueOf(items, id);
    // Only the test is trimmed; the box keeps the raw text, so the page shows what was typed. The
    // loop goes on after a blank box, so one answer names them all.
    if (trimmed(boxes[id]).empty()) errors.push_back(std::string(label) + " must have some value.");
  }
  if (!errors.empty()) {
    PageRequest page{session, boxes};
    page.errors = errors;
    showPage(portal, page, response);
    return;
  }
  std::optional<IssuedExp> exp =
      ownExp(portal, session, boxes["P3_ADSCODE2"], boxes["P3_EXP_SERIAL2"], boxes["P3_EXP_YEAR2"]);
  if (!exp) {
    // The page finds no EXP for these boxes either and says so.
    showPage(portal, PageRequest{session, boxes}, response);
    return;
  }
  // The address is built from the EXP found, not from the typed text, so a serial typed as "56"
  // comes back as "000056".
  sendRedirect(response, duplicatePageAddress(session, exp->number));
}

nlohmann::json savedReport(const std::string& session, const std::string& user, const IssuedExp& exp,
                           const std::map<std::string, std::string>& items) {
  // The session's user and the EXP's parts are stored beside the raw items, so a ledger entry can
  // be read without parsing them. "ack" is false when the box was not posted at all.
  return {{"exp", exp.number.display()},
          {"exp18", exp.number.digits18()},
          {"ad", std::to_string(exp.number.ad)},
          {"serial", std::to_string(exp.number.serial)},
          {"year", std::to_string(exp.number.year)},
          {"user", user},
          {"session", session},
          {"ack", valueOf(items, dupFlagItem) == "Y"},
          {"items", items}};
}

void applyChanges(Portal& portal, const std::string& session, const std::map<std::string, std::string>& items,
                  httplib::Response& response) {
  // The EXP is the one the page showed: its AD code, serial and year items.
  std::string ad = valueOf(items, "P3_ADSCODE"), serial = valueOf(items, "P3_EXP_SERIAL"),
              year = valueOf(items, "P3_EXP_YEAR");
  // The lookup is repeated on each save because these items come from the request and could name
  // an EXP of another user.
  std::optional<IssuedExp> exp = ownExp(portal, session, ad, serial, year);
  if (!exp) {
    // The values move to the search boxes' items, and the rest of the posted form is dropped
    // because there is no EXP to show it for.
    showPage(portal, PageRequest{session, {{"P3_ADSCODE2", ad}, {"P3_EXP_SERIAL2", serial}, {"P3_EXP_YEAR2", year}}},
             response);
    return;
  }
  PageRequest page{session, items};
  DupAnswer answer = portal.switches.dupAnswer();
  // The browser refuses these before submitting; a submit that comes anyway gets the same answer.
  if (answer.mode == DupMode::ErrorInPlace) {
    page.errors = {answer.message};
    showPage(portal, page, response);
    return;
  }
  if (answer.mode == DupMode::Alert) {
    page.alert = answer.message;
    showPage(portal, page, response);
    return;
  }
  // The disabled items come from the stored EXP, not from the request, so a submit can't choose
  // which checks are skipped.
  std::set<std::string> disabled(exp->disabledItems.begin(), exp->disabledItems.end());
  page.errors = validateDuplicate(items, disabled);
  if (!page.errors.empty()) {
    showPage(portal, page, response);
    return;
  }
  std::string user = portal.sessions.userOf(session).value_or("");
  // Recording comes before the last mode test, so both the processed answer and the redirect leave
  // exactly one ledger entry.
  portal.ledger.recordSaved(savedReport(session, user, *exp, items));
  if (answer.mode == DupMode::Processed) {
    // The older process template: no branch, the page again with the words in its body.
    PageRequest again{session, {{"P3_ADSCODE2", ad}, {"P3_EXP_SERIAL2", serial}, {"P3_EXP_YEAR2", year}}};
    again.notice = "Action Processed.";
    showPage(portal, again, response);
    return;
  }
  std::string message = "Duplicate reporting of EXP " + exp->number.display() + " saved.";
  sendRedirect(response, duplicatePageAddress(session, exp->number) + "&success_msg=" + urlEncode(message));
}

}  // namespace

std::optional<IssuedExp> ownExp(const Portal& portal, const std::string& session, const std::string& ad,
                                 const std::string& serial, const std::string& year) {
  std::optional<long> adValue = digitsValue(ad, 8), serialValue = digitsValue(serial, 6),
                      yearValue = digitsValue(year, 4);
  std::optional<std::string> user = portal.sessions.userOf(session);
  // Beyond being numeric, the year must be typed with four characters: "24" passes digitsValue but
  // is refused here. A session without a user ends the same way.
  if (!adValue || !serialValue || !yearValue || !user || trimmed(year).size() != 4) return std::nullopt;
  ExpNumber number{*adValue, *serialValue, static_cast<int>(*yearValue)};
  // The limits of 8, 6 and 4 digits add up to 18, the length the key's name gives.
  std::optional<IssuedExp> exp = portal.exps.find(number.digits18());
  // An EXP of another user gives the same empty result as one that does not exist, so the caller
  // can't tell them apart.
  if (!exp || !sameUser(exp->user, *user)) return std::nullopt;
  return exp;
}

std::string noExpMessage(const std::string& ad, const std::string& serial, const std::string& year) {
  return "No EXP found for AD code " + trimmed(ad) + ", serial " + trimmed(serial) + ", year " + trimmed(year) + ".";
}

std::string duplicatePageAddress(const std::string& session, const ExpNumber& exp) {
  // Item names and values are matched by position, so both lists must keep the same order. AD code
  // 1234, serial 56 and year 2024 end the address with "1234,000056,2024".
  return "/ords/f?p=" + std::to_string(portalAppId) + ":" + std::to_string(duplicatePageId) + ":" + session +
         "::NO::P3_ADSCODE2,P3_EXP_SERIAL2,P3_EXP_YEAR2:" + std::to_string(exp.ad) + "," + padded(exp.serial, 6) +
         "," + std::to_string(exp.year);
}

void submitDuplicate(Portal& portal, const std::string& session, const httplib::Request& request,
                     httplib::Response& response) {
  std::string requestName = request.get_param_value("p_request");
  std::map<std::string, std::string> items = submittedItems(request);
  // This has to come before the dispatch, so that validation, a page shown again and the ledger
  // all work on the same converted amounts.
  if (portal.formatAmounts) readAmountsPlain(items, dupAmountItems());
  if (requestName == "SEARCH" || requestName == "SAVE")
    std::this_thread::sleep_for(std::chrono::milliseconds(portal.submitMs));
  if (requestName == "SEARCH") {
    search(portal, session, items, response);
  } else if (requestName == "SAVE") {
    applyChanges(portal, session, items, response);
  } else {
    // Any other request name changes nothing: the posted items are dropped and the page is loaded
    // afresh.
    sendRedirect(response, pageRedirect(duplicatePageId, session));
  }
}
