#include "platform/net/md5.h"

#include <dlfcn.h>
#include <openssl/evp.h>

#include <future>
#include <mutex>

#include "platform/log.h"

namespace tv {

namespace {

// libcrypto, opened at the first digest rather than with the program: a start-up makes none.
struct Crypto {
  int (*digest)(const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
                ENGINE* impl) = nullptr;
  const EVP_MD* (*md5)() = nullptr;
};

Crypto load_crypto() {
  Crypto c;
  void* handle = dlopen(kCryptoLibraryFile, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    warningf("MD5: {} cannot be loaded ({}); no digests are made", kCryptoLibraryFile, why ? why : "?");
    return c;
  }
  c.digest = reinterpret_cast<decltype(c.digest)>(dlsym(handle, "EVP_Digest"));
  c.md5 = reinterpret_cast<decltype(c.md5)>(dlsym(handle, "EVP_md5"));
  if (!c.digest || !c.md5) {
    warningf("MD5: {} has no EVP_Digest or EVP_md5; no digests are made", kCryptoLibraryFile);
    dlclose(handle);
    return Crypto{};
  }
  return c;
}

std::once_flag crypto_started;
std::shared_future<Crypto> crypto_loading;

void start_loading_crypto() {
  std::call_once(crypto_started, [] { crypto_loading = std::async(std::launch::async, load_crypto).share(); });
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
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

}  // namespace tv
