// tolvane-saves: shows a save file as JSON, and writes a save file from JSON, in the layout of
// the save-file peer, so that both sides can be compared.
//
//   tolvane-saves read  [KIND] FILE
//   tolvane-saves write [KIND] IN.json OUT [--code-library NAME] [--vector-library NAME]
//                       [--vector-class NAME]
//   KIND: levels, colors, accessories, player; without it, taken from the file name.
//
// Exit status: 0 done, 1 the output could not be written, 2 bad input or usage.
#include <cstdio>
#include <string>
#include <vector>

#include "game/save_files_json.h"
#include "platform/storage.h"

namespace {

int usage() {
  std::fputs(
      "usage: tolvane-saves read [KIND] FILE\n"
      "       tolvane-saves write [KIND] IN.json OUT [--code-library NAME] [--vector-library NAME]\n"
      "                           [--vector-class NAME]\n"
      "KIND: levels, colors, accessories, player (default: from the file name)\n",
      stderr);
  return 2;
}

int bad(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "tolvane-saves: %s: %s\n", file.c_str(), what.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  tolvane::SaveNames names;
  std::vector<std::string> plain;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string* setting = args[i] == "--code-library"     ? &names.code_library
                           : args[i] == "--vector-library" ? &names.vector_library
                           : args[i] == "--vector-class"   ? &names.vector_class
                                                           : nullptr;
    if (!setting) {
      plain.push_back(args[i]);
      continue;
    }
    if (i + 1 >= args.size()) return usage();
    *setting = args[++i];
  }
  if (plain.empty()) return usage();
  const std::string command = plain[0];
  plain.erase(plain.begin());
  const std::size_t files = command == "read" ? 1 : command == "write" ? 2 : 0;
  if (files == 0) return usage();
  // A first word that names a kind is the kind.
  std::optional<tolvane::SaveKind> kind;
  if (!plain.empty()) kind = tolvane::save_kind_named(plain[0]);
  if (kind) plain.erase(plain.begin());
  if (plain.size() != files) return usage();
  if (!kind) kind = tolvane::save_kind_of_file(plain[0]);
  if (!kind)
    return bad(plain[0],
               "cannot tell the kind from the file name; name it (levels, colors, accessories, player)");

  const std::string& input = plain[0];
  std::optional<std::string> bytes = tv::read_whole_file(input);
  if (!bytes) return bad(input, "cannot be read");

  if (command == "read") {
    auto json = tolvane::save_file_to_json(*kind, *bytes);
    if (!json) return bad(input, json.error().text());
    std::fwrite(json.value().data(), 1, json.value().size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  auto file = tolvane::save_file_from_json(*kind, *bytes, names);
  if (!file) return bad(input, file.error().message);
  return tv::write_file_atomically(plain[1], file.value()) ? 0 : 1;
}
