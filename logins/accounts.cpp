#include "logins/accounts.h"

#include "app/files.h"
#include "common/lower_case.h"
#include "common/utf8_text.h"
#include "app/protect.h"
#include "logins/logins.h"

#include <sodium.h>

namespace formiqa {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kAcctsFile = "portal-accounts.dat";

// Decodes UTF-8; a byte that starts no valid sequence stands for itself, so that names differing
// only there never count as the same.
std::u32string codePoints(std::string_view text) {
  std::u32string out;
  for (size_t i = 0, length = 0; i < text.size(); i += length) {
    char32_t c = runeAt(text, i, length);
    out.push_back(c == 0xFFFD && length == 1 ? static_cast<unsigned char>(text[i]) : c);
  }
  return out;
}

}  // namespace

std::string trimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return "";
  size_t last = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(first, last - first + 1));
}

bool sameUser(std::string_view a, std::string_view b) {
  std::u32string x = codePoints(a), y = codePoints(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (lowerCase(x[i]) != lowerCase(y[i])) return false;
  return true;
}

namespace {

// What the saved file holds: nothing (no file), a list, something that is not this user's list,
// or nothing known because the file would not open.
struct AcctsFile {
  enum class State { read, undecryptable, unopened } state = State::read;
  std::vector<PortalAcct> list;
  std::string reason;  // unopened: the system's reason
};

AcctsFile readAcctsFile(const fs::path& file) {
  auto sealed = readWholeFile(file);
  if (!sealed) return {AcctsFile::State::unopened, {}, sealed.error()};
  if (!*sealed) return {};
  auto bytes = unprotect(**sealed);
  if (!bytes) return {AcctsFile::State::undecryptable, {}, {}};
  json list = json::parse(*bytes, nullptr, false);
  sodium_memzero(bytes->data(), bytes->size());
  if (!list.is_array()) return {AcctsFile::State::undecryptable, {}, {}};
  AcctsFile read;
  for (const json& item : list) {
    if (!item.is_object()) continue;
    PortalAcct acct{item.value("label", ""), item.value("user", ""), item.value("pass", "")};
    if (!acct.User.empty() && !acct.Pass.empty()) read.list.push_back(std::move(acct));
  }
  return read;
}

// Keeps an unreadable file for the clerk (another key may still open it) and out of the next save's way.
std::string moveAside(const fs::path& file) {
  auto aside = moveAsideUnreadable(file);
  if (!aside)
    return "The saved portal logins could not be read, nor moved aside (" + aside.error() +
           "); new logins are not saved until " + pathText(file) + " is moved away";
  return "The saved portal logins could not be read (saved with another key, or damaged); the file is kept as " +
         pathText(aside->filename()) + " — add the logins again";
}

// The file is there, but this user cannot open it now (its permissions; on Windows another program
// holding it): it is left alone, and nothing is saved over it.
std::string notOpened(const fs::path& file, const std::string& reason) {
  return "The saved portal logins file " + pathText(file) + " could not be opened (" + reason +
         "); it is left as it is, and logins cannot be saved or removed until it opens — close the program that "
         "holds it or give your user access to it, then try again";
}

}  // namespace

SavedAccts loadAccts() {
  fs::path file = dataDir() / kAcctsFile;
  AcctsFile read = readAcctsFile(file);
  if (read.state == AcctsFile::State::unopened) return {{}, notOpened(file, read.reason), true};
  if (read.state == AcctsFile::State::undecryptable) return {{}, moveAside(file)};
  return {std::move(read.list), ""};
}

std::expected<void, std::string> saveAccts(const std::vector<PortalAcct>& list) {
  fs::path file = dataDir() / kAcctsFile;
  // A file that does not open, or not with this user's key, is the clerk's to keep: never written over.
  AcctsFile saved = readAcctsFile(file);
  if (saved.state == AcctsFile::State::unopened) return std::unexpected(notOpened(file, saved.reason));
  if (saved.state == AcctsFile::State::undecryptable)
    return std::unexpected("The saved logins file could not be read and is still there: move " + pathText(file) +
                           " away, then try again");
  json items = json::array();
  for (const PortalAcct& acct : list) items.push_back({{"label", acct.Label}, {"user", acct.User}, {"pass", acct.Pass}});
  std::string text = items.dump(-1, ' ', false, json::error_handler_t::replace);
  auto sealed = protect(text);
  sodium_memzero(text.data(), text.size());
  if (!sealed) return std::unexpected("Could not encrypt the saved logins: " + sealed.error());
  // Through a flushed temporary file, so a crash while writing cannot lose every saved login.
  if (auto written = writeFileAtomically(file, *sealed, 0600); !written)
    return std::unexpected(saveFailureText(file, written.error(), kDataDirVariable));
  return {};
}

void upsertAcct(std::vector<PortalAcct>& accts, int& lastAcct, const std::string& label, const std::string& user,
                const std::string& pass) {
  for (size_t k = 0; k < accts.size(); ++k) {
    PortalAcct& saved = accts[k];
    if (!sameUser(saved.User, user)) continue;
    if (!label.empty()) saved.Label = label;
    saved.User = user;
    saved.Pass = pass;
    lastAcct = static_cast<int>(k);
    return;
  }
  accts.push_back({label, user, pass});
  lastAcct = static_cast<int>(accts.size()) - 1;
}

json acctsState(const std::vector<PortalAcct>& accts, int lastAcct) {
  json list = json::array();
  for (size_t k = 0; k < accts.size(); ++k) {
    const PortalAcct& acct = accts[k];
    list.push_back({{"i", k},
                    {"label", acct.Label.empty() ? acct.User : acct.Label},
                    {"user", acct.User},
                    {"last", static_cast<int>(k) == lastAcct}});
  }
  return list;
}

}  // namespace formiqa
