// The shop screen on the real engine with the hub's own screens: the grids with their marks, the
// section tabs, wearing and swapping accessories (saved at once), the hairless head, collecting
// without an advert and after one, and the preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/hub_template.h"
#include "app/scenes.h"
#include "game/save_files.h"
#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "online/ads.h"
#include "platform/audio/audio.h"
#include "platform/storage.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "screens/level_ui.h"
#include "support/fake_services.h"
#include "support/headless.h"
#include "support/temp_folder.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/player_manager.h"
#include "wardrobe/shop_manager.h"

namespace tolvane {
namespace {

int accessory(const char* name) {
  return Accessories::GetIndexByName(name);
}

// The hub on the real engine, in a data folder of its own, on a platform of choice; a phone gets a
// stand-in advert service with a rewarded advert ready.
class ShopScreen {
 public:
  // Every platform other than linux is treated as a phone. Tests that need particular saved files
  // before the hub starts pass their own data_dir; otherwise the path is empty and Headless
  // provides a folder.
  explicit ShopScreen(const std::string& platform = "linux", const std::filesystem::path& data_dir = {},
                      tv::Vec2 size = {1920, 1080}) {
    // This static pointer outlives the engine of the previous test. It is cleared here and read
    // again only after BuildHub has run.
    GameManager::gm = nullptr;
    tvtest::HeadlessOptions options;
    options.platform = platform;
    options.width = static_cast<int>(size.x);
    options.height = static_cast<int>(size.y);
    headless_ = data_dir.empty() ? std::make_unique<tvtest::Headless>(options)
                                 : std::make_unique<tvtest::Headless>(data_dir, options);
    headless_->empty_scene();
    tv::Engine& e = engine();
    add_modules(e);
    // The advert service and its setting are put in place before the hub is built, so the hub's
    // parts can find them from their first frame.
    if (platform != "linux") {
      adverts = &e.add_module<tvtest::FakeAdverts>();
      e.settings().set("advert_game_id", "shop-test");
    }
    e.instantiate(BuildHub, nullptr, {}, 0, "GameManager");
    // The shortcuts are taken from the new hub, so they can be set only after instantiate.
    gm = GameManager::gm;
    sm = gm->_sm;
    pm = gm->_pm;
    // A few frames pass before any test step, so the tests act on a hub that is already running.
    frames(3);
  }
  tv::Engine& engine() { return headless_->engine(); }
  void frames(int n) { headless_->frames(n); }

