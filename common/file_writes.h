#pragma once
// Files read or written whole or appended to, and paths as UTF-8 text.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace formiqa {

// A path as UTF-8 text and back, whatever the platform's own encoding of file names.
std::string pathText(const std::filesystem::path& path);
std::filesystem::path pathFromText(std::string_view utf8Text);

// Adds `text` at the end of the file, creating it private to the user; the programs Formiqa starts
// do not inherit it.
void appendToFile(const std::filesystem::path& path, std::string_view text);

// Adds `text` at the end of the file as appendToFile does, and returns only once it is on the disk.
// Fails with the system's reason.
std::expected<void, std::string> appendDurably(const std::filesystem::path& path, std::string_view text);

// The whole file; none when there is no file. A file that is there but cannot be read (no
// permission, a folder in its place, held by another program) fails with the system's reason.
std::expected<std::optional<std::string>, std::string> readWholeFile(const std::filesystem::path& path);

// Where a whole-file write stopped, and the system's reason.
struct WriteFailure {
  enum class Step { create, write, replace } step;
  std::filesystem::path temporary;
  std::string reason;
};

// Writes a whole file through a flushed temporary file beside it, replaced into place, so a reader
// finds the old or the new complete file; nothing is left behind when it fails. Saves of one file
// run one at a time, each through a temporary file of its own. `mode` is the file's permission
// bits where the platform has them.
std::expected<void, WriteFailure> writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                                                      int mode = 0644);

// "Could not save <path>: <the system's reason>".
std::string saveFailureText(const std::filesystem::path& path, const WriteFailure& failure);

// Removes what cut-off saves leave in `folder`: the temporary files of Formiqa's own kinds of file
// (.json, .dat, .pdf, .csv, .png, .txt) named "<name>.tmp-" and six letters or digits,
// "<name>.tmp-<process>-<count>", or the older "<name>.tmp". Nothing else is touched. Answers how
// many were removed.
int removeSaveLeftovers(const std::filesystem::path& folder);

}  // namespace formiqa
