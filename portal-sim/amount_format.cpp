/*
 * Turns typed amounts into grouped text with two decimals and back. The page script posts a
 * changed box as x01, answerFormatAmount passes it to formattedAmount, and the JSON reply goes
 * into the box. An error reply has no value, so the typed text stays. On submit, readAmountsPlain
 * strips the commas again.
 */
#include "amount_format.hpp"

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "html_text.hpp"
#include "item_checks.hpp"

namespace {

std::string withoutCommas(std::string text) {
  std::erase(text, ',');
  return text;
}

// "1234567" → "1,234,567".
std::string grouped(const std::string& digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: with 7 digits, before indexes 1
    // and 4.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::optional<std::string> formattedAmount(const std::string& text) {
  // The cap of 15 whole digits keeps the amount times 100 within a long long.
  static const std::regex amount(R"((\d{0,15})(?:\.(\d*))?)");
  std::smatch parts;
  std::string plain = withoutCommas(trimmed(text));
  // Both halves of the pattern are optional, so "" and "." match it and must be turned away here.
  if (!std::regex_match(plain, parts, amount) || (parts[1].length() == 0 && parts[2].length() == 0)) {
    return std::nullopt;
  }
  std::string fraction = parts[2].str() + "000";
  // The leading "0" lets ".995" parse: 0 whole, 99 cents, plus 1 for the third digit 5, gives 100
  // cents, shown as "1.00".
  long long cents = std::stoll("0" + parts[1].str()) * 100 + std::stoi(fraction.substr(0, 2)) + (fraction[2] >= '5');
  std::string decimals = std::to_string(cents % 100);
  return grouped(std::to_string(cents / 100)) + "." + (decimals.size() < 2 ? "0" : "") + decimals;
}

std::string amountFormatScript(const std::vector<std::string>& ids) {
  std::string list;
  for (const std::string& id : ids) list += (list.empty() ? "" : ",") + scriptString(id);
  return R"JS(
(function () {
  "use strict";
  [)JS" + list + R"JS(].forEach(function (id) {
    var box = document.getElementById(id);
    if (!box) return;
    box.addEventListener("change", function () {
      var asked = box.value;
      if (!asked.trim()) return;
      apex.server.process("FORMAT_AMOUNT", { x01: asked }).then(function (answer) {
        // A value typed meanwhile is asked about in its turn.
        if (answer.value && box.value === asked) box.value = answer.value;
      }, function () {});
    });
  });
})();
)JS";
}

void readAmountsPlain(std::map<std::string, std::string>& items, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    auto found = items.find(id);
    if (found != items.end()) found->second = withoutCommas(found->second);
  }
}

void answerFormatAmount(const httplib::Request& request, httplib::Response& response) {
  std::optional<std::string> formatted = formattedAmount(request.get_param_value("x01"));
  nlohmann::json answer = formatted ? nlohmann::json{{"value", *formatted}} : nlohmann::json{{"error", "Not an amount."}};
  response.set_content(answer.dump(), "application/json");
}
