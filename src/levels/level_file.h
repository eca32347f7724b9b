#pragma once
// A level's layout file (assets/levels/levelN.json): the play area, the no-draw zone around the
// start, the spawn point, the finish, the ground, the scenery and a list of typed objects (spikes,
// pickups and the like read their own settings from it).
#include <any>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "levels/level_fields.h"
#include "platform/math.h"

namespace tolvane {

struct GroundPiece {
  std::vector<tv::Vec2> points;  // a simple closed outline, world units
  tv::Color fill{0.42f, 0.78f, 0.33f, 1};
  tv::Color outline{0.17f, 0.35f, 0.14f, 1};
};

struct SceneryPiece {
  std::string sprite;  // CloudBig, CloudSmall, Hill ...
  tv::Vec2 position;
  float scale = 1;
  tv::Color color{1, 1, 1, 1};
};

struct LevelObject {
  std::string type;  // a kind of the level-object table
  tv::Vec2 position;
  float rotation = 0;
  std::any settings;  // the kind's own settings struct, as its parser read them

  template <class Settings>
  const Settings& get() const {
    return std::any_cast<const Settings&>(settings);
  }
};

struct DrawingSettings {
  float gap = 0.2f;
  float width = 0.15f;
  bool enabled = true;
  tv::Color start_color{0.16f, 0.16f, 0.22f, 1};
  tv::Color end_color{0.16f, 0.16f, 0.22f, 1};
};

struct LevelFile {
  tv::Color sky{0.53f, 0.81f, 0.98f, 1};
  tv::Vec2 camera_position;
  float camera_size = 5;
  LevelRect play_area;
  LevelRect no_draw_zone;
  tv::Vec2 spawn;
  tv::Vec2 finish;
  int chest = 1;                           // which chest look: ChestClosed_<chest>
  std::vector<tv::Vec2> ending_particles;  // the final level's celebration bursts at the finish
  DrawingSettings drawing;
  std::vector<GroundPiece> ground;
  std::vector<SceneryPiece> scenery;
  std::vector<LevelObject> objects;
};

// Reads and checks a level file. On a fault: nullopt and `error` holds one line naming the file and
// the field ("level2.json: ground[1].points: needs at least 3 points").
std::optional<LevelFile> ParseLevelFile(const std::string& text, const std::string& file_name,
                                        std::string& error);
std::optional<LevelFile> LoadLevelFile(const std::filesystem::path& file, std::string& error);
// The shipped file of level `level_number` (1 is the first level).
std::filesystem::path LevelFilePath(int level_number);

}  // namespace tolvane