  // Accessories won (unlocked) and collected before the shop first opens.
  void saved_accessories(const std::vector<const char*>& unlocked,
                         const std::vector<const char*>& collected) {
    // This writes the file and leaves the manager's flags alone, so call it before open(), while
    // the shop has not loaded its accessories yet.
    AccessorySave save{std::vector<bool>(17, false), std::vector<bool>(17, false)};
    for (const char* n : unlocked) (*save.AccessoriesUnlockedData)[accessory(n)] = true;
    for (const char* n : collected) (*save.AccessoriesCollectedData)[accessory(n)] = true;
    // A gtest ASSERT needs a function returning void. A failure here leaves this helper only, not
    // the test that called it.
    ASSERT_TRUE(save_accessories(engine().data(), save));
  }
  // As the menu's Shop entry opens it: the screen shown, then the shop told.
  void open() {
    gm->_lui->OpenShop();
    frames(1);
  }
  // The grids are filled when the shop opens, so open() has to come first. A missing entry is
  // reported with its name.
  tv::Node& entry(tv::Node* content, const std::string& name) {
    tv::Node* n = content ? content->find_child(name) : nullptr;
    EXPECT_NE(n, nullptr) << name;
    return *n;
  }
  // Taps go through the button's own click, so the wiring between the grid and ShopManager is
  // tested too.
  void tap_accessory(const char* name) { ui::ButtonOf(entry(sm->AccessoriesContent, name))->click(); }
  void tap_colour(const char* name) { ui::ButtonOf(entry(sm->ColorsContent, name))->click(); }
  void tap_tab(const char* tab) {
    ui::ButtonOf(*gm->ShopCanvas->find(std::string("LeftSide/ColorSections/") + tab))->click();
  }
  // A mark that does not exist counts as not shown, just like one that is switched off.
  bool marked(tv::Node* content, const std::string& name, const char* mark) {
    tv::Node* m = entry(content, name).find_child(mark);
    return m && m->active_self();
  }
  // The accessories the preview shows, in drawing order, and the worn ones as saved.
  std::vector<std::string> previewed() {
    std::vector<std::string> out;
    for (const auto& c : sm->AccessoriesPreview->children())
      if (c->active_self()) out.push_back(c->name());
    return out;
  }
  // Reads the save file and not PlayerManager, so a match proves that the tap was saved at once.
  // Names come in catalogue order, not in the order they were tapped. A missing file or a missing
  // list gives an empty result.
  std::vector<std::string> saved_worn() {
    std::vector<std::string> out;
    std::optional<PlayerData> saved = load_player(engine().data());
    if (!saved || !saved->PlayerAccessories) return out;
    for (size_t i = 0; i < saved->PlayerAccessories->size(); ++i)
      if ((*saved->PlayerAccessories)[i]) out.emplace_back(Accessories::AccessoriesInfo[i].Name);
    return out;
  }
  // Counts from the start of the engine, not since the last call, so a test that cares about one
  // tap must compare with an earlier count.
  int played(const char* effect) {
    int n = 0;
    for (const tv::AudioCall& c : engine().module<tv::Audio>()->calls())
      n += c.kind == tv::AudioCall::Kind::EffectPlay && c.clip == effect;
    return n;
  }
  std::string head() { return sm->HeadPreview->get<tv::ImageWidget>()->sprite; }

  GameManager* gm = nullptr;
  ShopManager* sm = nullptr;
  PlayerManager* pm = nullptr;
  // Stays null on linux; only tests that ask for a phone may use it.
  tvtest::FakeAdverts* adverts = nullptr;

