/*
 * Drives the character creator screen in a headless engine and checks what it shows and saves. A
 * fixture builds a four-scene list, opens the creator, clicks its controls by name and loads the
 * saved player back through the game's own save code. The tests cover the defaults, the preview
 * figure, the typed name with its limit, the head's check mark, the phone sign-in button and the
 * achievement. A test that needs a fresh start makes a new fixture, which has its own engine and
 * temporary data folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/hub_template.h"
#include "app/scenes.h"
#include "game/preference_keys.h"
#include "game/save_files.h"
#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "hub/loading_screen_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "support/fake_services.h"
#include "support/headless.h"
#include "support/levels.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/character_creator.h"
#include "wardrobe/player_manager.h"

namespace tolvane {
namespace {

// Opens the creator with a fake game service. The order matters: the old hub reference is cleared
// first, modules are in place before the scene loads, and the canvas is looked up after frames
// have been stepped.
class Creator {
 public:
  explicit Creator(std::string platform = "linux") : h(options(platform)) {
    tvtest::reset_hub();
    tv::Engine& e = h.engine();
    add_modules(e);
    service = &e.add_module<tvtest::FakeGameService>();
    // The scenes around the creator are empty; they keep the indices, so that "level 1" is number
    // 3, as in the game.
    e.scenes().set_build_list(
        {{"Start", nullptr, 1},
         {"CharacterCreator", [](tv::Scene& s) { BuildCharacterCreatorScene(s, BuildHub); }, 1},
         {"Loading", nullptr, 1},
         {"level 1", nullptr, 1}});
    e.scenes().load(1);
    h.frames(2);
    creator = e.find_by_name("CharacterCreatorCanvas")->get<CharacterCreator>();
  }
  // Static, because the constructor calls it to build h, before the other members exist.
  static tvtest::HeadlessOptions options(std::string platform) {
    tvtest::HeadlessOptions o;
    o.platform = std::move(platform);
    return o;
  }
  // Emits the button's click signal directly, with no pointer or hit test, then steps a frame so
  // the screen can react. The ASSERT leaves just this function, not the test that called it.
  void click(std::string_view name, tv::Node* under = nullptr) {
    tv::Node* n = under ? under->find_child(name) : find(name);
    ASSERT_NE(n, nullptr) << name;
    tv::Button* b = ui::ButtonOf(*n);
    // A colour entry has its button on a child named "Swatch" instead of on itself.
    if (!b) b = n->find_child("Swatch")->get<tv::Button>();
    b->on_click.emit();
    h.frames(1);
  }
  // Under the creator's screen only: the hub has controls of the same names.
  tv::Node* find(std::string_view name) { return find_in(creator->node(), name); }
  // Searches depth first in child order, and the first match wins; root itself is not compared.
  // Where a name can occur twice, callers narrow the search with the under argument of click.
  static tv::Node* find_in(tv::Node& root, std::string_view name) {
    for (const auto& child : root.children()) {
      if (child->name() == name) return child.get();
      if (tv::Node* found = find_in(*child, name)) return found;
    }
    return nullptr;
  }
  // Loads the player from the data folder, so the tests see what was really written. A missing
  // save fails the test but still returns an empty player, so the checks after it can run.
  PlayerData saved() {
    auto data = load_player(h.engine().data());
    EXPECT_TRUE(data.has_value());
    return data.value_or(PlayerData{});
  }
  tvtest::Headless h;
  tvtest::FakeGameService* service = nullptr;
  CharacterCreator* creator = nullptr;
};

TEST(CharacterCreator, PlayWithoutChoicesSavesTheDefaultsAndGoesOn) {
  Creator c;
  ASSERT_NE(c.creator, nullptr);
  tv::Node* hub = c.h.engine().find_by_tag("GameManager");
  ASSERT_NE(hub, nullptr) << "the creator makes the hub when there is none";
  EXPECT_EQ(hub->name(), "GameManager");
  EXPECT_FALSE(c.creator->_gm->DrawingCanvas->active_self());
  EXPECT_FALSE(c.find("Facebook")->active_self()) << "no social sign-in on the desktop";
  EXPECT_EQ(c.creator->CharacterColorsParent->child_count(), c.creator->_gm->DefaultCharacterColors.size());
  EXPECT_TRUE(c.creator->CharacterColorsParent->find("red1/Selected")->active_self());
  EXPECT_FALSE(c.creator->CharacterColorsParent->find("blue1/Selected")->active_self());

  c.click("Play");
  PlayerData p = c.saved();
  // The fallback "?" tells a name saved as empty from a name that was not saved.
  EXPECT_EQ(p.PlayerName.value_or("?"), "");
  EXPECT_EQ(p.PlayerColor.value_or(""), "red1");
  EXPECT_EQ(p.ScooterColor.value_or(""), "grey1");
  EXPECT_EQ(p.AccessoriesColor.value_or(""), "grey1");
  EXPECT_EQ(p.PlayerGender, PlayerGender::male);
  EXPECT_EQ(Get(c.h.engine().prefs(), keys::CharacterCreated), 1);
  // Index 3 is "level 1" in the fixture's list.
  EXPECT_EQ(LoadingScreenManager::sceneToLoad, 3);
}

TEST(CharacterCreator, ThePreviewIsTheWholeRiderOnTheScooterInTheChosenColours) {
  Creator c;
  tv::Node* preview = c.creator->node().find("Preview");
  ASSERT_NE(preview, nullptr);
  // Gives the centre of a part in the layout's reference coordinates, where a larger y is higher
  // up. A missing part fails the test and counts as the origin.
  auto centre = [&](std::string_view name) {
    tv::Node* n = preview->find_child(name);
    EXPECT_NE(n, nullptr) << name;
    return n ? n->get<tv::RectTransform>()->reference_rect().center() : tv::Vec2{};
  };
  for (const char* part : {"pTopArm1", "pBottomArm1", "pTopArm2", "pBottomArm2", "pTopLeg1", "pBottomLeg1",
                           "pTopLeg2", "pBottomLeg2", "Handle", "BWheelSprite", "FWheelSprite"})
    EXPECT_NE(preview->find_child(part), nullptr) << part;
  // Head over body, body over the deck, feet on it: one figure, nothing floating beside it.
  tv::Vec2 head = centre("HeadPreview"), torso = centre("CharacterPreview"), frame = centre("ScooterPreview");
  tv::Vec2 foot = centre("pBottomLeg1"), back_wheel = centre("BWheelSprite"),
           front_wheel = centre("FWheelSprite");
  EXPECT_GT(head.y, torso.y);
  EXPECT_GT(torso.y, foot.y);
  EXPECT_GT(foot.y, back_wheel.y);
  // The head may lean at most 80 units to either side of the body.
  EXPECT_LT(std::abs(head.x - torso.x), 80.0f);
  EXPECT_GT(foot.x, back_wheel.x);
  EXPECT_LT(foot.x, front_wheel.x);
  // The frame must lie about midway between the wheels, again within 80 units.
  EXPECT_LT(std::abs(frame.x - (back_wheel.x + front_wheel.x) / 2), 80.0f);

  c.click("blue1");
  // Starting at the scooter's colours keeps an entry of the same name among the character's from
  // being clicked instead.
  c.click("orange1", c.creator->ScooterColorsParent);
  const tv::Color blue = Colors::GetColor("blue1").to_color(),
                  orange = Colors::GetColor("orange1").to_color();
  // The size is checked first, since a loop over an empty list would pass without comparing
  // anything.
  ASSERT_GE(c.creator->BodyPreviewParts.size(), 9u);
  for (tv::ImageWidget* part : c.creator->BodyPreviewParts)
    EXPECT_EQ(part->color, blue) << part->node().name();
  ASSERT_GE(c.creator->ScooterPreviewParts.size(), 4u);
  for (tv::ImageWidget* part : c.creator->ScooterPreviewParts)
    EXPECT_EQ(part->color, orange) << part->node().name();
  // The head has a tint of its own, looked up from the body colour's name, not the body colour
  // itself.
  EXPECT_EQ(c.creator->HeadPreview->color, Colors::HeadTint("blue1"));
}

TEST(CharacterCreator, TypedNameGenderAndColoursAreSaved) {
  Creator c;
  tv::InputField* field = c.creator->NameInputField;
  ASSERT_NE(field, nullptr);
  // The name goes through the engine's keyboard input, with a frame after the text and another
  // after Return, so the field handles it as real typing.
  field->begin_editing();
  c.h.engine().input().type_text("Mira");
  c.h.frames(1);
  c.h.engine().input().press_key("Return");
  c.h.frames(1);
  c.click("WomanGender");
  EXPECT_EQ(c.creator->HeadPreview->sprite, "Female");
  EXPECT_EQ(c.creator->WomanGender->color, (tv::Color{12 / 255.0f, 167 / 255.0f, 137 / 255.0f, 1}));
  c.click("green2");
  c.click("orange1", c.creator->ScooterColorsParent);
  EXPECT_EQ(c.creator->ScooterPreview->color, Colors::GetColor("orange1").to_color());
  EXPECT_TRUE(c.creator->ScooterColorsParent->find("orange1/Selected")->active_self());
  // grey1 is the scooter's default, so its mark has to go when orange1 is chosen.
  EXPECT_FALSE(c.creator->ScooterColorsParent->find("grey1/Selected")->active_self());
  c.click("Play");
  PlayerData p = c.saved();
  EXPECT_EQ(p.PlayerName.value_or(""), "Mira");
  EXPECT_EQ(p.PlayerGender, PlayerGender::female);
  EXPECT_EQ(p.PlayerColor.value_or(""), "green2");
  EXPECT_EQ(p.ScooterColor.value_or(""), "orange1");
  // No accessory colour was clicked; it follows the scooter's.
  EXPECT_EQ(p.AccessoriesColor.value_or(""), "orange1");
}

// The chosen head is checked as the chosen colours are, and only the chosen one.
TEST(CharacterCreator, TheChosenHeadCarriesTheCheckMark) {
  Creator c;
  // Joins the names of the checked heads, so no mark gives "" and two marks give "ManGender
  // WomanGender"; neither equals a single name.
  auto checked = [&] {
    std::string heads;
    for (const char* head : {"ManGender", "WomanGender"})
      if (c.find(head)->find_child("Selected")->active_self())
        heads += heads.empty() ? head : std::string(" ") + head;
    return heads;
  };
  EXPECT_EQ(checked(), "ManGender") << "the first choice is shown from the start";
  // The last head is clicked twice in a row: choosing it again must not take its mark away.
  for (const char* head : {"WomanGender", "ManGender", "WomanGender", "WomanGender"}) {
    c.click(head);
    EXPECT_EQ(checked(), head);
  }
}

TEST(CharacterCreator, ScooterColourAlsoSetsTheAccessories) {
  Creator c;
  // The 2 picks the scooter; the character's colour therefore stays at its default, red1, as
  // checked at the end.
  c.creator->SelectColor("blue1", 2);
  c.click("Play");
  PlayerData p = c.saved();
  EXPECT_EQ(p.ScooterColor.value_or(""), "blue1");
  EXPECT_EQ(p.AccessoriesColor.value_or(""), "blue1");
  EXPECT_EQ(p.PlayerColor.value_or(""), "red1");
}

TEST(CharacterCreator, SignInButtonOnPhonesAndTheAchievement) {
  Creator c("android");
  EXPECT_TRUE(c.find("Facebook")->active_self());
  // The achievement's id comes from the engine's settings, so it is set before Play. The fake
  // service lists an achievement just when its progress is 100, so this also checks that it was
  // reported as complete.
  c.h.engine().settings().set("achievement_character_created", "ach-created");
  c.click("Play");
  EXPECT_EQ(c.service->completed, std::vector<std::string>{"ach-created"});
}

TEST(CharacterCreator, TheNameIsTrimmedAndItsLimitShows) {
  struct Case {
    const char* typed;
    const char* saved;
    bool at_limit;
  } cases[] = {
      {"   ", "", false},  // no name: the leaderboard says "You"
      {"  Mira  ", "Mira", false},
      {"Abcdefghijklmnopqrstu", "Abcdefghijklmnop", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    // A new creator for each case, so that no name or limit mark carries over from the one before.
    Creator c;
    tv::InputField* field = c.creator->NameInputField;
    ASSERT_NE(field, nullptr);
    tv::Node* limit = c.find("NameLimit");
    ASSERT_NE(limit, nullptr);
    EXPECT_FALSE(limit->active_self());
    field->begin_editing();
    c.h.engine().input().type_text(k.typed);
    c.h.frames(1);
    // The third name has 21 letters and is cut to 16, "A" to "p", which is when the mark shows;
    // the 8 characters of "  Mira  " stay below that.
    EXPECT_EQ(limit->active_self(), k.at_limit);
    // Play is clicked without Return first, so the name must be saved even while the field is
    // being edited.
    c.click("Play");
    // For the blank name, an absent name and an empty one both pass.
    EXPECT_EQ(c.saved().PlayerName.value_or(""), k.saved);
  }
}

// Saves a picture for a person to look at. It is compared with nothing; the test fails if the file
// can't be written.
TEST(CharacterCreator, Screenshot) {
  Creator c;
  c.creator->SelectColor("blue1", 1);
  c.h.frames(10);
  auto dir = std::filesystem::path(TOLVANE_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(c.h.engine().display().save_png(dir / "character_creator.png"));
}

}  // namespace
}  // namespace tolvane
