/*
 * Opens a path by starting xdg-open as a child process; showing a file comes down to opening its
 * parent folder.
 */
#include "app/open_path.h"

#include "common/spawn_posix.h"

#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>

namespace formiqa {

void openPath(const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The opener reads end-of-file from /dev/null instead of sharing Formiqa's standard input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(path.c_str()), nullptr};
  auto started = spawnChild(program, argv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (!started) return;

  // Not waited for here; reaped when it ends, so no zombie stays behind.
  std::thread([pid = *started] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

void showInFolder(const std::string& file) {
  std::filesystem::path folder = std::filesystem::path(file).parent_path();
  // A bare name such as "a.xlsx" has an empty parent path, so the current directory is opened.
  openPath(folder.empty() ? std::string(".") : folder.string());
}

}  // namespace formiqa
