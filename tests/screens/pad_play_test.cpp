// Playing with a controller alone, through SDL's virtual joystick and the real input layer: the
// stick aims a visible cursor, A held draws level 1's solution, Start plays, the d-pad tilts, and
// the results take the d-pad and A; menus take B; a controller plugged in or out mid-ride.
#include <gtest/gtest.h>

#include <cmath>

#include "drawing/drawing.h"
#include "platform/ui/pad_control.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"
#include "rider/replay.h"
#include "screens/level_ui.h"

namespace tolvane::test {
namespace {

std::filesystem::path shot(const std::string& name) {
  auto dir = std::filesystem::path(TOLVANE_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  return dir / name;
}

// A controller as SDL sees one plugged in.
class VirtualPad {
 public:
  // A failed attach or open is reported but does not stop the test here, because gtest's fatal
  // ASSERT macros cannot be used in a constructor.
  VirtualPad() {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "Virtual test pad";
    int index = SDL_JoystickAttachVirtualEx(&d);
    EXPECT_GE(index, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index);
    EXPECT_TRUE(joystick_) << SDL_GetError();
    // The instance id stays with this pad, while a device index can shift as devices come and go,
    // so unplug() looks the index up again from the id.
    id_ = SDL_JoystickInstanceID(joystick_);
  }
  ~VirtualPad() { unplug(); }
  // Clears the handle, so a second call returns at once. The destructor relies on this when a test
  // has already unplugged the pad by hand.
  void unplug() {
    if (!joystick_) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
  }
  // SDL applies virtual button and axis values at its next joystick update, so a change reaches
  // the game when a frame is stepped, not at this call.
  void button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
  }
  // The stick tilted by `tilt` of its travel beyond the dead zone (0 at rest, 1 full).
  void stick(tv::Vec2 dir, float tilt) {
    // A tilt of 0.5 gives 0.18 + 0.82 * 0.5 = 0.59, sent as 19332 of 32767 along one axis. Tilts
    // above 1 count as 1, and 0 gives true rest, not the edge of the dead zone.
    float raw = tilt > 0 ? 0.18f + 0.82f * std::min(1.0f, tilt) : 0.0f;
    float len = dir.length();
    // Dividing by the length lets a caller pass the whole offset to a target as `dir`. A zero
    // `dir` centres the stick and avoids dividing by zero.
    tv::Vec2 v = len > 0 ? dir * (raw / len) : tv::Vec2{};
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(v.x * 32767));
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(v.y * 32767));
  }

 private:
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickID id_ = -1;
};

class PadGame {
 public:
  // Tests make the game first and the pad after it, so the pad is destroyed, and thereby
  // unplugged, while the engine still exists.
  explicit PadGame(int levels = 2) {
    tvtest::reset_hub();
    tvtest::HeadlessOptions o;
    o.controllers = true;
    h_ = std::make_unique<tvtest::Headless>(o);
    add_modules(engine());
    gm = tvtest::start_with_levels(*h_, levels);
  }
  tv::Engine& engine() { return h_->engine(); }
  void frames(int n = 1) { h_->frames(n); }
  bool frames_until(const std::function<bool()>& done, int limit = 600) {
    return h_->frames_until(done, limit);
  }
  tv::PadControl& pad() { return *engine().module<tv::PadControl>(); }
  bool open(int number) { return tvtest::open_level(*h_, number); }
  tv::Vec2 screen(tv::Vec2 world) { return tv::Camera::main(engine())->world_to_screen(world); }

