// Page 419's server side: its submits and the contract lookup process.
#pragma once

#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib
struct Portal;

// A submit of page 419 in the live `session`. CREATE checks the form and creates the
// EXP (redirect with the new number in the success message), or shows the page again
// with its values and the errors, or with an alert only.
void submitExpIssue(Portal& portal, const std::string& session, const httplib::Request& request,
                    httplib::Response& response);

// The LOAD_CONTRACT process: after the portal's lookup time, the items of contract x01 as JSON.
void loadContract(Portal& portal, const std::string& session, const httplib::Request& request,
                  httplib::Response& response);
