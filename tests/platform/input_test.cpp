// Input: buttons and pointer change in the frame they change; bindings and script files.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "support/headless.h"

namespace {

TEST(Input, ButtonsAndPointerReportTheFrameTheyChange) {
  tv::Input in;
  // Events reported between frames are gathered and become visible at begin_frame, which is why
  // each group of calls below is followed by one.
  in.button_down("Continue");
  in.pointer_down({10, 20});
  in.begin_frame();
  EXPECT_TRUE(in.button_went_down("Continue"));
  EXPECT_TRUE(in.button_held("Continue"));
  EXPECT_TRUE(in.pointer_went_down());
  EXPECT_EQ(in.pointer_position(), tv::Vec2(10, 20));
  in.pointer_move({30, 20});
  in.begin_frame();
  // A change is reported for one frame; being held lasts until the release.
  EXPECT_FALSE(in.button_went_down("Continue"));
  EXPECT_TRUE(in.button_held("Continue"));
  EXPECT_FALSE(in.pointer_went_down());
  EXPECT_TRUE(in.pointer_held());
  in.button_up("Continue");
  in.pointer_up({30, 20});
  in.begin_frame();
  EXPECT_TRUE(in.button_went_up("Continue"));
  EXPECT_FALSE(in.button_held("Continue"));
  EXPECT_TRUE(in.pointer_went_up());
  EXPECT_FALSE(in.pointer_held());
  // Down and up within one frame still count as a press.
  in.button_down("Undo");
  in.button_up("Undo");
  in.begin_frame();
  // Both changes are kept for the same frame, so a tap shorter than a frame is not lost.
  EXPECT_TRUE(in.button_went_down("Undo"));
  EXPECT_TRUE(in.button_went_up("Undo"));
}

TEST(Input, TwoKeysHoldingOneButtonReleaseItTogether) {
  tv::Input in;
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_LEFT;
  // The same event object is reused with a new key or type for each step, so fields not set again
  // keep their earlier values.
  in.handle_sdl_event(e, {1, 1}, {100, 100});
  e.key.keysym.sym = SDLK_a;
  in.handle_sdl_event(e, {1, 1}, {100, 100});
  in.begin_frame();
  // Left and A are both bound to TiltLeft, and the button goes down once for the two.
  EXPECT_TRUE(in.button_went_down("TiltLeft"));
  e.type = SDL_KEYUP;
  e.key.keysym.sym = SDLK_LEFT;
  in.handle_sdl_event(e, {1, 1}, {100, 100});
  in.begin_frame();
  // Left is up but A is still down. Treating the first release as the button's would stop the tilt
  // under the player's finger.
  EXPECT_TRUE(in.button_held("TiltLeft"));
  e.key.keysym.sym = SDLK_a;
  in.handle_sdl_event(e, {1, 1}, {100, 100});
  in.begin_frame();
  EXPECT_TRUE(in.button_went_up("TiltLeft"));
  // Ctrl+Z is bound to Undo; while a text field is edited, letters type instead.
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_z;
  e.key.keysym.mod = KMOD_LCTRL;
  in.handle_sdl_event(e, {1, 1}, {100, 100});
  in.begin_frame();
  EXPECT_TRUE(in.button_went_down("Undo"));
  // From here on, key presses belong to the text field and must not trigger buttons.
  in.set_text_editing(true);
  e.key.keysym.sym = SDLK_c;
  // The event still carries Ctrl from the step before. A plain C is needed, since it is a letter
  // that would type.
  e.key.keysym.mod = 0;
  in.handle_sdl_event(e, {1, 1}, {100, 100});
  in.begin_frame();
  EXPECT_FALSE(in.button_went_down("Clear"));
}

TEST(Input, BindingsFileOverridesAndReportsItsErrors) {
  std::string error;
  // Covers a comment line, two inputs for one button separated by a comma, the "pad:" prefix for
  // the gamepad and a "ctrl+" modifier.
  auto b = tv::parse_bindings("# mine\nContinue = p, pad:x\nUndo = ctrl+u\n", "keys.txt", error);
  ASSERT_TRUE(b) << error;
  ASSERT_EQ(b->at("Continue").size(), 2u);
  EXPECT_EQ(b->at("Continue")[0].key, SDLK_p);
  EXPECT_EQ(b->at("Continue")[1].pad, SDL_CONTROLLER_BUTTON_X);
  EXPECT_TRUE(b->at("Undo")[0].ctrl);
  EXPECT_FALSE(b->at("TiltLeft").empty()) << "buttons not named keep their defaults";

  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"Jump = space\n", "keys.txt:1: unknown button \"Jump\""},
      {"\nContinue space\n", "keys.txt:2: expected"},
      {"Continue = nosuchkey\n", "keys.txt:1: unknown key \"nosuchkey\""},
      {"Back = pad:wiggle\n", "keys.txt:1: unknown gamepad button \"wiggle\""},
  };
  for (const Case& c : cases) {
    // Emptied so that a message left by the previous case cannot pass for this one.
    error.clear();
    EXPECT_FALSE(tv::parse_bindings(c.text, "keys.txt", error)) << c.text;
    // Searching backwards from position 0 can match just at the start, so this asks whether the
    // error begins with the message and leaves its ending free.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
}

