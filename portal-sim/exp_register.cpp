/*
 * Holds the portal's EXPs in a vector to which create and seed append and which find, lastOf and
 * snapshot read. Each of these methods keeps the mutex for its whole run and returns copies, so a
 * caller can use the result without a lock but sees no later change in it. The 18-digit text of a
 * number is the key for finding and replacing.
 */
#include "exp_register.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// The width is a minimum: 2859 at width 8 gives 00002859, but a value with more digits comes out
// whole and makes the text longer.
std::string padded(long value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*ld", width, value);
  return text;
}

nlohmann::json expJson(const IssuedExp& exp) {
  nlohmann::json out = {{"exp", exp.number.display()},
                        {"exp18", exp.number.digits18()},
                        {"ad", std::to_string(exp.number.ad)},
                        {"serial", std::to_string(exp.number.serial)},
                        {"year", std::to_string(exp.number.year)},
                        {"user", exp.user},
                        {"invoice", exp.invoice}};
  // The detail must be a JSON object, or update throws; a key it shares with the fields above
  // replaces them.
  out.update(exp.detail);
  if (!exp.disabledItems.empty()) out["disabled"] = exp.disabledItems;
  return out;
}

}  // namespace

std::string ExpNumber::digits18() const { return padded(ad, 8) + padded(serial, 6) + std::to_string(year); }

std::string ExpNumber::display() const {
  return padded(ad, 7) + "-" + padded(serial, 6) + "-" + std::to_string(year);
}

bool sameUser(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::toupper(x) == std::toupper(y);
  });
}

ExpRegister::ExpRegister(long ad, int year, long nextSerial) : ad_(ad), year_(year), nextSerial_(nextSerial) {}

IssuedExp ExpRegister::create(const std::string& user, const std::string& invoice, nlohmann::json detail) {
  std::lock_guard lock(mutex_);
  IssuedExp exp{{ad_, nextSerial_++, year_}, user, invoice, true, std::move(detail), {}};
  exps_.push_back(exp);
  return exp;
}

IssuedExp ExpRegister::seed(const ExpNumber& number, const std::string& user, const std::string& invoice,
                            std::vector<std::string> disabledItems) {
  std::lock_guard lock(mutex_);
  // Without this, find would go on returning the earlier entry, as it stops at the first match.
  std::erase_if(exps_, [&](const IssuedExp& exp) { return exp.number.digits18() == number.digits18(); });
  // Keeps create from handing out a serial already taken: with 138585 next, seeding 138590 makes
  // it 138591, while seeding 138582 changes nothing.
  if (number.ad == ad_ && number.year == year_ && number.serial >= nextSerial_) {
    nextSerial_ = number.serial + 1;
  }
  IssuedExp exp{number, user, invoice, false, nlohmann::json::object(), std::move(disabledItems)};
  exps_.push_back(exp);
  return exp;
}

std::optional<IssuedExp> ExpRegister::find(const std::string& digits18) const {
  std::lock_guard lock(mutex_);
  for (const IssuedExp& exp : exps_) {
    if (exp.number.digits18() == digits18) return exp;
  }
  return std::nullopt;
}

std::optional<IssuedExp> ExpRegister::lastOf(const std::string& user) const {
  std::lock_guard lock(mutex_);
  const IssuedExp* last = nullptr;
  for (const IssuedExp& exp : exps_) {
    bool mine = sameUser(exp.user, user) && exp.number.ad == ad_ && exp.number.year == year_;
    // Goes by serial, not by place in the list, since an older EXP may be seeded after a newer
    // one.
    if (mine && (last == nullptr || exp.number.serial > last->number.serial)) last = &exp;
  }
  return last ? std::optional<IssuedExp>(*last) : std::nullopt;
}

nlohmann::json ExpRegister::snapshot() const {
  std::lock_guard lock(mutex_);
  nlohmann::json created = nlohmann::json::array();
  nlohmann::json seeded = nlohmann::json::array();
  for (const IssuedExp& exp : exps_) {
    (exp.created ? created : seeded).push_back(expJson(exp));
  }
  return {{"created", created}, {"seeded", seeded}};
}
