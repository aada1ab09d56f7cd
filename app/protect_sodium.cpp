#include "app/protect_sodium.h"

#include "app/environment.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace formiqa {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "FQP1";
using Key = std::string;  // crypto_secretbox_KEYBYTES bytes

std::expected<Key, std::string> readKey(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  Key key(crypto_secretbox_KEYBYTES + 1, '\0');
  ssize_t n = ::read(fd, key.data(), key.size());
  ::close(fd);
  if (n != static_cast<ssize_t>(crypto_secretbox_KEYBYTES)) return std::unexpected("the key file " + path.string() + " is damaged");
  key.resize(crypto_secretbox_KEYBYTES);
  return key;
}

// Creates the key once; when another process made it first, that one is used.
std::expected<Key, std::string> createKey(const fs::path& path) {
  fs::path folder = path.parent_path();
  std::error_code ignored;
  fs::create_directories(folder.parent_path(), ignored);
  ::mkdir(folder.c_str(), 0700);
  Key key(crypto_secretbox_KEYBYTES, '\0');
  crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
  fs::path temporary = path;
  temporary += ".tmp" + std::to_string(::getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  int error = written ? 0 : errno;
  ::close(fd);
  // link() fails when the key exists already: the first key made stays the key.
  if (written && ::link(temporary.c_str(), path.c_str()) != 0) error = errno;
  ::unlink(temporary.c_str());
  sodium_memzero(key.data(), key.size());
  if (error != 0 && error != EEXIST) return std::unexpected(std::string(std::strerror(error)));
  return readKey(path);
}

std::expected<Key, std::string> userKey() {
  fs::path path = protectKeyPath();
  if (::access(path.c_str(), F_OK) == 0) return readKey(path);
  return createKey(path);
}

}  // namespace

fs::path protectKeyPath() {
  fs::path base = environmentVariable("XDG_CONFIG_HOME");
  if (base.empty()) base = fs::path(environmentVariable("HOME")) / ".config";
  return base / "formiqa" / "key";
}

std::expected<std::string, std::string> protect(const std::string& bytes) {
  auto key = userKey();
  if (!key) return std::unexpected(key.error());
  std::string sealed(kMagic.size() + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + bytes.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data() + kMagic.size());
  sealed.replace(0, kMagic.size(), kMagic);
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(bytes.data()),
                        bytes.size(), nonce, reinterpret_cast<const unsigned char*>(key->data()));
  sodium_memzero(key->data(), key->size());
  return sealed;
}

std::expected<std::string, std::string> unprotect(const std::string& sealed) {
  constexpr size_t head = kMagic.size() + crypto_secretbox_NONCEBYTES;
  if (sealed.size() < head + crypto_secretbox_MACBYTES || !sealed.starts_with(kMagic))
    return std::unexpected("not protected data");
  auto key = userKey();
  if (!key) return std::unexpected(key.error());
  auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data() + kMagic.size());
  std::string bytes(sealed.size() - head - crypto_secretbox_MACBYTES, '\0');
  int failed = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(bytes.data()), nonce + crypto_secretbox_NONCEBYTES,
                                          sealed.size() - head, nonce, reinterpret_cast<const unsigned char*>(key->data()));
  sodium_memzero(key->data(), key->size());
  if (failed != 0) return std::unexpected("protected with another key");
  return bytes;
}

}  // namespace formiqa
