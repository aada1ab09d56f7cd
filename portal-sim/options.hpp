// Command line of formiqa-portal.
#pragma once

#include <optional>
#include <string>

struct PortalOptions {
  int port = 0;  // 0: any free port
  std::string user = "demo";
  std::string password = "demo123";
};

// Reads `--port N`, `--user NAME`, `--password PASS`. On a bad command line
// returns nothing and writes the reason to `error`.
std::optional<PortalOptions> parseOptions(int argc, char** argv, std::string& error);
