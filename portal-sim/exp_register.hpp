// The EXPs the portal knows: those created on page 419 and those put in through
// admin (the exporter's earlier EXPs). Page 482 prints from here.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// An EXP is named by the bank's AD code, a serial and a year.
struct ExpNumber {
  long ad = 0;
  long serial = 0;
  int year = 0;

  // "000028591385852026": AD code in 8 digits, serial in 6, the year.
  std::string digits18() const;
  // "0002859-138585-2026", as the portal prints it.
  std::string display() const;
};

struct IssuedExp {
  ExpNumber number;
  std::string user;     // the exporter's portal user
  std::string invoice;  // empty when not known
  bool created = false; // created on page 419, else seeded
  nlohmann::json detail = nlohmann::json::object();  // what page 419 received
  std::vector<std::string> disabledItems;            // page 3 items this EXP shows disabled
};

class ExpRegister {
 public:
  // `nextSerial`: the serial the first EXP created for `ad` in `year` gets.
  ExpRegister(long ad, int year, long nextSerial);

  long adCode() const { return ad_; }
  int year() const { return year_; }

  // Gives the next serial of the exporter's AD code and records the EXP as created.
  IssuedExp create(const std::string& user, const std::string& invoice, nlohmann::json detail);
  // Adds (or replaces) an EXP; a serial at or past the next one moves the numbering on.
  IssuedExp seed(const ExpNumber& number, const std::string& user, const std::string& invoice,
                 std::vector<std::string> disabledItems = {});

  std::optional<IssuedExp> find(const std::string& digits18) const;
  // The newest EXP of the user (created or seeded) in the exporter's AD code and year.
  std::optional<IssuedExp> lastOf(const std::string& user) const;

  // {"created": [...], "seeded": [...]}
  nlohmann::json snapshot() const;

 private:
  mutable std::mutex mutex_;
  const long ad_;
  const int year_;
  long nextSerial_;
  std::vector<IssuedExp> exps_;
};

// Portal users compare without regard to letter case, as at sign-in.
bool sameUser(const std::string& a, const std::string& b);
