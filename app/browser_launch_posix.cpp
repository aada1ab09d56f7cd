/*
 * Finds the browser, starts it and sees it end, on POSIX systems. launchBrowser makes two pipes,
 * hands the child its ends as descriptors 3 and 4, and returns the other two ends with the process
 * id. The caller owns those from then on, and the process id is what endBrowserNow and
 * waitForBrowserExit use to signal the child and reap it.
 */
#include "app/browser_launch.h"

#include "app/environment.h"
#include "app/log_file.h"
#include "common/spawn_posix.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace formiqa {

namespace fs = std::filesystem;

namespace {

// The file check comes first because access also grants X_OK on a directory that may be searched.
bool isExecutable(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// Policies are not read here: a managed Chromium that refuses its pipe shows as a browser that does
// not answer, which the start-up explains.
std::vector<FoundBrowser> installedBrowsers() {
  auto found = [](const std::string& program) {
    return std::vector<FoundBrowser>{{program, fs::path(program).filename().string(), ""}};
  };
  // A configured browser that cannot be run yields an empty list; PATH is not tried in its stead.
  if (std::string configured = environmentVariable("FORMIQA_BROWSER"); !configured.empty()) {
    if (isExecutable(configured)) return found(configured);
    return {};
  }
  std::stringstream path(environmentVariable("PATH"));
  std::vector<std::string> folders;
  // An empty PATH entry means the current folder: "/usr/bin::/bin" gives "/usr/bin", "." and
  // "/bin".
  for (std::string folder; std::getline(path, folder, ':');) folders.push_back(folder.empty() ? "." : folder);
  // Names are the outer loop, so chromium in the last folder still wins over google-chrome in the
  // first.
  for (const char* name : {"chromium", "chromium-browser", "google-chrome", "microsoft-edge"})
    for (const std::string& folder : folders)
      if (fs::path candidate = fs::path(folder) / name; isExecutable(candidate)) return found(candidate.string());
  return {};
}

std::string noBrowserMessage() {
  return "Chromium was not found.\n\nInstall it from:\nyour system's packages (Debian: sudo apt-get install chromium), "
         "or set FORMIQA_BROWSER to the browser to use.";
}

std::vector<std::string> platformBrowserSwitches() {
  std::vector<std::string> switches = {"--class=Formiqa"};
  // Chromium refuses to start as root while its sandbox is on.
  if (::geteuid() == 0) {
    switches.push_back("--no-sandbox");
    logf("running as root: the browser starts without its sandbox (--no-sandbox)");
  }
  return switches;
}

Result<BrowserProcess> launchBrowser(const std::string& program, const std::vector<std::string>& arguments,
                                     const fs::path& outputFile) {
  int toBrowser[2], fromBrowser[2];
  // Close-on-exec keeps Formiqa's own ends out of the browser, which would otherwise hold its
  // command pipe open itself and never read its end.
  if (::pipe2(toBrowser, O_CLOEXEC) != 0) return std::unexpected(std::strerror(errno));
  if (::pipe2(fromBrowser, O_CLOEXEC) != 0) {
    ::close(toBrowser[0]);
    ::close(toBrowser[1]);
    return std::unexpected(std::strerror(errno));
  }
  // Above 4, so the moves onto 3 and 4 in the child cannot overwrite one another.
  int childIn = ::fcntl(toBrowser[0], F_DUPFD_CLOEXEC, 10);
  int childOut = ::fcntl(fromBrowser[1], F_DUPFD_CLOEXEC, 10);
  ::close(toBrowser[0]);
  ::close(fromBrowser[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // dup2 leaves close-on-exec off on the copies, so 3 and 4 survive the exec while the originals
  // close.
  posix_spawn_file_actions_adddup2(&actions, childIn, 3);
  posix_spawn_file_actions_adddup2(&actions, childOut, 4);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : arguments) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // The program is a file, never a name to look up on PATH.
  std::error_code ignored;
  auto started = spawnChild(fs::absolute(program, ignored).c_str(), argv.data(), &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(childIn);
  ::close(childOut);
  if (!started) {
    ::close(toBrowser[1]);
    ::close(fromBrowser[0]);
    return std::unexpected(started.error());
  }
  return BrowserProcess{*started, toBrowser[1], fromBrowser[0]};
}

void endBrowserNow(const BrowserProcess& process) {
  pid_t pid = static_cast<pid_t>(process.process);
  ::kill(pid, SIGKILL);
  // Reaps the killed child; a wait cut short by a signal is started again.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void waitForBrowserExit(const BrowserProcess& process) {
  pid_t pid = static_cast<pid_t>(process.process);
  // ECHILD counts as ended too: the child has already been reaped, for example by endBrowserNow.
  auto exited = [pid] {
    int status;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  };
  // Three rounds of 50 checks, 100 ms apart: about 5 s to end unasked, 5 s more after SIGTERM, and
  // a last 5 s after SIGKILL.
  for (int signal : {0, SIGTERM, SIGKILL}) {
    if (signal) ::kill(pid, signal);
    for (int i = 0; i < 50; ++i) {
      if (exited()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

}  // namespace formiqa
