// The small `apex` client object every portal page carries inline.
#pragma once

#include <string_view>

// apex.item(id) with node, getValue, setValue (fires change; a JET date picker takes
// a value only once built); apex.submit(request or {request}).
extern const std::string_view apexClientScript;
