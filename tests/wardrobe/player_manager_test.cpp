// The player profile: first start, the identity made once, a round trip through the save file.
#include <gtest/gtest.h>

#include <regex>

#include "game/preference_keys.h"
#include "support/headless.h"
#include "wardrobe/player_manager.h"

namespace tolvane {
namespace {

// Two engines run one after the other on the same folder. The inner block destroys the first
// before the second starts, so a matching identity can only have come from what the first one
// stored.
TEST(PlayerManager, FirstStartDefaultsAndAnIdentityMadeOnce) {
  tvtest::TempFolder dir;
  std::string id;
  {
    tvtest::Headless h(dir.path(), {});
    h.empty_scene();
    auto& pm = h.engine().create_node("hub").add<PlayerManager>();
    EXPECT_EQ(pm.PlayerName, "");
    EXPECT_EQ(pm.PlayerGender, PlayerGender::male);
    EXPECT_EQ(pm.PlayerColor, "red1");
    EXPECT_EQ(pm.AccessoriesColor, "blue1");
    EXPECT_EQ(pm.ScooterColor, "grey1");
    EXPECT_EQ(pm.PlayerAccessories, std::vector<bool>(17, false));
    id = Get(h.engine().prefs(), keys::VantleID);
    // This is the shape of a version 4 UUID in lower-case hex: the third group starts with 4 and
    // the fourth with 8, 9, a or b. Capital letters would fail.
    EXPECT_TRUE(std::regex_match(
        id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << id;
  }
  tvtest::Headless again(dir.path(), {});
  again.empty_scene();
  again.engine().create_node("hub").add<PlayerManager>();
  EXPECT_EQ(Get(again.engine().prefs(), keys::VantleID), id);
}

TEST(PlayerManager, SavedFieldsComeBackAfterARestart) {
  tvtest::TempFolder dir;
  {
    tvtest::Headless h(dir.path(), {});
    h.empty_scene();
    auto& pm = h.engine().create_node("hub").add<PlayerManager>();
    // A name of a single space must come back unchanged, so neither saving nor loading may trim
    // it.
    pm.PlayerName = " ";
    pm.PlayerGender = PlayerGender::female;
    pm.PlayerColor = "green2";
    pm.AccessoriesColor = "pink1";
    pm.ScooterColor = "orange1";
    // 16 is the last of the 17 flags, so a list cut short in the file would show. The count of 2
    // after the restart rules out stray flags.
    pm.PlayerAccessories[3] = pm.PlayerAccessories[16] = true;
    pm.FacebookName = "not saved";
    pm.Save();
  }
  tvtest::Headless h(dir.path(), {});
  h.empty_scene();
  auto& pm = h.engine().create_node("hub").add<PlayerManager>();
  EXPECT_EQ(pm.PlayerName, " ");
  EXPECT_EQ(pm.PlayerGender, PlayerGender::female);
  EXPECT_EQ(pm.PlayerColor, "green2");
  EXPECT_EQ(pm.AccessoriesColor, "pink1");
  EXPECT_EQ(pm.ScooterColor, "orange1");
  EXPECT_TRUE(pm.PlayerAccessories[3] && pm.PlayerAccessories[16]);
  EXPECT_EQ(std::count(pm.PlayerAccessories.begin(), pm.PlayerAccessories.end(), true), 2);
  EXPECT_EQ(pm.FacebookName, "");
}

}  // namespace
}  // namespace tolvane
