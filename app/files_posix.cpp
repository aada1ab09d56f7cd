// Linux's part of the files: the documents folder.
#include "app/files.h"

#include "app/environment.h"

namespace formiqa {

namespace fs = std::filesystem;

fs::path documentsFolder() {
  fs::path home = environmentVariable("HOME");
  std::error_code ignored;
  if (fs::is_directory(home / "Documents", ignored)) return home / "Documents";
  return home;
}

}  // namespace formiqa
