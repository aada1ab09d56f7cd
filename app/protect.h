#pragma once
// Encryption of data for the current user of this computer: the saved portal logins. Data
// protected by another user, or on another computer, does not decrypt.
#include <expected>
#include <string>

namespace formiqa {

// Linux: "FQP1", a random nonce and the sealed bytes, with a key of the user's own made on first
// use. Windows: the system's data protection for the current user (DPAPI).
std::expected<std::string, std::string> protect(const std::string& bytes);

// The bytes `protect` sealed for this user; an error for anything else.
std::expected<std::string, std::string> unprotect(const std::string& sealed);

}  // namespace formiqa