 private:
  // Owns the engine and with it everything the pointers above refer to.
  std::unique_ptr<tvtest::Headless> headless_;
};

TEST(ShopScreen, FirstRunShowsTheDefaultColoursOwnedEveryAccessoryLockedAndTheRidersColourMarked) {
  ShopScreen s;
  s.open();
  ASSERT_EQ(s.sm->ColorsContent->child_count(), Colors::ColorsInfo.size());
  ASSERT_EQ(s.sm->AccessoriesContent->child_count(), Accessories::AccessoriesInfo.size());
  const auto& defaults = s.gm->DefaultCharacterColors;
  const auto& scooter = s.gm->DefaultScooterColors;
  for (size_t i = 0; i < Colors::ColorsInfo.size(); ++i) {
    std::string name(Colors::ColorsInfo[i].ColorName);
    ASSERT_EQ(s.sm->ColorsContent->child(i).name(), name) << "catalogue order";
    // The sum of the counts turns into a bool: 0 means not owned, and 1 or 2 means owned.
    bool owned =
        std::count(defaults.begin(), defaults.end(), name) + std::count(scooter.begin(), scooter.end(), name);
    EXPECT_EQ(s.marked(s.sm->ColorsContent, name, "Locked"), !owned) << name;
    // The shop opens on the rider's section, and red1 is the colour of a new profile. The
    // scooter's grey1 must therefore be unmarked at this point.
    EXPECT_EQ(s.marked(s.sm->ColorsContent, name, "Selected"), name == "red1") << name;
  }
  for (size_t i = 0; i < Accessories::AccessoriesInfo.size(); ++i) {
    std::string name(Accessories::AccessoriesInfo[i].Name);
    ASSERT_EQ(s.sm->AccessoriesContent->child(i).name(), name);
    EXPECT_TRUE(s.marked(s.sm->AccessoriesContent, name, "Locked")) << name;
    EXPECT_FALSE(s.marked(s.sm->AccessoriesContent, name, "Selected")) << name;
  }
  EXPECT_TRUE(s.previewed().empty());

  // A locked accessory or colour is refused with its sound and changes nothing; the accessory's
  // note says which chest gives it, until the shop is opened again.
  auto note = [&] { return s.gm->ShopCanvas->find("RightSide/Caption")->get<tv::TextWidget>()->text; };
  const std::string before = note();
  s.tap_accessory("cap");
  s.tap_colour("purple1");
  // One refusal sound for the accessory and one for the colour.
  EXPECT_EQ(s.played("DeniedSFX"), 2);
  EXPECT_EQ(s.pm->PlayerColor, "red1");
  // purple1 was tapped after the cap, so this also shows that refusing a colour leaves the
  // accessory's note in place.
  EXPECT_EQ(note(), "Won in the reward chest of level 3") << "the shipped catalogue's cap";
  s.gm->_lui->CloseShop();
  s.open();
  EXPECT_EQ(note(), before);
}

TEST(ShopScreen, ColoursGoToTheSectionShownAndTheSameSectionAgainKeepsTheTabs) {
  ShopScreen s;
  s.open();
  auto tint = [&](const char* tab) {
    return s.gm->ShopCanvas->find(std::string("LeftSide/ColorSections/") + tab)
        ->get<tv::ImageWidget>()
        ->color.a;
  };
  // No tab has been tapped yet, so this colour goes to the rider. The tap on orange1 after the
  // switch must go to the scooter.
  s.tap_colour("blue1");
  s.tap_tab("ScooterColors");
  EXPECT_FLOAT_EQ(tint("ScooterColors"), 1.0f);
  // The tab not shown is dimmed to an alpha of 150 out of 255, about 0.588, while the chosen one
  // is fully opaque.
  EXPECT_NEAR(tint("CharacterColors"), 150 / 255.0f, 1e-4);
  EXPECT_TRUE(s.marked(s.sm->ColorsContent, "grey1", "Selected")) << "the scooter's colour is marked";
  // blue1 is still the rider's colour, but the marks follow the section shown.
  EXPECT_FALSE(s.marked(s.sm->ColorsContent, "blue1", "Selected"));
  s.tap_colour("orange1");

  // Tabs tinted by hand stay so when the section shown is chosen again; the tap still sounds.
  s.gm->ShopCanvas->find("LeftSide/ColorSections/CharacterColors")->get<tv::ImageWidget>()->color.a = 0.3f;
  // Earlier taps already made this sound, so the check needs a starting count.
  int clicks = s.played("UISFX");
  s.tap_tab("ScooterColors");
  // Had the tabs been tinted again, this alpha would be back at about 0.588.
  EXPECT_FLOAT_EQ(tint("CharacterColors"), 0.3f);
  EXPECT_EQ(s.played("UISFX"), clicks + 1);

  std::optional<PlayerData> saved = load_player(s.engine().data());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->PlayerColor, "blue1");
  EXPECT_EQ(saved->ScooterColor, "orange1");
  // blue1 is also the starting colour for accessories, so this shows that the scooter's orange1
  // did not land here. It cannot tell whether the rider's tap wrote the same value.
  EXPECT_EQ(saved->AccessoriesColor, "blue1");
  auto* frame = s.sm->ScooterPreview->get<tv::ImageWidget>();
  EXPECT_EQ(frame->color, Colors::GetColor("orange1").to_color());
  // The handle is an image of its own and has to be tinted along with the frame, or the scooter
  // would show two colours.
  EXPECT_EQ(s.sm->ScooterPreview->find_child("ScooterHandle")->get<tv::ImageWidget>()->color, frame->color);
  EXPECT_EQ(s.sm->CharacterPreview->get<tv::ImageWidget>()->color, Colors::GetColor("blue1").to_color());
}

// At most one accessory of a type is worn. Cap and beret share a type and replace each other,
// while the mask has another type and is not touched by either.
TEST(ShopScreen, TappingAWornAccessoryTakesItOffAndTypesNeverStack) {
  ShopScreen s;
  // Everything used here is already collected, so a tap wears or removes an item and does not
  // start collecting.
  s.saved_accessories({"cap", "beret", "mask", "glassesHead"}, {"cap", "beret", "mask", "glassesHead"});
  s.open();
  s.tap_accessory("cap");
  s.tap_accessory("mask");
  EXPECT_EQ(s.saved_worn(), (std::vector<std::string>{"cap", "mask"}));
  // Drawn highest sort order first: the mask (5) under the cap (3).
  EXPECT_EQ(s.previewed(), (std::vector<std::string>{"mask", "cap"}));

  s.tap_accessory("beret");
  EXPECT_EQ(s.saved_worn(), (std::vector<std::string>{"beret", "mask"}))
      << "a hat swaps the hat, the mask stays";
  EXPECT_FALSE(s.marked(s.sm->AccessoriesContent, "cap", "Selected"));
  EXPECT_TRUE(s.marked(s.sm->AccessoriesContent, "beret", "Selected"));
  EXPECT_TRUE(s.marked(s.sm->AccessoriesContent, "mask", "Selected"));

  s.tap_accessory("beret");
  EXPECT_EQ(s.saved_worn(), (std::vector<std::string>{"mask"}));
  EXPECT_FALSE(s.marked(s.sm->AccessoriesContent, "beret", "Selected"));
  EXPECT_EQ(s.previewed(), (std::vector<std::string>{"mask"}));
  // Taking the beret off must leave it wearable, so a third tap puts it back on.
  s.tap_accessory("beret");
  EXPECT_EQ(s.saved_worn(), (std::vector<std::string>{"beret", "mask"}));
  // Five taps, five sounds: cap, mask and three times beret. Swapping the cap for the beret sounds
  // once, not once for each hat.
  EXPECT_EQ(s.played("UISFX"), 5);
}

TEST(ShopScreen, TheGridMarksWhatTheProfileWearsWhenItIsBuilt) {
  ShopScreen s;
  s.saved_accessories({"beret", "mask", "watch"}, {"beret", "mask", "watch"});
  // The flags are set on the live profile without a save, so the grid must take its marks from
  // PlayerManager and not from the file.
  s.pm->PlayerAccessories[accessory("mask")] = true;
  s.pm->PlayerAccessories[accessory("watch")] = true;
  s.open();
  for (const char* n : {"mask", "watch"}) EXPECT_TRUE(s.marked(s.sm->AccessoriesContent, n, "Selected")) << n;
  EXPECT_FALSE(s.marked(s.sm->AccessoriesContent, "beret", "Selected"));
  EXPECT_EQ(s.previewed(), (std::vector<std::string>{"mask", "watch"}));
  EXPECT_EQ(s.played("UISFX"), 0) << "building the grid makes no sound";
  // A tap on the worn watch takes it off, the first time as any other.
  s.tap_accessory("watch");
  // If the grid had marked the watch without registering it as worn, this first tap would have put
  // it on instead of taking it off. The save also picks up the mask, which until now was worn in
  // memory only.
  EXPECT_EQ(s.saved_worn(), std::vector<std::string>{"mask"});
}

// The head depends on the whole set of worn accessories, not on the last tap. Beanie and mask both
// hide the hair, so taking off the beanie while the mask is on must not bring it back. The cap
// hides nothing.
TEST(ShopScreen, HatsThatHideTheHairShowTheHairlessHeadWhileAnyIsWorn) {
  ShopScreen s;
  s.pm->PlayerGender = PlayerGender::female;
  s.saved_accessories({"beanie", "mask", "cap"}, {"beanie", "mask", "cap"});
  s.open();
  EXPECT_EQ(s.head(), "Female");
  s.tap_accessory("beanie");
  EXPECT_EQ(s.head(), "FemaleNoHair");
  s.tap_accessory("mask");
  s.tap_accessory("beanie");
  EXPECT_EQ(s.head(), "FemaleNoHair") << "the mask hides the hair too";
  s.tap_accessory("mask");
  EXPECT_EQ(s.head(), "Female");
  s.tap_accessory("beanie");
  s.tap_accessory("cap");
  EXPECT_EQ(s.head(), "Female") << "the cap swapped the beanie off";
}

TEST(ShopScreen, ARiderSavedInABeanieHasNoHairBeforeTheShopIsOpened) {
  tvtest::TempFolder dir;
  PlayerData player;
  player.PlayerGender = PlayerGender::female;
  player.PlayerAccessories = std::vector<bool>(17, false);
  (*player.PlayerAccessories)[accessory("beanie")] = true;
  // The file must exist before the engine starts, because the profile is read while the hub comes
  // up.
  ASSERT_TRUE(save_player(tv::DataFolder(dir.path()), player));
  ShopScreen s("linux", dir.path());
  // The shop is never opened here, so the answer has to come from the loaded profile and not from
  // the shop's preview.
  EXPECT_EQ(s.gm->CurrentHead(), "FemaleNoHair");
}

// On linux the fixture adds no advert service, so opening the shop is enough to collect, with no
// tap needed.
TEST(ShopScreen, WithAdvertsOffOpeningCollectsEveryUnlockedAccessoryAndSavesThem) {
  ShopScreen s;
  s.saved_accessories({"cap", "helmet"}, {});
  s.open();
  for (const char* n : {"cap", "helmet"}) {
    EXPECT_FALSE(s.marked(s.sm->AccessoriesContent, n, "Uncollected")) << n;
    EXPECT_FALSE(s.marked(s.sm->AccessoriesContent, n, "Locked")) << n;
  }
  std::optional<AccessorySave> saved = load_accessories(s.engine().data());
  ASSERT_TRUE(saved && saved->AccessoriesCollectedData);
  EXPECT_TRUE((*saved->AccessoriesCollectedData)[accessory("cap")]);
  EXPECT_TRUE((*saved->AccessoriesCollectedData)[accessory("helmet")]);
  // The beret was never unlocked, so collecting everything must pass it by.
  EXPECT_FALSE((*saved->AccessoriesCollectedData)[accessory("beret")]);
  s.tap_accessory("helmet");
  EXPECT_EQ(s.saved_worn(), std::vector<std::string>{"helmet"});
}

TEST(ShopScreen, AnAdvertWatchedAfterATapCollectsEveryUnlockedAccessory) {
  ShopScreen s("android");
  // The pointer is tested before it is used. The rest of the test makes sense only with an advert
  // ready, since without one the shop may collect for free on opening.
  ASSERT_TRUE(s.gm->_ads && s.gm->_ads->RewardedAdLoaded());
  s.saved_accessories({"cap", "helmet", "watch"}, {});
  s.open();
  EXPECT_TRUE(s.marked(s.sm->AccessoriesContent, "cap", "Uncollected"))
      << "an advert is ready: nothing is free";
  s.tap_accessory("cap");
  // A tap that starts an advert has its own sound, different from the one for wearing an item.
  EXPECT_EQ(s.played("SelectSFX"), 1);
  EXPECT_EQ(s.adverts->shown.size(), 1u);
  // The advert's result is dealt with over the following frames, so the marks are checked only
  // after those have run.
  s.frames(3);
  // Only the cap was tapped, yet a single advert collects the helmet and the watch as well.
  for (const char* n : {"cap", "helmet", "watch"}) {
    EXPECT_FALSE(s.marked(s.sm->AccessoriesContent, n, "Uncollected")) << n;
    EXPECT_TRUE(s.sm->AccessoriesCollectedData[accessory(n)]) << n;
  }
  std::optional<AccessorySave> saved = load_accessories(s.engine().data());
  ASSERT_TRUE(saved && saved->AccessoriesCollectedData);
  EXPECT_TRUE((*saved->AccessoriesCollectedData)[accessory("watch")]);
  EXPECT_TRUE(s.saved_worn().empty()) << "collecting wears nothing";
}

TEST(ShopScreen, TheSkippedAdvertCollectsNothing) {
  ShopScreen s("android");
  // The result must be chosen before the tap, since the tap is what shows the advert.
  s.adverts->next_result = tv::AdvertService::Result::Skipped;
  s.saved_accessories({"cap"}, {});
  s.open();
  s.tap_accessory("cap");
  // Waits as long as the test with the watched advert does, so a missing reward here is not merely
  // one that has yet to arrive.
  s.frames(3);
  EXPECT_TRUE(s.marked(s.sm->AccessoriesContent, "cap", "Uncollected"));
  EXPECT_FALSE(s.sm->AccessoriesCollectedData[accessory("cap")]);
}

// The screen as a player sees it, at the two common window sizes, saved (build folder,
// screenshots/shop_*.png) for a person to look at.
TEST(ShopScreen, TheScreenFitsTheWindowWithALargePreviewAtEitherSize) {
  for (tv::Vec2 size : {tv::Vec2{1920, 1080}, tv::Vec2{1280, 720}}) {
    // Adds the window width to each failure message, so it is clear which of the two sizes failed.
    SCOPED_TRACE(size.x);
    ShopScreen s("linux", {}, size);
    s.saved_accessories({"cap", "glassesHead"}, {"cap", "glassesHead"});
    s.open();
    s.tap_accessory("cap");
    s.tap_accessory("glassesHead");
    // The pixel check below reads what has been drawn, so frames must run after the taps.
    s.frames(30);
    auto rect = [&](const char* path) {
      return s.gm->ShopCanvas->find(path)->get<tv::RectTransform>()->pixel_rect();
    };
    const tv::Rectangle left = rect("LeftSide"), middle = rect("Middle"), right = rect("RightSide");
    // The comparison is strict: the columns may not even touch, let alone overlap.
    EXPECT_LT(left.max.x, middle.min.x);
    EXPECT_LT(middle.max.x, right.min.x);
    for (const tv::Rectangle& r : {left, middle, right}) {
      EXPECT_GE(r.min.x, 0);
      EXPECT_LE(r.max.x, size.x);
      EXPECT_GE(r.min.y, 0);
      EXPECT_LE(r.max.y, size.y);
    }
    // That is more than 594 pixels in the 1080 window and more than 396 in the 720 one.
    EXPECT_GT(rect("Middle/Mask").height(), size.y * 0.55f) << "the preview is large";
    tv::Rectangle close = rect("Close");
    EXPECT_LE(close.max.x, size.x);
    EXPECT_GE(close.min.y, 0);
    // An owned swatch shows its colour; the worn cap sits on the previewed head.
    tv::Vec2 c = s.sm->ColorsContent->find_child("blue1")->get<tv::RectTransform>()->pixel_rect().center();
    // The pixel is packed with red in the top byte, then green, then blue; the lowest byte is not
    // looked at. The checks allow a difference of 6 levels out of 255 per channel.
    std::uint32_t p = s.engine().display().read_pixel(static_cast<int>(c.x), static_cast<int>(c.y));
    Rgba8 blue = Colors::GetColor("blue1");
    EXPECT_NEAR(static_cast<int>(p >> 24), blue.r, 6);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 255), blue.g, 6);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 255), blue.b, 6);
    tv::Rectangle head = s.sm->HeadPreview->get<tv::RectTransform>()->pixel_rect();
    tv::Rectangle cap = s.sm->AccessoriesPreview->find_child("cap")->get<tv::RectTransform>()->pixel_rect();
    // y grows downwards, so the smaller value is the cap's top edge.
    EXPECT_LT(cap.min.y, head.center().y) << "above the head's middle";
    // These two checks together mean that cap and head overlap sideways. They do not require the
    // cap to be centred.
    EXPECT_GT(cap.max.x, head.min.x);
    EXPECT_LT(cap.min.x, head.max.x);
    // The width is part of the name, so shop_1280.png does not overwrite shop_1920.png.
    std::string name = "shop_" + std::to_string(static_cast<int>(size.x)) + ".png";
    ASSERT_TRUE(
        s.engine().display().save_png(std::filesystem::path(TOLVANE_BINARY_DIR) / "screenshots" / name));
  }
}

}  // namespace
}  // namespace tolvane
