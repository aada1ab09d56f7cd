// formiqa-portal: the practice portal on 127.0.0.1, served until SIGTERM or SIGINT.
//
// usage: formiqa-portal [--port N] [--user NAME] [--password PASS] [--lookup-ms N[-M]] [--lookup-delay-ms N]
//                       [--lookup-requests N] [--submit-ms N] [--ad-code N] [--history N] [--slow-date-ms N]
//                       [--year N] [--notice TEXT] [--rename-label OLD=NEW]... [--hostile-login] [--format-amounts]
//   --lookup-ms  how long page 419's contract lookup takes (default 1000); with N-M each lookup
//                takes a time drawn between N and M
//   --lookup-delay-ms  how long page 419 waits after Enter before it asks for the contract (default 0)
//   --lookup-requests  the requests the lookup is made of, each started when the one before ended (default 1)
//   --submit-ms  how long a form submit takes to answer: page 419's Create, page 3's Search and Apply
//                Changes (default 0)
//   --slow-date-ms  when page 3's Bill of Export Date and page 419's Transport Doc Date pickers build
//                their input (default 2000; the other pickers build after 400 ms)
//   --ad-code    the AD code of the account's EXPs (default 2859)
//   --history    EXPs the account has at start, serials 138582.. up to 138584 by default (default 3);
//                the first EXP created gets serial 138585
//   --year       the year of the account's EXPs, the earlier ones and those created (default: the
//                current year; the demo fixes it to the year of its files in portal-sim/demo/)
//   --notice     an information notice every page shows at the top of its content, in a red APEX
//                alert box (#t_Body_notice), as portals announce maintenance (default: none)
//   --rename-label  pages 419 and 3 print the item labelled OLD as NEW (as printed, a colon included),
//                as a portal release that renames a label does; repeatable
//   --hostile-login  the login page carries a script of its own that tries to make Formiqa type the
//                saved password into it: it calls window.app('acctLogin') and posts to __appPost where
//                its world has them, and presses the side panel's Fill buttons by script. What it
//                managed is in window.__hostile and in <pre id="hostile-report"> (hostile_login.cpp)
//   --format-amounts  the number items of pages 419 and 3 (Quantity, the amounts) behave as items with a
//                format mask and a dynamic action: after a change the page asks the server (application
//                process FORMAT_AMOUNT) and writes back the amount with thousands separators and two
//                decimals ("45,250.50"); Create and Apply Changes read them back without the separators
//                and keep the plain number ("45250.50")
//
// Page 419 (EXP Issue): Enter in P419_TOS_NO loads the contract after --lookup-ms. CREATE checks
// the form ("<Label> must have some value.", "<Label> must be numeric.", "<Label> must be a valid
// date (DD/MM/YYYY).", a contract not loaded by Enter) and on success redirects to a fresh 419 with
// "EXP No 0002859-138585-2026 created successfully.". Contract numbers:
//   LC-NOT-MINE  Create answers with the alert "Contract is not valid for this exporter" only
//   LC-EXPIRED   Create answers with the error "Master LC/Contract LC-EXPIRED has expired."
//   LC-QUIET     Create makes the EXP but answers with the home page, which shows no EXP number
// Page 3 (Duplicate Reporting): SEARCH with P3_ADSCODE2, P3_EXP_SERIAL2, P3_EXP_YEAR2 finds one of the
// signed-in user's EXPs (created, seeded or the history; leading zeros allowed) and branches to
// f?p=112:3:SESSION::NO::P3_ADSCODE2,P3_EXP_SERIAL2,P3_EXP_YEAR2:2859,000123,2026, which shows the EXP
// (P3_ADSCODE 0002859, P3_EXP_SERIAL 000123, P3_EXP_YEAR), its 20 items and the box P3_DUP_FLAG_0.
// Another exporter's or an unknown EXP: "No EXP found for AD code A, serial S, year Y." and no items.
// SAVE (Apply Changes) checks the items ("<Label> must have some value." for Custom Office, Bill of
// Export Number, Bill of Export Date, Acknowledge/Duplicate Date and the box Duplicate Received;
// "<Label> must be numeric."; "<Label> must be a valid date (DD/MM/YYYY).") and, as /admin/dup-mode
// says, saves and answers:
//   success         redirect to the EXP with "Duplicate reporting of EXP 0002859-000123-2026 saved."
//   processed       the page again, "Action Processed." in its body, no message box
//   error-in-place  (no save) the browser submits nothing; 300 ms later the error box shows
//                   "Duplicate reporting of this EXP is locked by your AD branch."
//   alert           (no save) the browser submits nothing, alerts "This EXP is being changed by another
//                   user. Try again later." and loads the EXP's page again, without a message
// The page shows the last report saved for the EXP. Items an EXP was seeded with as `disabled` are
// disabled on the page (not submitted, not checked).
// Page 482: f?p=112:482:SESSION:::482:P482_EXP_NO,P482_LAST_PAGE:EXP18,92 prints the account's own
// EXP; the PDF alone is also at apex_util.get_blob?s=SESSION&a=112&p=482&k1=EXP18.
//
// Admin endpoints, for tests:
//   POST /admin/expire?session=S | ?all=1     ends sessions
//   POST /admin/reset                         unlocks the account, ends sessions, switches back to default
//   GET  /admin/sessions                      live sessions
//   GET  /admin/state                         created and seeded EXPs, saved (page 3 reports: exp, exp18,
//                                             ad, serial, year, user, session, ack, items as posted),
//                                             pdfRequests, pdfMode, dupMode, faults, notice
//   POST /admin/pdf-mode?mode=direct|iframe|refresh   page 482 answers with the PDF, an iframe page
//                                             or a meta refresh page
//   POST /admin/fail-next-create?message=TEXT[&alert=1]  the next Create fails with TEXT
//   POST /admin/seed-exp?ad=A&serial=S&year=Y[&invoice=I][&user=U][&disabled=P3_X,P3_Y]  an EXP page 482
//                                             prints (without invoice: no "Invoice No:" line in the PDF)
//                                             and page 3 finds, the items named disabled there
//   POST /admin/dup-mode?mode=success|processed|error-in-place|alert[&message=TEXT]  page 3's answer
//                                             to Apply Changes (TEXT: the error or alert text)
//   POST /admin/fault?kind=K&target=T[&match=TEXT]...[&count=N][&ms=N][&message=TEXT]  spoils the next N
//                                             requests for T (load:419 a page shown, submit:3 a page
//                                             submitted, process:LOAD_CONTRACT a page script's call of
//                                             that application process, pdf an EXP's print) whose
//                                             parameters, written name=value, hold every TEXT. K: slow
//                                             (answers ms late, 3000), hang (no answer; held until
//                                             faults-clear or 2 minutes, then the connection closes),
//                                             http500, drop (the connection closes without an
//                                             answer), alert (the page alerts TEXT at a random moment
//                                             within ms, 1000), never-complete (the page waits for an
//                                             image that never comes). The state lists the faults
//                                             with their hits
//   POST /admin/faults-clear                  ends the faults (reset does too) and lets held requests go
//   POST /admin/notice?text=TEXT              the notice every page shows from now on (see --notice); without
//                                             text, none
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

