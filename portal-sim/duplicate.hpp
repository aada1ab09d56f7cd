// Page 3's server side: finding the exporter's EXP, Search and Apply Changes.
#pragma once

#include <optional>
#include <string>

#include "exp_register.hpp"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib
struct Portal;

// The EXP named by the typed AD code, serial and year (leading zeros allowed) when the
// session's user issued it; nothing for another exporter's EXP, an unknown one or text
// that is not a number.
std::optional<IssuedExp> ownExp(const Portal& portal, const std::string& session, const std::string& ad,
                                 const std::string& serial, const std::string& year);

// "No EXP found for AD code 2859, serial 999, year 2026."
std::string noExpMessage(const std::string& ad, const std::string& serial, const std::string& year);

// The page address that shows the EXP (its search items set), as the branch after Search.
std::string duplicatePageAddress(const std::string& session, const ExpNumber& exp);

// A submit of page 3 in the live `session`: SEARCH, SAVE (Apply Changes) or, for any
// other request, back to the page.
void submitDuplicate(Portal& portal, const std::string& session, const httplib::Request& request,
                     httplib::Response& response);
