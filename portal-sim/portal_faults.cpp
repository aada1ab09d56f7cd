/*
 * Keeps the list of armed faults, picks the one that spoils a request, and parks requests that are
 * to be held. One mutex guards the list, the clear counter and the random generator, as requests
 * and tests may call in at the same time. Used-up faults stay listed, with their hits, until
 * clear().
 */
#include "portal_faults.hpp"

#include <algorithm>
#include <regex>

namespace {

struct KindName {
  FaultKind kind;
  const char* name;
};

// Read in both directions, so a new kind needs its row here to be armed by name and reported
// correctly.
constexpr KindName kindNames[] = {
    {FaultKind::Slow, "slow"},   {FaultKind::Hang, "hang"},   {FaultKind::Http500, "http500"},
    {FaultKind::Drop, "drop"},   {FaultKind::Alert, "alert"}, {FaultKind::NeverComplete, "never-complete"},
};

}  // namespace

std::optional<FaultKind> faultKindNamed(const std::string& name) {
  for (const KindName& entry : kindNames) {
    if (name == entry.name) return entry.kind;
  }
  return std::nullopt;
}

const char* faultKindName(FaultKind kind) {
  for (const KindName& entry : kindNames) {
    if (kind == entry.kind) return entry.name;
  }
  return "slow";
}

bool changesPage(FaultKind kind) { return kind == FaultKind::Alert || kind == FaultKind::NeverComplete; }

// The whole text must fit: "submit:3" and "process:FORMAT_AMOUNT" pass, "load:" and "load:1234567"
// do not.
bool isFaultTarget(const std::string& target) {
  static const std::regex pattern(R"((load|submit):\d{1,6}|pdf|process:[A-Z_]{1,40})");
  return std::regex_match(target, pattern);
}

bool Fault::matchesRequest(const FaultRequest& request) const {
  if (target != request.target) return false;
  // An empty list matches every request to the target. Texts are found anywhere in a parameter, so
  // "NO=12" also matches "EXP_NO=123".
  return std::ranges::all_of(matches, [&](const std::string& text) {
    return std::ranges::any_of(request.params,
                               [&](const std::string& param) { return param.find(text) != std::string::npos; });
  });
}

void PortalFaults::arm(Fault fault) {
  std::lock_guard lock(mutex_);
  // Each armed fault starts unused, whatever count the caller's object carried.
  fault.hits = 0;
  faults_.push_back(std::move(fault));
}

std::optional<Fault> PortalFaults::take(const FaultRequest& request, bool pageChange) {
  std::lock_guard lock(mutex_);
  for (Fault& fault : faults_) {
    // Faults are tried in the order they were armed. With a count of 2, the third matching request
    // skips this one and may take a later one.
    if (fault.hits >= fault.count || changesPage(fault.kind) != pageChange || !fault.matchesRequest(request)) continue;
    ++fault.hits;
    // A copy, so the caller can use it after the lock is gone and even after clear().
    return fault;
  }
  return std::nullopt;
}

void PortalFaults::clear() {
  {
    std::lock_guard lock(mutex_);
    faults_.clear();
    ++clears_;
  }
  released_.notify_all();
}

void PortalFaults::hold(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Comparing a counter ignores spurious wake-ups and clears made before this hold began. The wait
  // gives up the mutex, so others can still arm, take or clear.
  std::uint64_t clearsAtStart = clears_;
  released_.wait_for(lock, limit, [&] { return clears_ != clearsAtStart; });
}

int PortalFaults::randomUpTo(int highest) {
  std::lock_guard lock(mutex_);
  // A negative bound is raised to 0, as the distribution needs its lower end no higher than its
  // upper.
  return std::uniform_int_distribution<int>(0, std::max(highest, 0))(random_);
}

nlohmann::json PortalFaults::snapshot() const {
  std::lock_guard lock(mutex_);
  nlohmann::json list = nlohmann::json::array();
  for (const Fault& fault : faults_) {
    list.push_back({{"kind", faultKindName(fault.kind)},
                    {"target", fault.target},
                    {"match", fault.matches},
                    {"count", fault.count},
                    {"hits", fault.hits}});
  }
  return list;
}