  // As a player aims: full tilt while far, gentler when close, until the cursor is on the point.
  bool steer(VirtualPad& p, tv::Vec2 target, float tolerance = 1.5f) {
    // The offset is measured afresh on each pass, so an overshoot corrects itself. The limit of
    // 600 frames ends a chase that does not arrive.
    for (int i = 0; i < 600; ++i) {
      tv::Vec2 d = target - pad().cursor();
      float far = d.length();
      if (far <= tolerance) break;
      // A frame's move at a tilt is about H * 0.45 * tilt^2 / 60 pixels; aim for a third of the way.
      float tilt =
          far > 150 ? 1.0f : std::min(0.85f, std::sqrt(far / 3 * 60 / (1080 * tv::PadControl::kSlowSpeed)));
      // Inside 150 pixels the tilt is the move formula solved for a third of the distance. Taking
      // the 0.45 above as the speed, 6 pixels away gives sqrt(2 * 60 / 486), about 0.5, for a step
      // of 2 pixels; the 0.85 cap applies from about 18 pixels out.
      p.stick(d, tilt);
      frames(1);
    }
    p.stick({}, 0);
    // The centred stick takes effect in this frame, and the check below allows one more pixel than
    // the loop did. It also returns false when the loop ran out of frames far from the target.
    frames(1);
    return distance(pad().cursor(), target) <= tolerance + 1;
  }

  GameManager* gm = nullptr;

 private:
  std::unique_ptr<tvtest::Headless> h_;
};

// One frame down and one frame up, so that two presses in a row are seen as two and not as one
// long hold.
void press(PadGame& g, VirtualPad& p, SDL_GameControllerButton b) {
  p.button(b, true);
  g.frames(1);
  p.button(b, false);
  g.frames(1);
}

