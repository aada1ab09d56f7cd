/*
 * Builds the portal's running state from its options and fills the register with the account's
 * earlier EXPs. New serials start where the seeded ones stop, so the two ranges do not overlap.
 */
#include "portal.hpp"

#include <chrono>

namespace {

// The serial the first EXP created in a fresh portal gets.
constexpr long firstNewSerial = 138585;

// The year in UTC, which around New Year can differ from the local one.
int thisYear() {
  std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  return static_cast<int>(today.year());
}

// Year 0 in the options means the current year.
int expYear(const PortalOptions& options) { return options.year != 0 ? options.year : thisYear(); }

}  // namespace

Portal::Portal(const PortalOptions& options)
    : logins(options.user, options.password),
      exps(options.adCode, expYear(options), firstNewSerial),
      notice(options.notice),
      accountUser(options.user),
      lookupMs(options.lookupMs),
      lookupMaxMs(options.lookupMaxMs),
      lookupDelayMs(options.lookupDelayMs),
      lookupRequests(options.lookupRequests),
      submitMs(options.submitMs),
      slowDateMs(options.slowDateMs),
      hostileLogin(options.hostileLogin),
      formatAmounts(options.formatAmounts),
      renamedLabels(options.renamedLabels) {
  // The account's earlier EXPs, the newest just before the first new serial.
  for (int i = options.history; i > 0; --i) {
    // With a history of 3 the serials are 138582, 138583 and 138584; the first, in year 2024, gets
    // "KTR20248582". A history of 0 seeds nothing.
    long serial = firstNewSerial - i;
    exps.seed({options.adCode, serial, expYear(options)}, options.user,
              "KTR" + std::to_string(expYear(options)) + std::to_string(serial % 10000));
  }
}

// A label without a renaming is printed as it is.
std::string Portal::printedLabel(const std::string& label) const {
  auto renamed = renamedLabels.find(label);
  return renamed == renamedLabels.end() ? label : renamed->second;
}
