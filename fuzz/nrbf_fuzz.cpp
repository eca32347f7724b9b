// Any bytes through the save-file reader: it must refuse or accept without a crash, a leak or
// undefined behaviour, and whatever it accepts must write out as a file it reads again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game/save_files.h"
#include "platform/nrbf/reader.h"
#include "platform/nrbf/writer.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// A typed record read from the bytes writes out as a file that reads back as itself.
template <class Decode, class Encode>
void typed(std::string_view bytes, Decode decode, Encode encode) {
  auto content = decode(bytes);
  if (!content) return;
  std::string once = encode(content.value());
  auto again = decode(once);
  require(again.ok());
  require(encode(again.value()) == once);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto graph = tv::nrbf::read(bytes);
  if (graph) {
    std::string once = tv::nrbf::write(graph.value());
    auto again = tv::nrbf::read(once);
    require(again.ok());
    require(tv::nrbf::write(again.value()) == once);
  }
  typed(bytes, tolvane::decode_levels,
        [](const tolvane::SavedLevels& l) { return tolvane::encode_levels(l); });
  typed(bytes, tolvane::decode_colors, [](const std::vector<bool>& c) { return tolvane::encode_colors(c); });
  typed(bytes, tolvane::decode_accessories,
        [](const tolvane::AccessorySave& a) { return tolvane::encode_accessories(a); });
  typed(bytes, tolvane::decode_player,
        [](const tolvane::PlayerData& p) { return tolvane::encode_player(p); });
  return 0;
}
