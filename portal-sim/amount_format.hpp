// --format-amounts: the number items of pages 419 and 3 show their amounts as APEX format masks do
// ("45,250.50"). A change of such an item asks the server (application process FORMAT_AMOUNT) and
// writes the answer back; a submit reads the items back without the separators.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

// "45250.5" and "45,250.5" → "45,250.50", rounded half up to two decimals; nothing for a text that
// is not a plain amount (a sign, letters, more than 15 whole digits).
std::optional<std::string> formattedAmount(const std::string& text);

// The page script that formats the items `ids` through the server after each change.
std::string amountFormatScript(const std::vector<std::string>& ids);

// The items `ids` of a submit without their thousands separators.
void readAmountsPlain(std::map<std::string, std::string>& items, const std::vector<std::string>& ids);

// The application process: x01 is the amount; answers {"value": formatted} or {"error": why}.
void answerFormatAmount(const httplib::Request& request, httplib::Response& response);
