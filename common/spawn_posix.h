#pragma once
// The one way this program starts a child process on POSIX systems.
#include <expected>
#include <spawn.h>
#include <string>
#include <sys/types.h>

namespace formiqa {

// Starts `program` (looked up on PATH when it names no folder) with `argv`, after `actions` (may be
// null). The child starts with no signal blocked and the default handling of the signals this
// process blocks or ignores. Its pid, or why it did not start.
std::expected<pid_t, std::string> spawnChild(const char* program, char* const argv[],
                                             const posix_spawn_file_actions_t* actions);

}  // namespace formiqa
