#pragma once
// What the portal showed when a row did not end well: a picture of the window and the page's text,
// kept beside the results so the clerk can see later why the row failed.
#include "app/app.h"

#include <filesystem>

namespace formiqa {

// Saves Results/evidence/<result file's name>_row<N>.png and .txt and logs one line naming them.
// Never fails the run: what could not be taken is left out, and said so in the log.
void saveFailureEvidence(App& app, const std::filesystem::path& resultFile, int64_t rowNumber);

}  // namespace formiqa
