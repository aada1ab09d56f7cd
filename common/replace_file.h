#pragma once
// The platform's part of writeFileAtomically (common/file_writes.h), which serialises the saves of a file.
#include "common/file_writes.h"

namespace formiqa {

// Writes `content` to a flushed temporary file beside `path`, with a name of its own, and puts it
// in place of `path`; nothing is left behind when it fails.
std::expected<void, WriteFailure> replaceFile(const std::filesystem::path& path, std::string_view content, int mode);

}  // namespace formiqa
