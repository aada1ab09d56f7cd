// Page 482, the print of an EXP: the PDF itself, or (as the admin switch says) a
// page that embeds it in an iframe or refreshes to it. The PDF is also served at
// apex_util.get_blob, the address the iframe names.
#pragma once

#include <string>

namespace httplib {
struct Response;
}  // namespace httplib
struct Portal;

enum class PrintVia { Page, File };

// `digits18` is P482_EXP_NO. Only the signed-in exporter's own EXPs print; a session
// that is not live gets the login page. `pdfOnly`: the PDF whatever the switch says.
void serveExpPrint(Portal& portal, const std::string& session, const std::string& digits18, bool pdfOnly,
                   PrintVia via, httplib::Response& response);
