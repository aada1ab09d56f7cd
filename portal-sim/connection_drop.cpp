/*
 * Cuts a client off by walking the process's open descriptors until one has the request's address
 * and port as its peer.
 */
#include "connection_drop.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <string>

namespace {

bool isPeer(int fd, const std::string& address, int port) {
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  // Plain files and unconnected sockets fail getpeername, so only connected IPv4 sockets get
  // compared.
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET) return false;
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
  return ntohs(peer.sin_port) == port && address == text;
}

}  // namespace

// cpp-httplib does not hand the socket to handlers; the portal's own open files are searched for it.
bool dropConnection(const httplib::Request& request) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    // shutdown ends the traffic but leaves the descriptor open, so its number cannot be reused
    // before its owner closes it.
    if (isPeer(fd, request.remote_addr, request.remote_port)) {
      ::shutdown(fd, SHUT_RDWR);
      return true;
    }
  }
  return false;
}
