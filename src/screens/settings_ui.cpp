/*
 * Builds the settings canvas under the hub node and keeps its buttons, labels and key list in step
 * with the platform, the sign-in flags and the display. BuildSettings makes the node tree; the
 * SettingsUI component then reaches its parts by node path, so names and paths must change
 * together. A button press goes through OnSettings, which looks up the live component and calls
 * one of its methods. Showing the screen refreshes it, and so does a finished sign-in or sign-out.
 * A confirmed reset first clears the global hub pointer, then requests the loading screen, and
 * destroys the hub only once that screen is active.
 */
#include "screens/settings_ui.h"

#include <SDL.h>

#include <cmath>

#include "audio/music_manager.h"
#include "audio/sound_manager.h"
#include "game/level_state.h"
#include "game/preference_keys.h"
#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "hub/loading_screen_manager.h"
#include "online/facebook_manager.h"
#include "online/google_play_manager.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/services/game_service.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "screens/credits.h"
#include "screens/level_canvases.h"
#include "screens/level_ui.h"
#include "screens/popups_manager.h"

namespace tolvane {

namespace {

using namespace ui;
namespace pal = ui::palette;

constexpr const char* kResetQuestion =
    "Are you sure you want to reset all your progress? Unlocked colors, accessories, level progress and "
    "player data "
    "will be lost.";

// The named buttons the keys list shows, with what they do.
constexpr std::pair<const char*, const char*> kKeyRows[] = {
    {"Continue", "Play, restart, next level"},
    {"TiltLeft", "Lean back"},
    {"TiltRight", "Lean forward"},
    {"Dismount", "Jump off"},
    {"Undo", "Undo a line"},
    {"Redo", "Redo a line"},
    {"Clear", "Clear the drawing"},
    {"Pause", "Pause the ride"},
    {"Back", "Back, quit"},
};

// A missing root, node or text widget is passed over without a sign, as in the helpers below. A
// refresh can thus run on a partly built screen, but a mistyped path simply leaves the old text
// standing.
void SetText(tv::Node* root, const char* path, std::string text) {
  tv::Node* n = root ? root->find(path) : nullptr;
  if (auto* t = n ? n->get<tv::TextWidget>() : nullptr) t->text = std::move(text);
}

void Show(tv::Node* root, const char* path, bool visible) {
  if (tv::Node* n = root ? root->find(path) : nullptr) n->set_active(visible);
}

// Sets only whether the button takes presses. The icon is a node of its own, so callers dim it
// separately with Tint.
void Usable(tv::Node* root, const char* path, bool usable) {
  tv::Node* n = root ? root->find(path) : nullptr;
  if (tv::Button* b = n ? ButtonOf(*n) : nullptr) b->interactable = usable;
}

void Tint(tv::Node* root, const char* path, tv::Color color) {
  tv::Node* n = root ? root->find(path) : nullptr;
  if (auto* image = n ? n->get<tv::ImageWidget>() : nullptr) image->color = color;
}

// Makes the node fill the given share of its parent, less 10 units on each side, whatever size it
// was made with. In a parent 800 wide, anchors from 0.75 to 1 give 200 - 20 = 180 units.
void Anchor(tv::Node* root, const char* path, tv::Vec2 min, tv::Vec2 max) {
  tv::Node* n = root ? root->find(path) : nullptr;
  if (auto* rect = n ? n->get<tv::RectTransform>() : nullptr) {
    rect->set_anchors(min, max);
    rect->set_offset_min({10, 10});
    rect->set_offset_max({-10, -10});
  }
}

constexpr tv::Color kOpaqueWhite{1, 1, 1, 1};
// Channels run from 0 to 1, hence the divisions: 75 / 255 is an alpha of about 0.29.
constexpr tv::Color kShareDimmed{0, 0, 152 / 255.0f, 75 / 255.0f};
constexpr tv::Color kServiceDimmed{0, 0, 0, 75 / 255.0f};

// An exact, lower-case match; whatever else the platform string holds is treated as a desktop.
bool IsPhone(const std::string& platform) {
  return platform == "android" || platform == "ios";
}

// A valid pad button decides the text and the key is then ignored, so a binding reads either "pad
// a" or, for Z with ctrl set, "Ctrl+Z".
std::string BindingText(const tv::Binding& b) {
  if (b.pad != SDL_CONTROLLER_BUTTON_INVALID) {
    const char* name = SDL_GameControllerGetStringForButton(b.pad);
    return std::string("pad ") + (name ? name : "?");
  }
  // SDL gives an empty string, not null, for a key without a name, so the text is tested as well
  // as the pointer.
  const char* name = SDL_GetKeyName(b.key);
  std::string key = name && *name ? name : "?";
  return b.ctrl ? "Ctrl+" + key : key;
}

// Calls an operation of the settings screen on the hub.
std::function<void()> OnSettings(tv::Node& hub, void (SettingsUI::*op)(), bool click = false) {
  // The hub is held weakly and looked up at each press, so a button pressed after the hub is gone
  // does nothing. The late lookup also lets BuildSettings make the buttons before it adds the
  // SettingsUI component they call.
  tv::Weak<tv::Node> weak(hub);
  return [weak, op, click] {
    tv::Node* h = weak.get();
    GameManager* gm = h ? h->get<GameManager>() : nullptr;
    if (!gm || !gm->SettingsCanvas) return;
    // For operations that play no sound themselves, such as CloseCredits. Passing true for one
    // that does, such as OpenCredits, would sound the click twice.
    if (click && gm->_som) gm->_som->PlayUISfx();
    if (auto* s = gm->SettingsCanvas->get<SettingsUI>()) (s->*op)();
  };
}

}  // namespace

void SettingsUI::on_create() {
  _gm = node().get_in_parent<GameManager>();
  take_parts();
}

// Fills only pointers that are still null, so it can run again at every showing and refresh, and
// parts set from outside are kept. The paths are those of the nodes BuildSettings makes.
void SettingsUI::take_parts() {
  if (!_gm) _gm = GameManager::gm;
  if (!Right) Right = node().find("Placeholder/Settings/Right");
  if (!Left) Left = node().find("Placeholder/Settings/Left");
  if (!Bottom) Bottom = node().find("Placeholder/Settings/Bottom");
}

void SettingsUI::on_enable() {
  take_parts();
  // The screen always opens on the settings, whatever was open when it was last hidden.
  if (auto* a = get<tv::Animator>()) a->set_bool("OpenCredits", false);
  // Needs the take_parts call above: it returns at once while _gm is null and does not look for
  // the hub itself.
  PostInfoToLeaderboards();
  RefreshSettings();
}

// Compares one flag a frame; refresh_fullscreen stores the new value, so the labels are rewritten
// only when the mode has changed.
void SettingsUI::on_update() {
  // F11 switches fullscreen too; the switch follows.
  if (fullscreen_shown_ != engine().display().fullscreen()) refresh_fullscreen();
}

// Reports nothing unless the platform is Android and the player is signed in. The air time is
// rounded, not cut: 12.3456 is sent as 12346.
void SettingsUI::PostInfoToLeaderboards() {
  if (!_gm || _gm->platform != "android") return;
  tv::GameService* service = engine().module<tv::GameService>();
  if (!service || !service->signed_in()) return;
  const tv::Preferences& p = engine().prefs();
  const tv::Settings& s = engine().settings();
  // Air time goes in as whole milliseconds.
  service->report_score(s.get("leaderboard_total_air_time"),
                        std::lround(Get(p, keys::TotalAirTime) * 1000.0));
  service->report_score(s.get("leaderboard_total_score"), Get(p, keys::TotalScore));
}

// Writes both the connected and the disconnected look each time, so it can be called in any state.
// Without a GameManager it returns early and the screen keeps its built texts.
void SettingsUI::RefreshSettings() {
  take_parts();
  if (!_gm) return;
  const std::string& platform = _gm->platform;
  if (IsPhone(platform)) {
    // iOS hides the game service's rows, so these two move into the places that GooglePlay and
    // Leaderboard have in BuildSettings. Nothing moves them back: the platform is taken as fixed
    // for the run.
    if (platform == "ios") {
      Anchor(Right, "Facebook", {0, 0.5f}, {0.5f, 0.75f});
      Anchor(Right, "Share", {0.5f, 0.5f}, {0.75f, 0.75f});
    }
    const bool connected = _gm->FacebookConnected;
    Show(Right, "Facebook", true);
    Show(Right, "Share", true);
    SetText(Right, "Facebook/InfoText", connected ? "SIGN OUT" : "SIGN IN");
    Usable(Right, "Share", connected);
    Tint(Right, "Share/ShareIcon", connected ? kOpaqueWhite : kShareDimmed);
  } else {
    Show(Right, "Facebook", false);
    Show(Right, "Share", false);
  }
  const bool service_row = platform == "android";
  for (const char* row : {"GooglePlay", "Leaderboard", "Achievements"}) Show(Right, row, service_row);
  if (service_row) {
    const bool connected = _gm->GoogleConnected;
    SetText(Right, "GooglePlay/InfoText", connected ? "SIGN OUT" : "SIGN IN");
    Usable(Right, "Leaderboard", connected);
    Usable(Right, "Achievements", connected);
    Tint(Right, "Leaderboard/LeaderboardIcon", connected ? kOpaqueWhite : kServiceDimmed);
    Tint(Right, "Achievements/AchievementsIcon", connected ? kOpaqueWhite : kServiceDimmed);
  }
  // A phone has no keys to show.
  Show(Right, "Keys", !IsPhone(platform));
  SetText(Bottom, "Version", std::string("<b>v") + TOLVANE_VERSION + "</b>");
  SetText(Bottom, "Id", "ID: <b>" + Get(engine().prefs(), keys::VantleID) + "</b>");
  refresh_keys();
  refresh_fullscreen();
}

// A button that is absent from the bindings and one with an empty list both read "not bound". Two
// bindings, Space and pad button A, give "Space, pad a".
std::string SettingsUI::KeysOf(std::string_view button) const {
  const tv::Bindings& bindings = engine().input().bindings();
  auto it = bindings.find(button);
  if (it == bindings.end() || it->second.empty()) return "not bound";
  std::string out;
  for (const tv::Binding& b : it->second) {
    if (!out.empty()) out += ", ";
    out += BindingText(b);
  }
  return out;
}

// Finds each row by the button's name, which BuildSettings gave it, and reads the bindings afresh,
// so a changed binding shows at the next refresh. "Keys" here is the label inside the row, not the
// box around the list.
void SettingsUI::refresh_keys() {
  tv::Node* list = Right ? Right->find("Keys/List") : nullptr;
  if (!list) return;
  for (const auto& [button, what] : kKeyRows) {
    tv::Node* row = list->find_child(button);
    if (!row) continue;
    SetText(row, "Keys", KeysOf(button));
  }
}

// The mode is stored first, since on_update compares against it. This can also run from on_update
// with no GameManager, which is why the platform may come from the engine.
void SettingsUI::refresh_fullscreen() {
  fullscreen_shown_ = engine().display().fullscreen();
  SetText(Left, "Fullscreen/Label", fullscreen_shown_ ? "FULLSCREEN: ON" : "FULLSCREEN: OFF");
  // Only a window can go fullscreen; without the switch the buttons below close up.
  const bool window = !IsPhone(_gm ? _gm->platform : engine().platform());
  Show(Left, "Fullscreen", window);
  // With the switch shown, Credits sits at -410 and Reset at -530. Without it they move up one
  // step of 120, to -290 and -410, so Credits takes the switch's place.
  float y = window ? -410.0f : -290.0f;
  for (const char* button : {"Credits", "Reset"}) {
    tv::Node* n = Left ? Left->find(button) : nullptr;
    if (auto* rect = n ? n->get<tv::RectTransform>() : nullptr) rect->set_anchored_position({0, y});
    y -= 120;
  }
}

void SettingsUI::ToggleFullscreen() {
  if (_gm && _gm->_som) _gm->_som->PlayUISfx();
  engine().display().toggle_fullscreen();
  // Updates the label at once; should the display report the new mode only later, on_update
  // catches it.
  refresh_fullscreen();
}

// One button serves both ways: signed in it signs out, otherwise it signs in. The label changes
// only when the flag does, through WaitForFacebook.
void SettingsUI::FacebookLogin() {
  if (!_gm || !_gm->_fbm) return;
  if (_gm->_som) _gm->_som->PlayUISfx();
  // Read before the call, which may flip the flag at once. The wait is for the opposite of this
  // value: false here means a login and a wait for true, and a flag already flipped ends the wait.
  const bool was = _gm->FacebookConnected;
  if (was)
    _gm->_fbm->LogOut();
  else
    _gm->_fbm->Login();
  start_routine(WaitForFacebook(!was));
}

tv::Routine SettingsUI::WaitForFacebook(bool connected) {
  // The pointer is copied into the routine and captured by value, so the test does not go through
  // this component while it waits.
  GameManager* gm = _gm;
  // No time limit: a sign-in that fails leaves the label as it is.
  auto reached = [gm, connected] { return gm->FacebookConnected == connected; };
  co_await tv::wait_until(reached);
  RefreshSettings();
}

// The same steps as FacebookLogin, with the game service's manager and GoogleConnected.
void SettingsUI::GoogleLogin() {
  if (!_gm || !_gm->_gpm) return;
  if (_gm->_som) _gm->_som->PlayUISfx();
  const bool was = _gm->GoogleConnected;
  if (was)
    _gm->_gpm->LogOut();
  else
    _gm->_gpm->Login();
  start_routine(WaitForGoogle(!was));
}

tv::Routine SettingsUI::WaitForGoogle(bool connected) {
  GameManager* gm = _gm;
  auto reached = [gm, connected] { return gm->GoogleConnected == connected; };
  co_await tv::wait_until(reached);
  RefreshSettings();
}

// Does not test the connection: RefreshSettings makes the button usable only while
// FacebookConnected is set.
void SettingsUI::Share() {
  if (_gm && _gm->_fbm) _gm->_fbm->ShareSettings();
}

// The animator flag shows the panel and LevelState records that it is open; the two change
// together, and CloseCredits puts both back.
void SettingsUI::OpenCredits() {
  if (!_gm) return;
  if (_gm->_som) _gm->_som->PlayUISfx();
  if (auto* a = get<tv::Animator>()) a->set_bool("OpenCredits", true);
  _gm->LevelState = level_state::Credits;
}

void SettingsUI::CloseCredits() {
  if (!_gm) return;
  if (auto* a = get<tv::Animator>()) a->set_bool("OpenCredits", false);
  _gm->LevelState = level_state::Settings;
}

void SettingsUI::ResetProgress() {
  if (!_gm || !_gm->_ppm) return;
  if (_gm->_som) _gm->_som->PlaySfx("UISFX");
  // The popup runs on its own manager and is answered later, when this screen may be gone; the
  // weak reference then makes the answer do nothing.
  tv::Weak<SettingsUI> me(this);
  _gm->_ppm->start_routine(_gm->_ppm->ConfirmationPopup(kResetQuestion, "RESET", [me] {
    if (SettingsUI* s = me.get()) s->ConfirmReset();
  }));
}

// Only the global pointer is cleared. _gm stays set, because DestroyHubOnceAlone still needs it to
// find the hub's node.
void SettingsUI::ConfirmReset() {
  tv::Engine& e = engine();
  if (_gm && _gm->_som) _gm->_som->PlaySfx("UISFX");
  GameManager::ResetProgress(e);
  // From here on the hub is no one's: the loading screen and the creator's new hub do without it.
  if (GameManager::gm == _gm) GameManager::gm = nullptr;
  LoadingScreenManager::LoadScene(e, 1);
  // The scene shown now (a level, the title) holds references to the hub's managers until it is
  // unloaded: the hub goes once the loading screen has replaced it.
  if (_gm) start_routine(DestroyHubOnceAlone());
}

// This component lives under the hub, so destroying the hub takes it along. The destroy call must
// stay the last step, with no use of a member after it.
tv::Routine SettingsUI::DestroyHubOnceAlone() {
  tv::Engine& e = engine();
  auto alone = [&e] {
    tv::Scene* shown = e.scenes().active_scene();
    // There may be no active scene for a while during the change, so null counts as not yet.
    return shown && shown->build_index() == LoadingScreenManager::loadingSceneIndex;
  };
  co_await tv::wait_until(alone);
  e.destroy(_gm->node());
}

void SettingsUI::ShowAchievements() {
  if (!_gm || _gm->platform != "android") return;
  tv::GameService* service = engine().module<tv::GameService>();
  // Asks the service itself, as the sign-in may have ended since GoogleConnected last set the
  // button's state.
  if (service && service->signed_in()) service->show_achievements();
}

void SettingsUI::ShowLeaderboards() {
  if (!_gm || _gm->platform != "android") return;
  tv::GameService* service = engine().module<tv::GameService>();
  if (service && service->signed_in()) service->show_leaderboard();
}

void SettingsUI::OpenLink(std::string_view url) {
  if (url.empty()) return;
  if (_gm && _gm->_lui) _gm->_lui->OpenLink(url);
}

// Expects the hub to hold the managers the buttons look up; one that is missing makes its button
// do nothing. The canvas is returned inactive.
tv::Node& BuildSettings(tv::Node& hub) {
  tv::Node& c = Screen(hub, "SettingsCanvas", 40);
  Backdrop(c);
  tv::Node& panel = Panel(c, "Placeholder", {{0.5f, 0.5f}, {0, 0}, {1600, 920}});
  Label(panel, "Title", {{0.5f, 1}, {0, -70}, {1200, 100}}, "Settings", 72);
  MakeButton(panel, "Close", {{1, 1}, {-70, -70}, {100, 100}},
             {"RoundButton", pal::kRed, "IconClose", "", "", 40},
             OnLevelUIClick(hub, &LevelUI::CloseSettings));
  // The insets leave 1520 by 730 units of the 1600 by 920 panel, with the larger one at the top to
  // clear the title and the close button.
  tv::Node& settings = Fill(panel, "Settings", {40, 40}, {-40, -150});

  // Left: sound, fullscreen, credits and the reset.
  tv::Node& left = Box(settings, "Left", {{0, 0}, {0, 0}, {0, 0}});
  // The box has no size of its own; the spread anchors give it one, here about 638 by 642 units.
  left.get<tv::RectTransform>()->set_anchors({0, 0.12f}, {0.42f, 1});
  tv::Node& switches = Box(left, "Switches", {{0.5f, 1}, {0, -90}, {600, 170}});
  tv::Weak<tv::Node> weak_hub(hub);
  // Goes straight to the sound and music managers on the hub, since OnSettings can call only
  // SettingsUI methods.
  auto toggle = [weak_hub](bool music) {
    return [weak_hub, music] {
      tv::Node* h = weak_hub.get();
      if (!h) return;
      if (music)
        if (auto* mm = h->get<MusicManager>()) mm->MuteOrUnmuteMusic();
      if (!music)
        if (auto* som = h->get<SoundManager>()) som->MuteOrUnmuteSound();
    };
  };
  MakeButton(switches, "Music", {{0.5f, 0.5f}, {-120, 10}, {130, 130}},
             {"RoundButton", pal::kPurple, "IconMusicOn", "", "MUSIC", 40}, toggle(true));
  MakeButton(switches, "Sound", {{0.5f, 0.5f}, {120, 10}, {130, 130}},
             {"RoundButton", pal::kPurple, "IconSoundOn", "", "SOUND", 40}, toggle(false));
  // The offsets of these three buttons are tied to those in refresh_fullscreen, which places
  // Credits and Reset again at each refresh. Change them in both places.
  MakeButton(left, "Fullscreen", {{0.5f, 1}, {0, -290}, {520, 100}},
             {"Pill", pal::kBlue, "", "", "FULLSCREEN: OFF", 40},
             OnSettings(hub, &SettingsUI::ToggleFullscreen));
  MakeButton(left, "Credits", {{0.5f, 1}, {0, -410}, {520, 100}},
             {"Pill", pal::kGreen, "IconStar", "", "CREDITS", 42}, OnSettings(hub, &SettingsUI::OpenCredits));
  MakeButton(left, "Reset", {{0.5f, 1}, {0, -530}, {520, 100}},
             {"Pill", pal::kRed, "IconRetry", "", "RESET PROGRESS", 40},
             OnSettings(hub, &SettingsUI::ResetProgress));

  // Right: the phone's rows (hidden elsewhere) and the keys.
  tv::Node& right = Box(settings, "Right", {{0, 0}, {0, 0}, {0, 0}});
  right.get<tv::RectTransform>()->set_anchors({0.44f, 0.12f}, {1, 1});
  // icon is the picture and icon_name the name of the node that shows it, which RefreshSettings
  // uses in paths such as "Share/ShareIcon". min and max are shares of the right side, measured
  // from its lower left corner.
  struct Row {
    const char* name;
    const char* icon_name;
    const char* icon;
    const char* label;
    tv::Color color;
    void (SettingsUI::*op)();
    tv::Vec2 min, max;
  };
  const Row rows[] = {
      {"Facebook",
       "FacebookIcon",
       "IconHeart",
       "SIGN IN",
       pal::kBlue,
       &SettingsUI::FacebookLogin,
       {0, 0.75f},
       {0.75f, 1}},
      {"Share", "ShareIcon", "IconShare", "", pal::kBlue, &SettingsUI::Share, {0.75f, 0.75f}, {1, 1}},
      {"GooglePlay",
       "GooglePlayIcon",
       "IconTrophy",
       "SIGN IN",
       pal::kGreen,
       &SettingsUI::GoogleLogin,
       {0, 0.5f},
       {0.5f, 0.75f}},
      {"Leaderboard",
       "LeaderboardIcon",
       "IconLevels",
       "",
       pal::kGreen,
       &SettingsUI::ShowLeaderboards,
       {0.5f, 0.5f},
       {0.75f, 0.75f}},
      {"Achievements",
       "AchievementsIcon",
       "IconStar",
       "",
       pal::kGreen,
       &SettingsUI::ShowAchievements,
       {0.75f, 0.5f},
       {1, 0.75f}},
  };
  // A quarter of the right side is about 160 units high, and Anchor takes 20 off. The icon's
  // centre therefore goes at 70 from the left end and the label starts at 112.
  constexpr float kRowHeight = 140;
  for (const Row& r : rows) {
    tv::Node& b = MakeButton(right, r.name, {{0.5f, 0.5f}, {0, 0}, {400, kRowHeight}},
                             {"Pill", r.color, r.icon, r.icon_name, r.label, 40}, OnSettings(hub, r.op));
    // Replaces the size and position given to MakeButton just above.
    Anchor(&right, r.name, r.min, r.max);
    // The rows take the size of their share of the side (and another share on iOS): the icon of a
    // labelled row keeps to its left end and the label fills the rest.
    if (tv::Node* label = b.find_child("Label")) {
      // RefreshSettings writes to "Facebook/InfoText" and "GooglePlay/InfoText", so without the
      // new name the sign-in labels would never change.
      label->set_name("InfoText");
      label->get<tv::RectTransform>()->stretch({kRowHeight * 0.8f, 0}, {-10, 0});
      if (tv::Node* icon = b.find_child(r.icon_name))
        icon->get<tv::RectTransform>()->set_anchor({0, 0.5f}).set_anchored_position({kRowHeight * 0.5f, 0});
    }
  }
  tv::Node& keys = Box(right, "Keys", {{0, 0}, {0, 0}, {0, 0}});
  // The keys cover the whole right side, the same area as the rows above. RefreshSettings shows
  // the one or the other by platform, never both.
  Anchor(&right, "Keys", {0, 0}, {1, 1});
  Label(keys, "Title", {{0.5f, 1}, {0, -40}, {700, 60}}, "<b>Keys</b>", 44);
  tv::Node& list = Fill(keys, "List", {0, 0}, {0, -80});
  // Rows hang by their top edge, 60 apart: the first at -10, the second at -70, the ninth at -490.
  // Each entry added to kKeyRows needs another 60 units below.
  float y = -10;
  for (const auto& [button, what] : kKeyRows) {
    tv::Node& row = Box(list, button, {{0.5f, 1}, {0, y}, {840, 60}, {0.5f, 1}});
    Label(row, "What", {{0, 0.5f}, {10, 0}, {300, 56}, {0, 0.5f}}, what, 28, pal::kMuted,
          tv::TextStyle::Align::Left);
    // Stays blank until refresh_keys fills it.
    Label(row, "Keys", {{1, 0.5f}, {-10, 0}, {520, 56}, {1, 0.5f}}, "", 26, pal::kInk,
          tv::TextStyle::Align::Right);
    y -= 60;
  }

  // Bottom: the version and the player's id.
  tv::Node& bottom = Box(settings, "Bottom", {{0, 0}, {0, 0}, {0, 0}});
  // Takes the lowest tenth; the two sides start at 0.12, which leaves a gap of about 15 units.
  bottom.get<tv::RectTransform>()->set_anchors({0, 0}, {1, 0.1f});
  Label(bottom, "Version", {{0, 0.5f}, {20, 0}, {500, 60}, {0, 0.5f}}, "", 34, pal::kMuted,
        tv::TextStyle::Align::Left);
  Label(bottom, "Id", {{1, 0.5f}, {-20, 0}, {900, 60}, {1, 0.5f}}, "", 34, pal::kMuted,
        tv::TextStyle::Align::Right);

  // CloseCredits makes no sound, so the click is asked for here.
  BuildCredits(c, OnSettings(hub, &SettingsUI::CloseCredits, true));

  // Opens with a short fade and pop; "OpenCredits" shows the credits over it.
  c.add<tv::CanvasGroup>();
  auto controller = std::make_shared<tv::AnimatorController>();
  controller->add_bool("OpenSettings").add_bool("OpenCredits");
  auto& base = controller->add_layer("Base");
  base.add_state("Open", tv::AnimationClip{0.25f}
                             .alpha("", 0, 0)
                             .alpha("", 0.25f, 1, tv::Ease::Out)
                             .scale("Placeholder", 0, 0.96f)
                             .scale("Placeholder", 0.25f, 1.0f, tv::Ease::Out));
  // A layer of its own, so the credits can open and close without restarting the fade of the
  // screen beneath. Its clips switch the "Credits" node on and off by path.
  auto& credits = controller->add_layer("Credits");
  credits.add_state("CreditsClosed", tv::AnimationClip{0.01f}.active("Credits", 0, false));
  credits.add_state("CreditsOpen", tv::AnimationClip{0.25f}
                                       .active("Credits", 0, true)
                                       .scale("Credits/Placeholder", 0, 0.9f)
                                       .scale("Credits/Placeholder", 0.25f, 1.0f, tv::Ease::Out));
  credits.add_transition("CreditsClosed", "CreditsOpen").when("OpenCredits");
  credits.add_transition("CreditsOpen", "CreditsClosed").when_not("OpenCredits");
  // Real time keeps the fades running when the game's own time is slowed or stopped.
  c.add<tv::Animator>(controller).update_mode = tv::Animator::UpdateMode::RealTime;
  // Added after the tree and the animator, so both are there when the component's callbacks look
  // for them.
  c.add<SettingsUI>();

  auto* gm = hub.get<GameManager>();
  // Hands the two switch icons to the hub's manager; RefreshSettings does not touch them. A hub
  // without a GameManager still gets its screen.
  if (gm) {
    gm->MusicIcons.push_back(switches.find("Music/Icon"));
    gm->SoundIcons.push_back(switches.find("Sound/Icon"));
  }
  c.set_active(false);
  return c;
}

}  // namespace tolvane
