// formiqa-portal: the practice portal on 127.0.0.1, served until SIGTERM or SIGINT.
#include <httplib.h>
#include <signal.h>

#include <iostream>
#include <thread>

#include "apex_address.hpp"
#include "options.hpp"
#include "portal.hpp"
#include "routes.hpp"

namespace {

const char* const listenHost = "127.0.0.1";

// Blocked in every thread, so that only the main thread's sigwait receives them.
sigset_t blockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

// Returns the port bound, or -1.
int bindLocal(httplib::Server& server, int port) {
  if (port == 0) {
    return server.bind_to_any_port(listenHost);
  }
  return server.bind_to_port(listenHost, port) ? port : -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  std::optional<PortalOptions> options = parseOptions(argc, argv, error);
  if (!options) {
    std::cerr << "formiqa-portal: " << error << "\n"
              << "usage: formiqa-portal [--port N] [--user NAME] [--password PASS]\n";
    return 2;
  }

  sigset_t stopSignals = blockStopSignals();
  Portal portal(options->user, options->password);
  httplib::Server server;
  addPageRoutes(server, portal);
  addSubmitRoutes(server, portal);
  addAdminRoutes(server, portal);

  int port = bindLocal(server, options->port);
  if (port < 0) {
    std::cerr << "formiqa-portal: cannot listen on " << listenHost << ":" << options->port << "\n";
    return 1;
  }
  std::cout << "formiqa-portal listening on http://" << listenHost << ":" << port << "/ords/f?p=" << portalAppId
            << "\n"
            << "demo login: user " << options->user << ", password " << options->password << std::endl;

  std::thread serving([&server] { server.listen_after_bind(); });
  int received = 0;
  sigwait(&stopSignals, &received);
  server.stop();
  serving.join();
  return 0;
}
