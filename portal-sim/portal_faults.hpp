// Faults that tests arm through /admin/fault: each one spoils the next N requests that match it,
// then the portal answers normally again. Held requests (hang, a never-finishing image) wait here
// until the faults are cleared or a bounded time has passed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

// slow          the answer comes `ms` late
// hang          no answer: the request is held, then its connection closed
// http500       an "Internal Server Error" page with status 500
// drop          the connection is closed without an answer
// alert         the page raises an alert at a random moment within `ms` of loading
// never-complete  the page comes whole but holds an image that never arrives, so the browser never
//               finishes loading it (document.readyState stays "interactive")
enum class FaultKind { Slow, Hang, Http500, Drop, Alert, NeverComplete };

std::optional<FaultKind> faultKindNamed(const std::string& name);
const char* faultKindName(FaultKind kind);
// Alert and never-complete change the page sent; the others change whether and when it is sent.
bool changesPage(FaultKind kind);

// What a request is, for matching: "load:419" (a page shown), "submit:3" (a page submitted),
// "pdf" (an EXP's print, page 482 or the file itself), and its parameters written name=value.
struct FaultRequest {
  std::string target;
  std::vector<std::string> params;
};

struct Fault {
  FaultKind kind = FaultKind::Slow;
  std::string target;
  std::vector<std::string> matches;  // every text must occur in one of the request's parameters
  int count = 1;
  int ms = 0;           // slow: the delay; alert: the latest moment
  std::string message;  // alert: its text
  int hits = 0;

  bool matchesRequest(const FaultRequest& request) const;
};

bool isFaultTarget(const std::string& target);

class PortalFaults {
 public:
  void arm(Fault fault);
  // The first armed fault of the stage (changesPage or not) that still has requests to spoil and
  // matches the request; counted as used.
  std::optional<Fault> take(const FaultRequest& request, bool pageChange);
  // Ends every fault and lets every held request go.
  void clear();
  // Holds the caller until clear() or `limit`.
  void hold(std::chrono::milliseconds limit);
  int randomUpTo(int highest);
  // [{"kind","target","match","count","hits"}...]
  nlohmann::json snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::uint64_t clears_ = 0;
  std::vector<Fault> faults_;
  std::mt19937 random_{std::random_device{}()};
};
