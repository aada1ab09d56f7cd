// The small `apex` client object every portal page carries inline.
#pragma once

#include <string_view>

// apex.item(id) with node, getValue, setValue (fires change); apex.submit(request or {request}).
extern const std::string_view apexClientScript;
