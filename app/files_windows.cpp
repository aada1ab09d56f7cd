// Windows's part of the files: the Documents known folder.
#include "app/files.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace formiqa {

namespace fs = std::filesystem;

fs::path documentsFolder() {
  wchar_t* folder = nullptr;
  fs::path documents;
  if (::SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK) documents = folder;
  ::CoTaskMemFree(folder);
  return documents;
}

}  // namespace formiqa
