// A login page with a hostile script of its own, as a page taken over by someone else's script
// would be: it tries every way a page's script has to make Formiqa type the saved password into it.
#pragma once

namespace httplib {
struct Response;
}  // namespace httplib

// Puts the hostile script into a login page answered in `response`; other answers stay as they are.
void addHostileScript(httplib::Response& response);
