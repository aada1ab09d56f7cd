// Small helpers for the replies every route group sends.
#pragma once

#include <httplib.h>

#include <string>

inline void sendHtml(httplib::Response& response, const std::string& html, int status = 200) {
  response.status = status;
  response.set_content(html, "text/html; charset=utf-8");
}

inline void sendRedirect(httplib::Response& response, const std::string& location) {
  response.status = 302;
  response.set_header("Location", location);
}
