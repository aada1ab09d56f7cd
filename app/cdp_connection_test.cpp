/*
 * Drives the connection without a browser: Recorded keeps what is written, and the tests feed
 * answers and events to receive() by hand. Callbacks given to send() run inside receive() or
 * close() on the test's own thread, so their outcomes can be read right afterwards. Where a
 * blocking call() must be closed from outside, it runs on a second thread.
 */
#include "app/cdp_connection.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

namespace formiqa {
namespace {

using nlohmann::json;

// What the connection writes to the browser; calls may write from other threads.
struct Recorded {
  std::mutex mutex;
  std::condition_variable wrote;
  std::vector<json> sent;
  // Declared last because its writer uses the members above, which therefore outlive it.
  CdpConnection connection{[this](std::string message) {
    std::lock_guard lock(mutex);
    sent.push_back(json::parse(message));
    wrote.notify_all();
  }};

  // Gives up after five seconds, so a command that is never written fails the test instead of
  // hanging it.
  bool waitForSent(size_t count) {
    std::unique_lock lock(mutex);
    return wrote.wait_for(lock, std::chrono::seconds(5), [&] { return sent.size() >= count; });
  }
};

TEST(CdpConnection, MatchesAnswersToTheirCallsById) {
  Recorded cdp;
  std::vector<std::string> outcomes;
  cdp.connection.send("A.one", {{"x", 1}}, "", [&](const CdpResult& r) { outcomes.push_back("one " + r->dump()); });
  cdp.connection.send("B.two", json::object(), "S1", [&](const CdpResult& r) { outcomes.push_back("two " + r.error()); });
  ASSERT_EQ(cdp.sent.size(), 2u);
  // The first id is 1, and an empty session leaves out the sessionId member altogether.
  EXPECT_EQ(cdp.sent[0], json::parse(R"({"id":1,"method":"A.one","params":{"x":1}})"));
  EXPECT_EQ(cdp.sent[1]["sessionId"], "S1");

  // Answered in reverse order, so "two" comes first in the outcomes; of the error only its message
  // is passed on.
  cdp.connection.receive(R"({"id":2,"error":{"code":-32000,"message":"No target"}})");
  cdp.connection.receive(R"({"id":1,"result":{"ok":true}})");
  cdp.connection.receive(R"({"id":1,"result":{"again":true}})");  // answered already
  EXPECT_EQ(outcomes, (std::vector<std::string>{"two No target", R"(one {"ok":true})"}));
}

TEST(CdpConnection, RoutesEventsBySession) {
  Recorded cdp;
  std::vector<std::string> seen;
  cdp.connection.setEventHandler("", [&](const std::string& m, const json&) { seen.push_back("browser " + m); });
  cdp.connection.setEventHandler("P", [&](const std::string& m, const json& p) { seen.push_back("page " + m + " " + p.dump()); });
  // Without a sessionId the event goes to the handler registered under "".
  cdp.connection.receive(R"({"method":"Target.detachedFromTarget","params":{}})");
  cdp.connection.receive(R"({"method":"Runtime.bindingCalled","params":{"a":1},"sessionId":"P"})");
  // An event of a session without a handler and text that is no JSON both vanish, leaving two
  // entries in seen.
  cdp.connection.receive(R"({"method":"Page.x","sessionId":"unknown"})");
  cdp.connection.receive("not json");
  EXPECT_EQ(seen, (std::vector<std::string>{"browser Target.detachedFromTarget", R"(page Runtime.bindingCalled {"a":1})"}));
}

TEST(CdpConnection, ClosingFailsEveryWaitingCallAndLaterOnes) {
  Recorded cdp;
  auto waiting = std::async(std::launch::async, [&] { return cdp.connection.call("Page.navigate"); });
  // Once the command is written it is also registered, so close() meets a waiting call; without
  // this wait it could come first and the call would fail as a later one.
  ASSERT_TRUE(cdp.waitForSent(1));
  cdp.connection.close("the browser has closed");
  EXPECT_EQ(waiting.get().error(), "the browser has closed");
  EXPECT_EQ(cdp.connection.call("Page.reload").error(), "the browser has closed");
  // The second call failed before anything was written.
  EXPECT_EQ(cdp.sent.size(), 1u);
}

TEST(CdpConnection, ClosingWithoutAReasonGivesWaitersTheSameMessageAsLaterCalls) {
  Recorded cdp;
  auto waiting = std::async(std::launch::async, [&] { return cdp.connection.call("Page.navigate"); });
  ASSERT_TRUE(cdp.waitForSent(1));
  cdp.connection.close("");
  EXPECT_EQ(waiting.get().error(), "connection closed");
  EXPECT_EQ(cdp.connection.call("Page.reload").error(), "connection closed");
}

TEST(CdpConnection, ACallWithoutAnswerEndsAtItsTimeLimit) {
  Recorded cdp;
  auto result = cdp.connection.call("Page.enable", json::object(), "", std::chrono::milliseconds(50));
  EXPECT_EQ(result.error(), "Page.enable: no answer from the browser");
}

TEST(CdpConnection, ACallThatTimedOutLeavesOnlyTheOtherCommandsWaiting) {
  Recorded cdp;
  std::vector<std::string> outcomes;
  cdp.connection.send("Page.reload", json::object(), "", [&](const CdpResult& r) { outcomes.push_back(r.error()); });
  // Page.reload took id 1, so this call gets id 2, the one the late answer below carries.
  auto result = cdp.connection.call("Page.enable", json::object(), "", std::chrono::milliseconds(50));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(cdp.connection.waitingCalls(), 1u);

  cdp.connection.receive(R"({"id":2,"result":{}})");  // the late answer finds nobody waiting
  // Only Page.reload is still registered, so its callback alone receives the reason.
  cdp.connection.close("the browser has closed");
  EXPECT_EQ(outcomes, std::vector<std::string>{"the browser has closed"});
  EXPECT_EQ(cdp.connection.waitingCalls(), 0u);
}

}  // namespace
}  // namespace formiqa