TEST(PadPlay, DrawsAndFinishesLevelOneThenTheResultsTakeTheDpadAAndB) {
  std::string error;
  std::optional<test::LevelSolution> s = LoadSolution(1, error);
  ASSERT_TRUE(s) << error;
  PadGame g;
  ASSERT_TRUE(g.open(1));
  VirtualPad p;
  g.frames(2);
  ASSERT_EQ(g.gm->LevelState, "drawing");

  // Touching the stick shows the cursor, and it is drawn where it points.
  p.stick({1, 0}, 0.5f);
  g.frames(5);
  p.stick({}, 0);
  g.frames(1);
  ASSERT_EQ(g.pad().mode(), tv::PadControl::Mode::Cursor);
  ASSERT_TRUE(g.pad().cursor_shown());
  tv::Vec2 c = g.pad().cursor();
  std::uint32_t px = g.engine().display().read_pixel(static_cast<int>(c.x), static_cast<int>(c.y));
  EXPECT_GT(int(px >> 24), 200) << std::hex << px;
  EXPECT_LT(int((px >> 16) & 255), 120) << std::hex << px;

  Drawing& drawing = *tvtest::level_manager(g.engine())->Drawing;
  for (const auto& stroke : s->strokes) {
    // The cursor travels to the start of a stroke with A up, so the way between strokes is not
    // drawn. With A held it then visits the solution's points in order.
    ASSERT_TRUE(g.steer(p, g.screen(stroke.front())));
    p.button(SDL_CONTROLLER_BUTTON_A, true);
    g.frames(2);
    for (size_t i = 1; i < stroke.size(); ++i) ASSERT_TRUE(g.steer(p, g.screen(stroke[i])));
    p.button(SDL_CONTROLLER_BUTTON_A, false);
    g.frames(2);
  }
  ASSERT_EQ(drawing.activeList.size(), s->strokes.size());
  g.engine().display().save_png(shot("pad_level1_drawn.png"));

  // Start plays; the d-pad tilts as the solution says.
  g.frames(30);
  // Start goes down one frame ahead of the loop and up before the loop's first frame, so f = 0,
  // from which the solution's tilts are counted, is the frame after the press.
  p.button(SDL_CONTROLLER_BUTTON_START, true);
  g.frames(1);
  int completed_at = -1;
  for (int f = 0; f < s->frames && completed_at < 0; ++f) {
    if (f == 0) p.button(SDL_CONTROLLER_BUTTON_START, false);
    for (const TiltSpan& t : s->tilt) {
      auto b = t.button == "TiltLeft" ? SDL_CONTROLLER_BUTTON_DPAD_LEFT : SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
      // A span with first_frame 10 and frame_count 5 is pressed before frame 10 and released
      // before frame 15, so it is held for frames 10 to 14. If a later span in the list starts the
      // same button at 15, its press overrides the release and the tilt goes on unbroken.
      if (f == t.first_frame) p.button(b, true);
      if (f == t.first_frame + t.frame_count) p.button(b, false);
    }
    g.frames(1);
    if (g.gm->LevelState == "completed") completed_at = f;
  }
  ASSERT_GE(completed_at, 0) << "the chest was not reached";

  // The results: B is the back key (the list of levels, and B again back to the results).
  g.frames(120);
  press(g, p, SDL_CONTROLLER_BUTTON_B);
  EXPECT_EQ(g.gm->LevelState, "levels");
  press(g, p, SDL_CONTROLLER_BUTTON_B);
  EXPECT_EQ(g.gm->LevelState, "completed");
  ASSERT_TRUE(g.gm->CompletedCanvas->active_in_hierarchy());
  g.frames(30);

  // A highlight the d-pad moves, A takes the highlighted button.
  ASSERT_EQ(g.pad().mode(), tv::PadControl::Mode::Focus);
  ASSERT_TRUE(g.pad().focused());
  press(g, p, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  EXPECT_TRUE(g.pad().focus_shown());
  tv::Node* cont = g.gm->CompletedCanvas->find("RightSide/Continue/TouchDetect");
  ASSERT_TRUE(cont);
  // Steps right while the highlight is left of the Continue button and down otherwise. Six presses
  // at most, so an unreachable button fails the check below instead of looping for ever.
  for (int i = 0; i < 6 && g.pad().focused() != cont; ++i)
    press(g, p,
          g.pad().focused()->position().x < cont->position().x ? SDL_CONTROLLER_BUTTON_DPAD_RIGHT
                                                               : SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  ASSERT_EQ(g.pad().focused(), cont);
  g.engine().display().save_png(shot("pad_level1_results.png"));
  press(g, p, SDL_CONTROLLER_BUTTON_A);
  EXPECT_TRUE(g.frames_until([&] {
    tv::Scene* scene = g.engine().scenes().active_scene();
    return scene && scene->name() == "level 2" && g.gm->LevelState == "drawing";
  }));
}

TEST(PadPlay, TheMenuTakesTheDpadAndBClosesIt) {
  PadGame g;
  ASSERT_TRUE(g.open(1));
  VirtualPad p;
  g.frames(2);
  g.gm->_lui->OpenOrCloseMenu();
  g.frames(20);
  ASSERT_EQ(g.pad().mode(), tv::PadControl::Mode::Focus);
  press(g, p, SDL_CONTROLLER_BUTTON_DPAD_UP);
  ASSERT_TRUE(g.pad().focus_shown());
  tv::Node* first = g.pad().focused();
  press(g, p, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  EXPECT_NE(g.pad().focused(), first);
  press(g, p, SDL_CONTROLLER_BUTTON_B);
  g.frames(20);
  EXPECT_EQ(g.pad().mode(), tv::PadControl::Mode::Cursor) << "the menu closed";
  EXPECT_EQ(g.gm->LevelState, "drawing");
}

TEST(PadPlay, APopupTakesTheHighlightAndBClosesIt) {
  PadGame g;
  ASSERT_TRUE(g.open(1));
  VirtualPad p;
  g.frames(2);
  press(g, p, SDL_CONTROLLER_BUTTON_BACK);  // asks whether to quit
  g.frames(30);
  ASSERT_GT(g.gm->PopupCanvas->child_count(), 0u);
  ASSERT_EQ(g.pad().mode(), tv::PadControl::Mode::Focus);
  ASSERT_TRUE(g.pad().focus_shown());
  bool on_popup = false;
  // Climbs from the highlighted button through its parents, since the button may sit at any depth
  // below the canvas.
  for (tv::Node* n = g.pad().focused(); n; n = n->parent()) on_popup = on_popup || n == g.gm->PopupCanvas;
  EXPECT_TRUE(on_popup) << "the highlight is on the popup";
  press(g, p, SDL_CONTROLLER_BUTTON_B);
  EXPECT_TRUE(g.frames_until([&] { return g.gm->PopupCanvas->child_count() == 0; }, 120));
  EXPECT_FALSE(g.engine().quitting());
  g.frames(2);
  EXPECT_EQ(g.pad().mode(), tv::PadControl::Mode::Cursor);
}

TEST(PadPlay, TheLevelListScrollsToTheHighlight) {
  PadGame g(30);
  ASSERT_TRUE(g.open(1));
  VirtualPad p;
  g.frames(2);
  // Every entry can be chosen.
  LevelsManager& lms = *g.gm->_lms;
  for (Level& l : lms.AllLevels) l.Completed = l.Unlocked = true;
  // Runs after the flags are set and before the list is opened, so the entries are set up from the
  // changed levels.
  for (int i = 0; i < static_cast<int>(lms.AllLevels.size()); ++i) lms.SetUpLevel(false, nullptr, i, false);
  g.gm->_lui->OpenLevelsMenu();
  g.frames(30);
  ASSERT_EQ(g.pad().mode(), tv::PadControl::Mode::Focus);
  tv::Node* list = g.gm->LevelMenuCanvas->find("Placeholder/LevelsList");
  ASSERT_TRUE(list && list->get<tv::ScrollView>());
  tv::Rectangle view = list->get<tv::RectTransform>()->pixel_rect();
  float start = list->get<tv::ScrollView>()->normalized_position().y;
  press(g, p, SDL_CONTROLLER_BUTTON_DPAD_UP);
  for (int i = 0; i < 12; ++i) {
    press(g, p, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    ASSERT_TRUE(g.pad().focused());
    tv::Rectangle r = g.pad().focused()->get<tv::RectTransform>()->pixel_rect();
    // Checked right after each press, so the list must keep up with the highlight and not catch up
    // later. Two pixels of slack are allowed at the edges of the view.
    EXPECT_TRUE(r.min.y >= view.min.y - 2 && r.max.y <= view.max.y + 2) << "step " << i;
  }
  EXPECT_LT(list->get<tv::ScrollView>()->normalized_position().y, start) << "the list scrolled down";
}

TEST(PadPlay, PluggedInAndOutDuringARide) {
  PadGame g;
  ASSERT_TRUE(g.open(1));
  tv::Input& in = g.engine().input();
  g.gm->_lui->Play();
  g.frames(5);
  ASSERT_EQ(g.gm->LevelState, "playing");

  auto p = std::make_unique<VirtualPad>();
  g.frames(2);
  p->button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  g.frames(1);
  EXPECT_TRUE(in.button_held("TiltRight"));
  // No release is sent for the d-pad, so the tilt can end only if the input layer lets go of it
  // when the device disappears.
  p->unplug();  // with the tilt held
  g.frames(2);
  EXPECT_FALSE(in.button_held("TiltRight")) << "an unplugged controller holds nothing";

  // The new pad is attached before the old object is destroyed; the old one was unplugged above,
  // so its destructor finds no handle and does nothing.
  p = std::make_unique<VirtualPad>();
  g.frames(2);
  p->stick({-1, 0}, 1);
  g.frames(2);
  EXPECT_TRUE(in.button_held("TiltLeft")) << "the stick tilts too";
  p->stick({}, 0);
  g.frames(2);
  EXPECT_FALSE(in.button_held("TiltLeft"));
  p->button(SDL_CONTROLLER_BUTTON_B, true);
  g.frames(2);
  EXPECT_TRUE(g.gm->_m && g.gm->_m->Dismounted) << "B jumps off";
}

}  // namespace
}  // namespace tolvane::test
