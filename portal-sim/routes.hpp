// The server's handlers, grouped by concern.
#pragma once

namespace httplib {
class Server;
}
struct Portal;

// GET /ords/f?p=... (the pages) and the sign-out address.
void addPageRoutes(httplib::Server& server, Portal& portal);

// POST /ords/wwv_flow.accept: the login and every page submit.
void addSubmitRoutes(httplib::Server& server, Portal& portal);

// /admin/...: session expiry, reset and read-back for tests.
void addAdminRoutes(httplib::Server& server, Portal& portal);
