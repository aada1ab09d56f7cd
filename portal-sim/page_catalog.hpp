// Which page number shows which signed-in page.
#pragma once

#include <string>

#include "pages.hpp"

using PageRenderer = std::string (*)(const PageRequest&);

// The renderer of a signed-in page, or nullptr when the application has no such page.
PageRenderer findPage(int pageId);
