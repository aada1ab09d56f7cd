// Small helpers for the replies every route group sends.
#pragma once

#include <httplib.h>

#include <string>

inline void sendHtml(httplib::Response& response, const std::string& html, int status = 200) {
  response.status = status;
  response.set_content(html, "text/html; charset=utf-8");
}

// APEX keeps the session in a cookie as well: an address without a session joins it.
inline constexpr const char* sessionCookie = "ORA_WWV_APP_112";

inline void setSessionCookie(httplib::Response& response, const std::string& session) {
  response.set_header("Set-Cookie", std::string(sessionCookie) + "=" + session + "; Path=/ords; HttpOnly" +
                                        (session.empty() ? "; Max-Age=0" : ""));
}

inline std::string sessionFromCookie(const httplib::Request& request) {
  std::string cookies = request.get_header_value("Cookie");
  std::string key = std::string(sessionCookie) + "=";
  size_t at = cookies.find(key);
  if (at == std::string::npos) return "";
  size_t end = cookies.find(';', at);
  return cookies.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
}

inline void sendRedirect(httplib::Response& response, const std::string& location) {
  response.status = 302;
  response.set_header("Location", location);
}
