#pragma once
// The command line of the tolvane program.
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace tv {

struct Options {
  EngineConfig engine;
  // A replay file to play instead of the game's own start, timed as a benchmark when asked.
  std::filesystem::path replay;
  bool benchmark = false;
  // A level to start in straight away (1 is the first); 0 for the game's own start.
  int level = 0;
  bool size_given = false;  // --size: the window's size for this run, not the one kept
  bool help = false;
  bool version = false;
};

// Parses argv; on a bad option returns nullopt with `error` set to one line saying what is wrong.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);
std::string usage_text();

}  // namespace tv
