#pragma once
// Reads a serialisation stream of the binary object format into a Graph.
#include <string_view>

#include "platform/nrbf/graph.h"
#include "platform/nrbf/result.h"

namespace tv::nrbf {

// Reads a whole stream: header, records, end record, and nothing after it. Anything cut,
// damaged, or outside what the game's files use is refused with the offset and the reason.
// Libraries and classes may carry any names. The reader never allocates more than the input
// can fill: every slot needs a byte of input, except slots covered by null runs, which may
// cover at most 65,536 slots in all.
Result<Graph> read(std::string_view bytes);

// Valid UTF-8 with every ill-formed sequence replaced by U+FFFD, as .NET decodes it.
std::string sanitized_utf8(std::string_view bytes);

}  // namespace tv::nrbf
