// Catalogue lookups: exact, case-sensitive names, -1 and transparent black when absent.
#include <gtest/gtest.h>

#include "wardrobe/catalogues.h"

namespace tolvane {
namespace {

// Puts each name to the three catalogues in turn, so a name from one must also come back as -1
// from the other two. "Red1" and "scooter1 " differ from real names by a capital and a trailing
// space and must not match.
TEST(Catalogues, LookupsByExactName) {
  struct Case {
    const char* name;
    int color, accessory, scooter;
  } cases[] = {
      {"red1", 0, -1, -1},     {"grey2", 19, -1, -1},          {"Red1", -1, -1, -1},
      {"", -1, -1, -1},        {"fidgetSpinner2", -1, 16, -1}, {"beanie", -1, 0, -1},
      {"scooter3", -1, -1, 2}, {"scooter1 ", -1, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Colors::GetColorIndexByName(c.name), c.color) << c.name;
    EXPECT_EQ(Accessories::GetIndexByName(c.name), c.accessory) << c.name;
    EXPECT_EQ(Scooters::GetScooterIndexByName(c.name), c.scooter) << c.name;
  }
  EXPECT_EQ(Colors::GetColor("blue2"), (Rgba8{2, 167, 242, 255}));
  // Alpha tells the two apart: a found colour has 255 here, an absent one 0.
  EXPECT_EQ(Colors::GetColor("nothing"), (Rgba8{0, 0, 0, 0}));
  EXPECT_EQ(Accessories::GetTypeByName("watch"), "hand");
  EXPECT_FALSE(Accessories::GetTypeByName("Watch"));
}

TEST(Catalogues, LevelPlacementRules) {
  // The index is used unchecked, so the names here must be in the catalogue; -1 would read outside
  // the table.
  const auto& palm = Accessories::AccessoriesInfo[Accessories::GetIndexByName("fidgetSpinner1")];
  const auto& cap = Accessories::AccessoriesInfo[Accessories::GetIndexByName("cap")];
  const auto& watch = Accessories::AccessoriesInfo[Accessories::GetIndexByName("watch")];
  EXPECT_EQ(Accessories::LevelRotation(palm), 9.0f) << "z that is not -1 is the angle";
  EXPECT_EQ(Accessories::LevelRotation(cap), 3.0f) << "z of -1 takes the preview rotation";
  // The watch is the plain case, with no turn and a scale of 1.
  EXPECT_EQ(Accessories::LevelRotation(watch), 0.0f);
  EXPECT_EQ(Accessories::LevelScale(cap), 2.1875f);
  EXPECT_EQ(Accessories::LevelScale(watch), 1.0f);
}

}  // namespace
}  // namespace tolvane
