/*
 * Turns an error into text; offset 26 gives "at offset 0x1a: " and the message.
 */
#include <fmt/format.h>

#include "platform/nrbf/result.h"

namespace tv::nrbf {

std::string Error::text() const {
  return fmt::format("at offset 0x{:x}: {}", offset, message);
}

}  // namespace tv::nrbf
