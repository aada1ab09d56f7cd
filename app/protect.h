#pragma once
// Encryption of data for the current user of this computer: the saved portal logins.
// The key lives in the user's config folder, never in the data folder, so a data folder copied to
// another user or computer does not decrypt.
#include <expected>
#include <filesystem>
#include <string>

namespace formiqa {

// $XDG_CONFIG_HOME/formiqa/key, else ~/.config/formiqa/key.
std::filesystem::path protectKeyPath();

// "FQP1", a random nonce and the sealed bytes; the key is made on first use.
std::expected<std::string, std::string> protect(const std::string& bytes);

// The bytes `protect` sealed with this user's key; an error for anything else.
std::expected<std::string, std::string> unprotect(const std::string& sealed);

}  // namespace formiqa
