// Command line of formiqa-portal.
#pragma once

#include <map>
#include <optional>
#include <string>

struct PortalOptions {
  int port = 0;  // 0: any free port
  std::string user = "demo";
  std::string password = "demo123";
  int lookupMs = 1000;  // how long page 419's contract lookup takes
  int lookupMaxMs = 0;  // when above lookupMs: each lookup takes a time drawn between the two
  int lookupDelayMs = 0;  // how long page 419 waits after Enter before it asks for the contract
  int lookupRequests = 1;  // the lookup's requests, each started when the one before it ended
  int submitMs = 0;        // how long Create, Search and Apply Changes take to answer
  long adCode = 2859;   // the AD code of the account's EXPs
  int history = 3;      // EXPs the account already has at start (downloadable, "Last EXP issued")
  int slowDateMs = 2000;  // when page 3's slow date picker (Bill of Export Date) builds its input
  int year = 0;           // the year of the account's EXPs; 0: the current year
  std::string notice;     // an information notice on every page; empty: none
  bool hostileLogin = false;  // the login page carries a script that tries to get the saved password typed in
  bool formatAmounts = false;  // number items show their amounts formatted by the server ("45,250.50")
  std::map<std::string, std::string> renamedLabels;  // label as built in -> label the pages print
};

// Reads `--port N`, `--user NAME`, `--password PASS`, `--lookup-ms N` (or a range `N-M`),
// `--lookup-delay-ms N`, `--lookup-requests N`, `--submit-ms N`, `--ad-code N`, `--history N`,
// `--slow-date-ms N`, `--year N`, `--notice TEXT`, `--rename-label OLD=NEW` (repeatable) and the switches `--hostile-login` and `--format-amounts`.
// On a bad command line returns nothing and writes the
// reason to `error`.
std::optional<PortalOptions> parseOptions(int argc, char** argv, std::string& error);
