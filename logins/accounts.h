#pragma once
// The clerk's saved portal logins, encrypted in portal-accounts.dat.
#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace formiqa {


struct PortalAcct {
  std::string Label;
  std::string User;
  std::string Pass;
};

// The text without surrounding blanks.
std::string trimBlanks(std::string_view text);

// User names match whatever their letter case; passwords match exactly.
bool sameUser(std::string_view a, std::string_view b);

struct SavedAccts {
  std::vector<PortalAcct> list;
  std::string warning;    // for the log: the file did not decrypt and was moved aside, or did not open
  bool unopened = false;  // the file is there but did not open: the list is not known
};

// The saved list; empty when the file is missing. A file that does not decrypt (another key,
// damaged, the key lost) or holds no list is moved aside as
// portal-accounts.dat.unreadable-<date>[-<n>], never overwritten, and `warning` says so. A file that
// does not open (no permission, held by another program) is left as it is, `unopened`.
SavedAccts loadAccts();

// Encrypts and writes the whole list; nothing is written when encryption fails, or while the file
// there does not open or decrypt. Fails with a text for the clerk.
std::expected<void, std::string> saveAccts(const std::vector<PortalAcct>& list);

// Adds a login to `accts`, or updates the saved one of the same user (keeping its label when
// `label` is empty); it becomes `lastAcct`.
void upsertAcct(std::vector<PortalAcct>& accts, int& lastAcct, const std::string& label, const std::string& user,
                const std::string& pass);

// The snapshot member `accts`: index, label (or the user name), user name, last used; no passwords.
nlohmann::json acctsState(const std::vector<PortalAcct>& accts, int lastAcct);

}  // namespace formiqa
