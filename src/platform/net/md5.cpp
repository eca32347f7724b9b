/*
 * Opens libcrypto once per process on a background thread and makes MD5 digests with it.
 * prepare_md5() just starts the load; md5_hex() starts it if that has not happened yet and waits
 * on the shared future. The future keeps the outcome, so a failed load stays failed.
 */
#include "platform/net/md5.h"

#include <openssl/evp.h>

#include <future>
#include <mutex>

#include "platform/log.h"
#include "platform/shared_library.h"

namespace tv {

namespace {

// libcrypto, opened at the first digest rather than with the program: a start-up makes none.
struct Crypto {
  int (*digest)(const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
                ENGINE* impl) = nullptr;
  const EVP_MD* (*md5)() = nullptr;
};

Crypto load_crypto() {
  SharedLibrary library(kCryptoLibraryFile, "MD5", "no digests are made");
  Crypto c;
  library.find(c.digest, "EVP_Digest");
  library.find(c.md5, "EVP_md5");
  // A library with a function missing counts as none: the empty Crypto makes crypto() return null.
  return library.complete() ? c : Crypto{};
}

std::once_flag crypto_started;
std::shared_future<Crypto> crypto_loading;

void start_loading_crypto() {
  std::call_once(crypto_started,
                 [] { crypto_loading = std::async(std::launch::async, load_crypto).share(); });
}

const Crypto* crypto() {
  start_loading_crypto();
  const Crypto& c = crypto_loading.get();
  return c.digest ? &c : nullptr;
}

}  // namespace

void prepare_md5() {
  start_loading_crypto();
}

std::string md5_hex(std::string_view bytes) {
  const Crypto* lib = crypto();
  if (!lib) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!lib->digest(bytes.data(), bytes.size(), digest, &length, lib->md5(), nullptr)) {
    warning("MD5 digest failed in OpenSSL");
    return {};
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of a byte comes first and a leading zero is kept: 0x0F gives "0f".
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

}  // namespace tv
