#include "app/msg_box.h"

#include "common/spawn_posix.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <sys/wait.h>

namespace formiqa {

void msgBox(const std::string& text) {
  std::cerr << "Formiqa: " << text << std::endl;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) return;
  std::string textArg = "--text=" + text;
  const char* argv[] = {"zenity", "--warning", "--title=Formiqa", "--no-markup", textArg.c_str(), nullptr};
  auto started = spawnChild("zenity", const_cast<char**>(argv), nullptr);
  if (!started) return;
  while (::waitpid(*started, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace formiqa
