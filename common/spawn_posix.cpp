#include "common/spawn_posix.h"

#include <csignal>
#include <cstring>

extern char** environ;

namespace formiqa {

std::expected<pid_t, std::string> spawnChild(const char* program, char* const argv[],
                                             const posix_spawn_file_actions_t* actions) {
  // This process blocks the end signals (one thread takes them) and ignores SIGPIPE; a child would
  // inherit both.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  int failed = ::posix_spawnp(&pid, program, actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return std::unexpected(std::strerror(failed));
  return pid;
}

}  // namespace formiqa
