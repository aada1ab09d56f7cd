#include "app/msg_box.h"

#include "common/spawn_posix.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <sys/wait.h>
#include <vector>

namespace formiqa {

namespace {

// Shows the text with the desktop's own dialog program; false when it is not installed.
bool showWith(std::vector<const char*> argv) {
  argv.push_back(nullptr);
  auto started = spawnChild(argv[0], const_cast<char**>(argv.data()), nullptr);
  if (!started) return false;
  while (::waitpid(*started, nullptr, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace

// zenity where the desktop has it (GNOME and most others), else X's own xmessage.
void msgBox(const std::string& text) {
  std::cerr << "Formiqa: " << text << std::endl;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) return;
  std::string textArg = "--text=" + text;
  if (showWith({"zenity", "--warning", "--title=Formiqa", "--no-markup", textArg.c_str()})) return;
  showWith({"xmessage", "-center", "-title", "Formiqa", "-buttons", "OK", "-default", "OK", text.c_str()});
}

}  // namespace formiqa
