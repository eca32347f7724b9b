#pragma once
// MD5 digests (RFC 1321), for integrity fields that a server checks; not for anything secret.
#include <string>
#include <string_view>

namespace tv {

// The library that makes them, opened at the first digest.
inline constexpr const char* kCryptoLibraryFile = "libcrypto.so.3";

// Opens the library on a thread of its own, so that the first digest does not wait for it (a
// level's first fetch makes one the moment the level appears).
void prepare_md5();

// The digest of `bytes` as 32 lower-case hexadecimal digits; empty (one warning) when libcrypto
// cannot be opened.
std::string md5_hex(std::string_view bytes);

}  // namespace tv
