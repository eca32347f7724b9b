// tolvane-sounds: writes the game's synthesised sounds as 16-bit WAV files, to listen to them and
// to measure them with outside tools.
//   tolvane-sounds FOLDER [--songs all|one|none]
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/sound_bank.h"
#include "platform/storage.h"

namespace {

int usage() {
  std::fputs("usage: tolvane-sounds FOLDER [--songs all|one|none]\n", stderr);
  return 2;
}

// Names the file after the clip and prints its line only once the file is written. A null clip
// counts as a failure, so the caller can pass on what the bank returns without a test.
bool write(const std::filesystem::path& folder, const tv::ClipPtr& clip) {
  if (!clip) return false;
  const auto file = folder / (clip->name + ".wav");
  if (!tv::write_file_atomically(file, tv::encode_wav(*clip))) return false;
  std::printf("%-16s %7.3f s  %6d Hz  %zu bytes of PCM\n", clip->name.c_str(), clip->length(),
              clip->sample_rate, clip->bytes());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The folder has to come first; an option in its place gives the usage text.
  if (args.empty() || args[0].starts_with("-")) return usage();
  const std::filesystem::path folder = args[0];
  std::string songs = "all";
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--songs" && i + 1 < args.size())
      songs = args[++i];
    else
      return usage();
  }
  if (songs != "all" && songs != "one" && songs != "none") return usage();

  std::error_code ec;
  // A folder that already exists is no error here, so the tool can be run again on the same one.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "tolvane-sounds: cannot make %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  // Only "all" asks for Background; for one song or none, OnDemand avoids asking for songs that
  // will not be written.
  tolvane::SoundBank bank(songs == "all" ? tolvane::SoundBank::Songs::Background
                                         : tolvane::SoundBank::Songs::OnDemand);
  bool ok = true;
  // write stands before && so that it runs even after a failure: one bad clip does not stop the
  // others, but the exit status still becomes 1.
  for (const auto& name : tolvane::SoundBank::effect_names()) ok = write(folder, bank.effect(name)) && ok;
  if (songs != "none")
    for (const auto& name : tolvane::SoundBank::song_names()) {
      ok = write(folder, bank.song(name)) && ok;
      // "one" stops after the first name in the bank's list, whether or not it could be written.
      if (songs == "one") break;
    }
  return ok ? 0 : 1;
}
