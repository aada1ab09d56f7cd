// The Master LC/Contracts behind page 419's lookup. Every number is a contract of
// the signed-in exporter; two numbers make Create fail in the two ways the real
// portal does, and one makes an EXP whose number the answer does not show.
#pragma once

#include <map>
#include <string>

// Create answers with a browser alert only, no message on the page.
inline constexpr const char* alertOnlyContract = "LC-NOT-MINE";
inline constexpr const char* alertOnlyText = "Contract is not valid for this exporter";
// Create answers with the page's error box.
inline constexpr const char* expiredContract = "LC-EXPIRED";
// Create makes the EXP but answers with the home page, which shows no number.
inline constexpr const char* quietContract = "LC-QUIET";

// The id the lookup puts into P419_CONTRACT_ID: Create takes the form only when it
// matches the contract number, that is, when the lookup ran for that number.
std::string contractId(const std::string& contractNumber);

// The items the lookup fills, item name to value.
std::map<std::string, std::string> contractItems(const std::string& contractNumber);

// The error box text for a contract Create refuses, empty when it may be used.
std::string contractRefusal(const std::string& contractNumber);
