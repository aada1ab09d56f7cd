// The error page APEX shows for an address naming an unknown page.
#include "apex_page.hpp"
#include "pages.hpp"

std::string pageNotFound(const PageRequest& request, const std::string& page) {
  ApexPage errorPage;
  errorPage.title = "Error";
  errorPage.session = request.session;
  errorPage.errorMessage = "Page " + page + " not found in application 112.";
  errorPage.content = "<p>The page you asked for does not exist.</p>\n";
  return renderApexPage(errorPage);
}
