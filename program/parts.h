#pragma once
// The parts of the program around the host: the saved logins and the tools.
#include "app/app.h"

namespace formiqa {

class Logins;
class IssueTool;
class DownloadTool;
class DupTool;

// The parts installed into a host; they live as long as it does.
struct Parts {
  Logins& logins;
  IssueTool& issue;
  DownloadTool& download;
  DupTool& dup;
};

// Installs every part into `app`, each restoring its saved work and adding its commands,
// snapshot members and page listeners.
Parts installParts(App& app);

}  // namespace formiqa
