/*
 * Invents contract data from the contract number alone. The number is hashed and the hash picks
 * the buyer, value and id, so the same number gives the same answers without anything being
 * stored.
 */
#include "contracts.hpp"

#include <cstdint>
#include <vector>

namespace {

struct Buyer {
  const char* description;
  const char* country;
  const char* currency;
};

const std::vector<Buyer> buyers = {
    {"H AND M HENNES AND MAURITZ GBC AB, STOCKHOLM", "DE", "EUR"},
    {"PVH CORP, 200 MADISON AVENUE, NEW YORK", "US", "USD"},
    {"PRIMARK STORES LTD, READING", "GB", "GBP"},
    {"INDITEX SA, ARTEIXO, A CORUNA", "ES", "EUR"},
    {"UNIQLO CO LTD, YAMAGUCHI", "JP", "USD"},
};

std::uint32_t fnv1a(const std::string& text) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : text) {
    // Unsigned arithmetic wraps at 32 bits, which the hash relies on.
    hash = (hash ^ c) * 16777619u;
  }
  return hash;
}

}  // namespace

std::string contractId(const std::string& contractNumber) {
  // The remainder is 0 to 899999, so the id has six digits, 100000 to 999999.
  return "TOS" + std::to_string(fnv1a(contractNumber) % 900000 + 100000);
}

std::map<std::string, std::string> contractItems(const std::string& contractNumber) {
  std::uint32_t hash = fnv1a(contractNumber);
  const Buyer& buyer = buyers[hash % buyers.size()];
  // Values run from 50000.00 to 449999.00.
  std::string value = std::to_string(50000 + hash % 400000) + ".00";
  return {{"P419_CONTRACT_ID", contractId(contractNumber)},
          {"P419_EXPORTER", "DEMO KNITWEAR LTD, GAZIPUR"},
          {"P419_IMPORTER_DESC", buyer.description},
          {"P419_COUNTRY_CODE", buyer.country},
          {"P419_CURRENCY", buyer.currency},
          {"P419_CONTRACT_VALUE", value}};
}

std::string contractRefusal(const std::string& contractNumber) {
  if (contractNumber == expiredContract) {
    return "Master LC/Contract " + contractNumber + " has expired.";
  }
  return "";
}
