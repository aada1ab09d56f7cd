// The pipe loop over a real pipe: messages are whole whatever pieces they arrive in.
#include "app/cdp_pipe.h"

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

}  // namespace
}  // namespace formiqa
