// Closing a request's connection from inside its handler, so the browser gets no answer at all.
#pragma once

namespace httplib {
struct Request;
}

// Shuts down the server's socket of this request (found by the client's address and port); what
// the server writes afterwards goes nowhere. False when no such socket is open.
bool dropConnection(const httplib::Request& request);
