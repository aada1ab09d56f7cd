#pragma once
// Files read or written whole or appended to, and paths as UTF-8 text.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace formiqa {

// A path as UTF-8 text and back, whatever the platform's own encoding of file names.
std::string pathText(const std::filesystem::path& path);
std::filesystem::path pathFromText(std::string_view utf8Text);

// An existing path as text a library that opens files by the system's code page can open: the
// path itself where that code page is UTF-8 or the path is ASCII; on Windows else its short (8.3)
// form when that is ASCII. None when there is no such text.
std::optional<std::string> codePagePathText(const std::filesystem::path& path);

// Adds `text` at the end of the file, creating it private to the user; the programs Formiqa starts
// do not inherit it.
void appendToFile(const std::filesystem::path& path, std::string_view text);

// Adds `text` at the end of the file as appendToFile does, and returns only once it is on the disk.
// Fails with the system's reason.
std::expected<void, std::string> appendDurably(const std::filesystem::path& path, std::string_view text);

// The whole file; none when there is no file. A file that is there but cannot be read (no
// permission, a folder in its place, held by another program) fails with the system's reason.
std::expected<std::optional<std::string>, std::string> readWholeFile(const std::filesystem::path& path);

// Where a whole-file write stopped, what kind of failure it was, and the system's reason.
struct WriteFailure {
  enum class Step { create, write, replace } step;
  // held: another program keeps the file open (Excel, or a scanner that outlasted the waits for it);
  // denied: the system refuses Formiqa the folder (Windows's Controlled folder access, permissions).
  enum class Cause { other, held, denied };
  std::filesystem::path temporary;
  std::string reason;
  Cause cause = Cause::other;
};

// Writes a whole file through a flushed temporary file beside it, replaced into place, so a reader
// finds the old or the new complete file; nothing is left behind when it fails. Saves of one file
// run one at a time, each through a temporary file of its own. `mode` is the file's permission
// bits where the platform has them.
std::expected<void, WriteFailure> writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                                                      int mode = 0644);

// The clerk's text for a save that failed: for a refused folder deniedFolderText's, otherwise
// "Could not save <path>: <the system's reason>". `folderSetting` is the environment variable that
// chooses the folder the file is in.
std::string saveFailureText(const std::filesystem::path& path, const WriteFailure& failure,
                            std::string_view folderSetting);

// What the clerk can do about a folder the system refuses to Formiqa: on Windows, allow Formiqa
// through Controlled folder access or set `folderSetting` to another folder.
std::string deniedFolderText(const std::filesystem::path& folder, std::string_view folderSetting);

// Whether the system refused Formiqa (no permission, not permitted), as it refuses a protected folder.
bool isRefusal(const std::error_code& error);

// Removes what cut-off saves leave in `folder`: the temporary files of Formiqa's own kinds of file
// (.json, .dat, .pdf, .csv, .xlsx, .png, .txt) named "<name>.tmp-" and six letters or digits,
// "<name>.tmp-<process>-<count>", or the older "<name>.tmp". Nothing else is touched. Answers how
// many were removed.
int removeSaveLeftovers(const std::filesystem::path& folder);

}  // namespace formiqa
