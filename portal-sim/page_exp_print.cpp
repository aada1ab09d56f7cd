/*
 * Answers a request for an EXP's print with a PDF, a page that leads to the PDF, or a refusal.
 * serveExpPrint decides in a fixed order: first the session's user, then whether the EXP is that
 * user's, and only then the form of the answer. The page builders above it just produce markup,
 * and the addresses they embed bring the browser back for the document itself. Whatever the
 * outcome, one entry goes to the portal's ledger.
 */
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "apex_address.hpp"
#include "apex_page.hpp"
#include "exp_pdf.hpp"
#include "exp_print.hpp"
#include "html_text.hpp"
#include "http_replies.hpp"
#include "pages.hpp"
#include "portal.hpp"
#include "ut_markup.hpp"

namespace {

// After the session come the request PDF, two empty parts (debug and clear cache), then item names
// and values. Names and values pair up by position, so both lists must keep the same order.
std::string pdfAddress(const std::string& session, const std::string& digits18) {
  return pageLink(482, session) + ":PDF:::P482_EXP_NO,P482_LAST_PAGE:" + digits18 + ",92";
}

// Returned with plain ampersands; iframePage escapes it when placing it in the src attribute.
std::string fileAddress(const std::string& session, const std::string& digits18) {
  return "apex_util.get_blob?s=" + session + "&a=" + std::to_string(portalAppId) + "&p=482&k1=" + digits18;
}

std::string expItem(const std::string& digits18) {
  return "<input type=\"hidden\" id=\"P482_EXP_NO\" name=\"P482_EXP_NO\" value=\"" + escapeHtml(digits18) + "\">\n";
}

std::string notFoundPage(const std::string& session, const std::string& digits18) {
  ApexPage page;
  page.pageId = 482;
  page.title = "EXP Print";
  page.session = session;
  page.errorMessage = "No EXP with number " + digits18 + " was issued to your organisation.";
  page.content = expItem(digits18) + "<p>Check the EXP number and try again.</p>\n";
  return renderApexPage(page);
}

std::string iframePage(const std::string& session, const IssuedExp& exp) {
  std::string digits18 = exp.number.digits18();
  ApexPage page;
  page.pageId = 482;
  page.title = "EXP Print";
  page.session = session;
  std::string frame = expItem(digits18) + "<iframe id=\"P482_PDF\" title=\"EXP " + exp.number.display() +
                      "\" src=\"" + escapeHtml(fileAddress(session, digits18)) +
                      "\" style=\"width:100%;height:720px;border:0\"></iframe>\n";
  page.content = utRegion("R_EXP_PRINT", "EXP " + exp.number.display(), frame);
  return renderApexPage(page);
}

// A bare document that moves on after 0 seconds. The followed request must arrive with pdfOnly
// set, or in the same mode it would get this page again.
std::string refreshPage(const std::string& session, const IssuedExp& exp) {
  std::string target = pdfAddress(session, exp.number.digits18());
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"refresh\" content=\"0;url=" + escapeHtml(target) + "\">\n"
         "<title>EXP Print</title>\n</head>\n<body>\n<p>P482: opening EXP " + exp.number.display() +
         "&hellip;</p>\n</body>\n</html>\n";
}

void sendPdf(httplib::Response& response, const IssuedExp& exp) {
  // "inline" asks the browser to show the PDF instead of saving it; the filename serves if the
  // user saves it.
  response.set_header("Content-Disposition", "inline; filename=\"EXP_" + exp.number.display() + ".pdf\"");
  response.set_content(expPdf(exp), "application/pdf");
}

}  // namespace

void serveExpPrint(Portal& portal, const std::string& session, const std::string& digits18, bool pdfOnly,
                   PrintVia via, httplib::Response& response) {
  std::string answer;
  std::optional<std::string> user = portal.sessions.userOf(session);
  // Looked up only for a known user. The branches below rely on this order: user is dereferenced
  // only after the first test, exp only after the second.
  std::optional<IssuedExp> exp = user ? portal.exps.find(digits18) : std::nullopt;
  if (!user) {
    answer = "login";
    // An unknown number and another user's EXP get the same answer, so the page does not tell
    // which it was.
    sendHtml(response, loginPage("", ""));
  } else if (!exp || !sameUser(exp->user, *user)) {
    answer = "not-found";
    // These conditions come before the iframe and refresh modes, so a request via File yields the
    // PDF itself in every mode and can fill the iframe.
    sendHtml(response, notFoundPage(session, digits18));
  } else if (pdfOnly || via == PrintVia::File || portal.switches.pdfMode() == PdfMode::Direct) {
    answer = "pdf";
    sendPdf(response, *exp);
  } else if (portal.switches.pdfMode() == PdfMode::Iframe) {
    answer = "iframe";
    sendHtml(response, iframePage(session, *exp));
  } else {
    answer = "refresh";
    sendHtml(response, refreshPage(session, *exp));
  }
  portal.ledger.recordPdfRequest({{"exp18", digits18},
                                  {"via", via == PrintVia::File ? "file" : "page"},
                                  {"session", session},
                                  {"answer", answer}});
}
