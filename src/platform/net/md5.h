#pragma once
// MD5 digests (RFC 1321), for integrity fields that a server checks; not for anything secret.
#include <string>
#include <string_view>

namespace tv {

// The digest of `bytes` as 32 lower-case hexadecimal digits.
std::string md5_hex(std::string_view bytes);

}  // namespace tv
