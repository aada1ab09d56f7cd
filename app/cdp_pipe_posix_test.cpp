// The pipe loop over a real pipe: messages are whole whatever pieces they arrive in.
#include "app/cdp_pipe.h"

#include "app/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace formiqa {
namespace {

TEST(CdpPipe, HandsOnEachMessageWholeHoweverItIsCutAndEndsWhenTheBrowserCloses) {
  int toBrowser[2], fromBrowser[2];
  ASSERT_EQ(::pipe2(toBrowser, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(fromBrowser, O_CLOEXEC), 0);
  CdpPipe pipe(toBrowser[1], fromBrowser[0]);

  std::string large(3 << 20, 'x');  // many reads long
  std::string stream = "{\"a\":1}" + std::string(1, '\0') + large + std::string(1, '\0') + "short" +
                       std::string(1, '\0') + std::string(1, '\0');
  std::thread browser([&] {
    // Cut at awkward places: inside a message, right before and after a NUL.
    for (size_t at = 0, piece = 1; at < stream.size(); at += piece, piece = piece * 7 % 65521 + 1) {
      size_t n = std::min(piece, stream.size() - at);
      ASSERT_EQ(::write(fromBrowser[1], stream.data() + at, n), static_cast<ssize_t>(n));
    }
    ::close(fromBrowser[1]);
  });

  std::vector<std::string> received;
  pipe.run([&](std::string_view message) { received.emplace_back(message); });
  browser.join();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0], "{\"a\":1}");
  EXPECT_EQ(received[1], large);
  EXPECT_EQ(received[2], "short");
  EXPECT_EQ(received[3], "");

  // What the host writes reaches the browser with its NUL.
  pipe.write("{\"id\":1}");
  char buffer[16] = {};
  ASSERT_EQ(::read(toBrowser[0], buffer, sizeof buffer), 9);
  EXPECT_EQ(std::string(buffer, 9), std::string("{\"id\":1}") + '\0');
  ::close(toBrowser[0]);
}

// A browser gone wrong cannot make the host hold a message of any length: one beyond the cap is
// dropped up to its NUL, however it is cut, and the messages around it arrive whole.
TEST(CdpPipe, SkipsAMessageOverTheCapUnreadAndReadsTheNextOne) {
  testing::TempDataDir temp;
  int toBrowser[2], fromBrowser[2];
  ASSERT_EQ(::pipe2(toBrowser, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(fromBrowser, O_CLOEXEC), 0);
  constexpr size_t cap = 16;
  CdpPipe pipe(toBrowser[1], fromBrowser[0], cap);

  const std::string atCap(cap, 'a'), overCap(cap + 1, 'b'), long1(200, 'c');
  const std::string nul(1, '\0');
  std::string stream = atCap + nul + overCap + nul + "{\"next\":1}" + nul + long1 + nul + "x" + nul;
  std::thread browser([&] {
    // The first two messages a byte at a time, so the long one passes the cap while it is pending;
    // then the rest in one piece, so the next long one is over the cap within one read.
    size_t split = 2 * cap + 2;
    for (size_t at = 0; at < split; ++at) ASSERT_EQ(::write(fromBrowser[1], stream.data() + at, 1), 1);
    ASSERT_EQ(::write(fromBrowser[1], stream.data() + split, stream.size() - split),
              static_cast<ssize_t>(stream.size() - split));
    ::close(fromBrowser[1]);
  });

  std::vector<std::string> received;
  pipe.run([&](std::string_view message) { received.emplace_back(message); });
  browser.join();
  EXPECT_EQ(received, (std::vector<std::string>{atCap, "{\"next\":1}", "x"}));
  std::string log = testing::readFile(temp.data() / "app.log");
  size_t lines = 0;
  for (size_t at = 0; (at = log.find("longer than 16 bytes was skipped", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 2u) << "one line for each message skipped";
  EXPECT_EQ(log.find(overCap), std::string::npos);
  ::close(toBrowser[0]);
}

}  // namespace
}  // namespace formiqa
