#include "app/msg_box.h"

#include <cstdlib>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace formiqa {

void msgBox(const std::string& text) {
  std::cerr << "Formiqa: " << text << std::endl;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) return;
  std::string textArg = "--text=" + text;
  const char* argv[] = {"zenity", "--warning", "--title=Formiqa", "--no-markup", textArg.c_str(), nullptr};
  pid_t pid;
  if (::posix_spawnp(&pid, "zenity", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
    int status;
    ::waitpid(pid, &status, 0);
  }
}

}  // namespace formiqa