// The account's EXPs at start, one line, for pasting into EXP Download.
std::string demoExps(const Portal& portal) {
  std::string text;
  nlohmann::json exps = portal.exps.snapshot();
  for (const auto& exp : exps["seeded"]) {
    if (!text.empty()) text += "; ";
    text += exp["ad"].get<std::string>() + " " + exp["serial"].get<std::string>() + " " +
            exp["year"].get<std::string>() + " " + exp["invoice"].get<std::string>();
  }
  return text.empty() ? "none" : text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  std::optional<PortalOptions> options = parseOptions(argc, argv, error);
  if (!options) {
    std::cerr << "formiqa-portal: " << error << "\n"
              << "usage: formiqa-portal [--port N] [--user NAME] [--password PASS] [--lookup-ms N[-M]] "
                 "[--lookup-delay-ms N] [--lookup-requests N] [--submit-ms N] [--ad-code N] [--history N] "
                 "[--slow-date-ms N] [--year N] [--notice TEXT] [--rename-label OLD=NEW]... [--hostile-login] [--format-amounts]\n";
    return 2;
  }

  sigset_t stopSignals = blockStopSignals();
  Portal portal(*options);
  httplib::Server server;
  // The contract lookup holds its thread for the lookup time, a hanging fault for up to 2 minutes;
  // a browser keeps several connections.
  server.new_task_queue = [] { return new httplib::ThreadPool(24); };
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
            << "demo login: user " << options->user << ", password " << options->password << "\n"
            << "demo EXPs (AD, serial, year, invoice): " << demoExps(portal) << std::endl;

  std::thread serving([&server] { server.listen_after_bind(); });
  int received = 0;
  sigwait(&stopSignals, &received);
  portal.faults.clear();  // held requests would keep the server's threads
  server.stop();
  serving.join();
  return 0;
}
