// Every child this program starts begins with the end signals unblocked and SIGPIPE at its default,
// though the program itself blocks the one and ignores the other.
#include "common/spawn_posix.h"

#include "app/browser_launch.h"
#include "app/msg_box.h"
#include "app/open_path.h"
#include "app/test_support.h"

#include <csignal>
#include <functional>
#include <pthread.h>
#include <unistd.h>

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::readFile;
using testing::TempDataDir;

// The mask bits of /proc/<pid>/status line `name`, e.g. "SigBlk".
uint64_t statusMask(const std::string& status, const std::string& name) {
  size_t at = status.find(name + ":");
  if (at == std::string::npos) return ~uint64_t{0};
  return std::stoull(status.substr(at + name.size() + 1), nullptr, 16);
}

uint64_t bit(int signal) { return uint64_t{1} << (signal - 1); }

// A stand-in program on PATH that records its own signal state, and this thread set up as the
// program sets up its threads: end signals blocked, SIGPIPE ignored.
class ChildSignals : public ::testing::Test {
 protected:
  ChildSignals() : oldPath_(environmentVariable("PATH")), oldDisplay_(environmentVariable("DISPLAY")) {
    fs::create_directories(bin());
    for (const char* name : {"zenity", "xdg-open", "browser"}) {
      // Perl, not sh: the shell clears its signal mask as it starts.
      std::ofstream(bin() / name) << "#!/usr/bin/perl\n"
                                  << "open(my $in, '<', '/proc/self/status');\n"
                                  << "open(my $out, '>', '" << status().string() << ".tmp');\n"
                                  << "print $out grep { /^Sig/ } <$in>;\nclose($out);\n"
                                  << "rename('" << status().string() << ".tmp', '" << status().string() << "');\n";
      fs::permissions(bin() / name, fs::perms::owner_all);
    }
    setEnvironmentVariable("PATH", bin().string() + ":" + oldPath_);
    setEnvironmentVariable("DISPLAY", ":99");

    sigset_t end;
    sigemptyset(&end);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&end, signal);
    pthread_sigmask(SIG_BLOCK, &end, &oldMask_);
    oldPipe_ = std::signal(SIGPIPE, SIG_IGN);
  }
  ~ChildSignals() override {
    std::signal(SIGPIPE, oldPipe_);
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
    setEnvironmentVariable("PATH", oldPath_);
    if (oldDisplay_.empty()) unsetEnvironmentVariable("DISPLAY");
    else setEnvironmentVariable("DISPLAY", oldDisplay_);
  }

  fs::path bin() const { return temp.path / "bin"; }
  fs::path status() const { return temp.path / "status"; }

  TempDataDir temp;

 private:
  std::string oldPath_;
  std::string oldDisplay_;
  sigset_t oldMask_;
  void (*oldPipe_)(int);
};

TEST_F(ChildSignals, EveryChildStartsWithTheEndSignalsUnblockedAndSigpipeAtItsDefault) {
  struct Start {
    const char* child;
    std::function<void()> start;
  };
  const Start starts[] = {
      {"the dialog", [] { msgBox("a warning"); }},
      {"the opener", [this] { openPath(temp.path.string()); }},
      {"the browser", [this] {
         auto process = launchBrowser((bin() / "browser").string(), {}, temp.path / "browser.log");
         ASSERT_TRUE(process.has_value()) << process.error();
         waitForBrowserExit(*process);
         ::close(static_cast<int>(process->toBrowser));
         ::close(static_cast<int>(process->fromBrowser));
       }},
  };
  for (const Start& s : starts) {
    SCOPED_TRACE(s.child);
    fs::remove(status());
    s.start();
    ASSERT_TRUE(eventually([&] { return fs::exists(status()); })) << "the child did not start";
    std::string recorded = readFile(status());
    EXPECT_EQ(statusMask(recorded, "SigBlk") & (bit(SIGTERM) | bit(SIGINT) | bit(SIGHUP)), 0u) << recorded;
    EXPECT_EQ(statusMask(recorded, "SigIgn") & bit(SIGPIPE), 0u) << recorded;
  }
}

}  // namespace
}  // namespace formiqa