TEST(Input, ScriptExpandsDragsAndPressesAndNamesItsErrors) {
  std::string error;
  auto s = tv::parse_script(
      "# a stroke, then Play\n10 drag 100 100 200 100 4\n20 press Continue\n30 text \"Ann Lee\"\n", "run.txt",
      error);
  ASSERT_TRUE(s) << error;
  // The drag gives one press, four moves and one release, the button press gives down and up, and
  // the text is one event: nine in all.
  ASSERT_EQ(s->size(), 1u + 4u + 1u + 2u + 1u);
  EXPECT_EQ((*s)[0].frame, 10);
  EXPECT_EQ((*s)[0].event.kind, tv::InputEvent::Kind::PointerDown);
  // The fourth and last move lands exactly on the drag's end point.
  EXPECT_EQ((*s)[4].event.position, tv::Vec2(200, 100));
  // The drag starts at frame 10 and its four moves follow, so the release falls on frame 15.
  EXPECT_EQ((*s)[5].frame, 15);
  EXPECT_EQ((*s)[5].event.kind, tv::InputEvent::Kind::PointerUp);
  // A press lets go one frame after it goes down: 20, then 21.
  EXPECT_EQ((*s)[7].frame, 21);
  EXPECT_EQ((*s)[8].event.text, "Ann Lee");

  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"x down 1 2\n", "run.txt:1: \"x\" is not a frame number"},
      {"1 down 1\n", "run.txt:1: down needs X Y"},
      {"\n\n3 press Jump\n", "run.txt:3: press needs a button name"},
      {"1 dance\n", "run.txt:1: unknown command \"dance\""},
      {"1 drag 0 0 1 1 0\n", "run.txt:1: drag needs"},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(tv::parse_script(c.text, "run.txt", error)) << c.text;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
}

TEST(Input, InterfaceHitTestAnswersForThePointer) {
  tv::Input in;
  // Without a hit test the pointer counts as being over the game, not the interface.
  EXPECT_FALSE(in.pointer_over_interface());
  in.set_interface_hit_test([](tv::Vec2 p) { return p.x < 50; });
  in.pointer_move({10, 10});
  // The answer is read after begin_frame, once the new pointer position has been taken over.
  in.begin_frame();
  EXPECT_TRUE(in.pointer_over_interface());
  in.pointer_move({90, 10});
  in.begin_frame();
  EXPECT_FALSE(in.pointer_over_interface());
}

TEST(WindowControllers, APadPluggedInBeforeTheLaunchIsTakenOnceTheFirstFramesAreOut) {
  // SDL's virtual pad needs the joystick layer before the game starts: a pad already plugged in.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  SDL_VirtualJoystickDesc d{};
  // SDL checks the version in the description before it reads the rest.
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  d.naxes = SDL_CONTROLLER_AXIS_MAX;
  d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  d.name = "Virtual launch pad";
  const int index = SDL_JoystickAttachVirtualEx(&d);
  ASSERT_GE(index, 0) << SDL_GetError();
  tv::LogCapture log;
  tvtest::HeadlessOptions o;
  // The run has a window, since the window's controller handling is what is being tested.
  o.window = true;
  tvtest::Headless h(o);
  h.empty_scene();
  EXPECT_EQ(log.count("Controller connected"), 0) << "not while the first frames are made";
  // Opening the pad is put off past the start, so it needs a good number of frames here; the count
  // of 1 also shows that it is not opened twice.
  h.frames(90);
  EXPECT_EQ(log.count("Controller connected: Virtual launch pad"), 1);
  // The pad is detached while the joystick layer is still up; the call after it balances the
  // initialisation at the top.
  SDL_JoystickDetachVirtual(index);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace
