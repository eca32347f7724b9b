#include "platform/ui/interface.h"

#include <gtest/gtest.h>

#include "platform/log.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text_widget.h"
#include "ui_fixture.h"

namespace {

using tv::Vec2;
using tvtest::add_element;
using tvtest::Place;

// At 1920 x 1080 one interface unit is one pixel; y counts up in units and down in pixels.
Vec2 px(float x, float y_up) {
  return {x, 1080 - y_up};
}

Place centred(Vec2 position, Vec2 size) {
  return {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size};
}

class HitTest : public tvtest::UiTest {};

TEST_F(HitTest, TopmostElementWinsAcrossGroupsAndSiblings) {
  tv::Node& back = group("Back", 0);
  tv::Node& front = group("Front", 5);
  tv::Node& a = add_element(back, "A", centred({0, 0}, {400, 400}));
  a.add<tv::ImageWidget>();
  tv::Node& b = add_element(front, "B", centred({100, 0}, {400, 400}));
  b.add<tv::ImageWidget>();
  // Later siblings lie over earlier ones.
  tv::Node& b2 = add_element(front, "B2", centred({150, 0}, {100, 100}));
  b2.add<tv::ImageWidget>();
  frames();

  EXPECT_EQ(ui().element_at(px(960 - 150, 540)), &a);   // only A there
  EXPECT_EQ(ui().element_at(px(960 + 20, 540)), &b);    // the front group covers A
  EXPECT_EQ(ui().element_at(px(960 + 150, 540)), &b2);  // the later sibling covers B
  EXPECT_EQ(ui().element_at(px(100, 100)), nullptr);
  EXPECT_TRUE(engine().input().over_interface(px(960, 540)));
  EXPECT_FALSE(engine().input().over_interface(px(100, 100)));

  // Sort order, not creation order, decides between groups; equal orders keep creation order.
  front.get<tv::ScreenGroup>()->sort_order = -1;
  EXPECT_EQ(ui().element_at(px(960 + 20, 540)), &a);
  b.set_as_last_sibling();
  front.get<tv::ScreenGroup>()->sort_order = 5;
  EXPECT_EQ(ui().element_at(px(960 + 150, 540)), &b);
}

TEST_F(HitTest, InactiveBlockedAndNonTargetElementsAreLookedThrough) {
  tv::Node& g = group("Screen");
  tv::Node& under = add_element(g, "Under", centred({0, 0}, {600, 600}));
  under.add<tv::ImageWidget>();
  tv::Node& holder = add_element(g, "Holder", centred({0, 0}, {600, 600}));  // no graphic: takes nothing
  tv::Node& nested = add_element(holder, "Nested", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
  tv::Node& touch = add_element(nested, "TouchArea", centred({0, 0}, {200, 200}));
  auto& invisible = touch.add<tv::ImageWidget>();
  invisible.color.a = 0;  // drawn as nothing, still takes presses
  frames();
  Vec2 centre = px(960, 540);
  EXPECT_EQ(ui().element_at(centre), &touch);
  EXPECT_EQ(ui().element_at(px(960 + 250, 540)), &under);

  invisible.raycast_target = false;
  EXPECT_EQ(ui().element_at(centre), &under);
  invisible.raycast_target = true;

  holder.set_active(false);  // an inactive parent hides the whole branch
  EXPECT_EQ(ui().element_at(centre), &under);
  holder.set_active(true);

  auto& cg = nested.add<tv::CanvasGroup>();
  cg.blocks_raycasts = false;
  EXPECT_EQ(ui().element_at(centre), &under);
  cg.blocks_raycasts = true;
  cg.alpha = 0;  // fading a branch out does not stop it taking presses
  EXPECT_EQ(ui().element_at(centre), &touch);

  invisible.set_enabled(false);
  EXPECT_EQ(ui().element_at(centre), &under);
  invisible.set_enabled(true);

  g.get<tv::ScreenGroup>()->receives_input = false;
  EXPECT_EQ(ui().element_at(centre), nullptr);
  g.get<tv::ScreenGroup>()->receives_input = true;
  g.set_active(false);  // an inactive group has nothing to press
  EXPECT_EQ(ui().element_at(centre), nullptr);
}

TEST_F(HitTest, RotatedAndScaledElementsAreHitWhereTheyAreDrawn) {
  tv::Node& g = group("Screen");
  // 400 x 40 bar about its centre, turned upright.
  tv::Node& bar = add_element(g, "Bar", centred({0, 0}, {400, 40}));
  bar.add<tv::ImageWidget>();
  bar.set_local_rotation(90);
  EXPECT_EQ(ui().element_at(px(960, 540 + 150)), &bar);
  EXPECT_EQ(ui().element_at(px(960 + 150, 540)), nullptr);
  bar.set_local_scale({0.5f, 1});
  EXPECT_EQ(ui().element_at(px(960, 540 + 150)), nullptr);
  EXPECT_EQ(ui().element_at(px(960, 540 + 90)), &bar);
  bar.set_local_scale({0, 1});  // scaled away to nothing
  EXPECT_EQ(ui().element_at(px(960, 540)), nullptr);
}

TEST_F(HitTest, ScalesWithTheOutputSize) {
  // The same screen in a 1280 x 720 window: every pixel position shrinks by 2/3.
  tvtest::HeadlessOptions o;
  o.width = 1280;
  o.height = 720;
  o.open_display = false;
  tvtest::Headless small(o);
  small.empty_scene();
  small.engine().add_module<tv::Interface>(small.engine());
  tv::Node& g = small.engine().create_node("Screen");
  g.add<tv::ScreenGroup>();
  tv::Node& corner = add_element(g, "Corner", {{1, 0}, {1, 0}, {1, 0}, {-30, 30}, {300, 150}});
  corner.add<tv::ImageWidget>();
  small.frames();
  auto* ui = small.engine().module<tv::Interface>();
  EXPECT_EQ(ui->element_at({1280 - 21, 720 - 21}), &corner);
  EXPECT_EQ(ui->element_at({1280 - 19, 720 - 21}), nullptr);
  EXPECT_EQ(ui->element_at({1280 - 219, 720 - 119}), &corner);
  EXPECT_EQ(ui->element_at({1280 - 221, 720 - 119}), nullptr);
}

// --- Buttons and press detectors through the input layer ---------------------------------------

class Pressing : public tvtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    tv::Node& g = group("Screen");
    tv::Node& b = add_element(g, "Play", centred({0, 0}, {300, 120}));
    image_ = &b.add<tv::ImageWidget>();
    button_ = &b.add<tv::Button>();
    button_->on_click.connect([this] { ++clicks_; });
    tv::Node& label = add_element(b, "Label", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    label.add<tv::TextWidget>("PLAY");
    tv::Node& d = add_element(g, "TouchDetect", centred({-600, 0}, {200, 200}));
    d.add<tv::ImageWidget>().color.a = 0;
    detector_ = &d.add<tv::PressDetector>();
    detector_->on_down.connect([this] { events_ += "down "; });
    detector_->on_up.connect([this] { events_ += "up "; });
    frames();
  }

  tv::ImageWidget* image_ = nullptr;
  tv::Button* button_ = nullptr;
  tv::PressDetector* detector_ = nullptr;
  int clicks_ = 0;
  std::string events_;
};

TEST_F(Pressing, ClickIsAPressAndReleaseOnTheButton) {
  engine().input().pointer_down(px(960 + 100, 540));  // on the label, which is part of the button
  frames();
  EXPECT_TRUE(button_->pressed());
  EXPECT_EQ(image_->tint(), button_->pressed_color);
  EXPECT_EQ(clicks_, 0);
  engine().input().pointer_up(px(960 + 100, 540));
  frames();
  EXPECT_EQ(clicks_, 1);
  EXPECT_FALSE(button_->pressed());
  EXPECT_EQ(image_->tint(), button_->normal_color);

  // Down and up within one frame still click.
  engine().input().pointer_down(px(960, 540));
  engine().input().pointer_up(px(960, 540));
  frames();
  EXPECT_EQ(clicks_, 2);

  // Let go somewhere else: no click.
  engine().input().pointer_down(px(960, 540));
  frames();
  engine().input().pointer_move(px(960 + 400, 540));
  engine().input().pointer_up(px(960 + 400, 540));
  frames();
  EXPECT_EQ(clicks_, 2);

  // Pressed elsewhere and released on it: no click either.
  engine().input().pointer_down(px(100, 100));
  frames();
  engine().input().pointer_up(px(960, 540));
  frames();
  EXPECT_EQ(clicks_, 2);
}

TEST_F(Pressing, TheSecondPressOfADoubleClickChoosesNothingOnTheScreenTheFirstOpened) {
  // The button opens a screen with a button of its own where the pointer is.
  tv::Node& screen = group("Opened", 1);
  tv::Node& choice = add_element(screen, "Choice", centred({0, 0}, {300, 120}));
  choice.add<tv::ImageWidget>();
  int chosen = 0;
  choice.add<tv::Button>().on_click.connect([&] { ++chosen; });
  screen.set_active(false);
  button_->on_click.connect([&] { screen.set_active(true); });
  frames();

  auto press = [&] {
    engine().input().pointer_down(px(960, 540));
    frames();
    engine().input().pointer_up(px(960, 540));
    frames();
  };
  press();
  ASSERT_TRUE(screen.active_self());
  EXPECT_EQ(clicks_, 1);
  press();  // two frames on: the second click of a double click
  EXPECT_EQ(chosen, 0);
  frames(static_cast<int>(tv::Interface::kDoubleClickSeconds * 60) + 1);
  press();
  EXPECT_EQ(chosen, 1) << "a press of its own chooses";
  press();
  EXPECT_EQ(chosen, 2) << "and so does a quick one on a screen that was already there";
}

TEST_F(Pressing, AReleaseAndANewPressInOneFrameEndTheOldPressFirst) {
  // Released on the button and pressed on the detector before the next frame: the button is
  // clicked, and the detector is down until its own release.
  engine().input().pointer_down(px(960, 540));
  frames();
  engine().input().pointer_up(px(960, 540));
  engine().input().pointer_down(px(960 - 600, 540));
  frames();
  EXPECT_EQ(clicks_, 1);
  EXPECT_FALSE(button_->pressed());
  EXPECT_EQ(events_, "down ");
  EXPECT_TRUE(detector_->pressed());
  // And back: the detector is let go, the new press on the button clicks only when released.
  engine().input().pointer_up(px(960 - 600, 540));
  engine().input().pointer_down(px(960, 540));
  frames();
  EXPECT_EQ(events_, "down up ");
  EXPECT_EQ(clicks_, 1);
  EXPECT_TRUE(button_->pressed());
  engine().input().pointer_up(px(960, 540));
  frames();
  EXPECT_EQ(clicks_, 2);
}

TEST_F(Pressing, ButtonThatCannotBeUsedLooksDimmedAndIgnoresClicks) {
  button_->interactable = false;
  frames();
  EXPECT_EQ(image_->tint(), button_->disabled_color);
  tap(px(960, 540));
  EXPECT_EQ(clicks_, 0);
  EXPECT_TRUE(engine().input().over_interface(px(960, 540)));  // it still covers what is under it

  button_->interactable = true;
  auto& cg = button_->node().parent()->add<tv::CanvasGroup>();
  cg.interactable = false;
  tap(px(960, 540));
  EXPECT_EQ(clicks_, 0);
  EXPECT_EQ(image_->tint(), button_->disabled_color);
  cg.interactable = true;
  frames(20);  // usable again where the last press landed: past the moment a double click is ignored
  tap(px(960, 540));
  EXPECT_EQ(clicks_, 1);
  EXPECT_EQ(image_->tint(), button_->normal_color);

  // Handlers can be replaced wholesale; code can click too.
  button_->remove_all_click_handlers();
  tap(px(960, 540));
  EXPECT_EQ(clicks_, 1);
  button_->on_click.connect([this] { clicks_ += 10; });
  button_->click();
  EXPECT_EQ(clicks_, 11);
}

TEST_F(Pressing, TheSecondClickOfADoubleClickSkipsAButtonThatSwappedInUnderIt) {
  // A click on Play swaps in Stop at the same place, and a far button elsewhere.
  tv::Node& screen = *button_->node().parent();
  tv::Node& stop = add_element(screen, "Stop", centred({0, 0}, {300, 120}));
  stop.add<tv::ImageWidget>();
  int stops = 0, fars = 0;
  stop.add<tv::Button>().on_click.connect([&] { ++stops; });
  tv::Node& far = add_element(screen, "Far", centred({500, 300}, {200, 120}));
  far.add<tv::ImageWidget>();
  far.add<tv::Button>().on_click.connect([&] { ++fars; });
  stop.set_active(false);
  far.set_active(false);
  frames(30);
  button_->on_click.connect([&] {
    button_->node().set_active(false);
    stop.set_active(true);
    far.set_active(true);
  });
  tap(px(960, 540));
  ASSERT_EQ(clicks_, 1);
  frames(4);
  tap(px(960, 540));  // 100 ms after the first
  EXPECT_EQ(stops, 0) << "the second click of the double click";
  tap(px(960 + 500, 540 + 300));
  EXPECT_EQ(fars, 1) << "a quick click elsewhere is meant for what it lands on";
  frames(20);
  tap(px(960, 540));
  EXPECT_EQ(stops, 1) << "once settled the new button takes clicks";
}

TEST_F(Pressing, TheSecondClickOfADoubleClickChoosesNothingInAPopupTheFirstOpened) {
  // Popups come and go as children of one screen that stays up: a click on the button opens a
  // question with its answer where the pointer is; the answer opens a second question alike.
  tv::Node& popups = group("Popups", 10);
  int yes = 0, sure = 0;
  auto popup = [&](const char* name, int& answered, std::function<void()> then) {
    tv::Node& p = add_element(popups, name, centred({0, 0}, {800, 500}));
    p.add<tv::ImageWidget>();
    tv::Node& answer = add_element(p, "Answer", centred({0, 0}, {300, 120}));
    answer.add<tv::ImageWidget>();
    answer.add<tv::Button>().on_click.connect([&answered, then] {
      ++answered;
      if (then) then();
    });
    return &p;
  };
  frames(30);
  button_->on_click.connect([&] { popup("Question", yes, [&] { popup("Second", sure, nullptr); }); });
  for (int gap : {1, 4, 8}) {
    SCOPED_TRACE(gap);
    yes = sure = 0;
    for (size_t i = 0; i < popups.child_count(); ++i) engine().destroy(popups.child(i));
    frames(30);
    tap(px(960, 540));
    ASSERT_EQ(popups.child_count(), 1u);
    frames(gap);
    tap(px(960, 540));
    EXPECT_EQ(yes, 0) << "the second click of the double click";
    frames(20);
    tap(px(960, 540));
    ASSERT_EQ(yes, 1) << "a click of its own answers";
    frames(gap);
    tap(px(960, 540));
    EXPECT_EQ(sure, 0) << "nor in the popup the answer opened";
    EXPECT_EQ(yes, 1);
  }
}

TEST_F(Pressing, DetectorReportsDownAndUpWhereverThePointerIsLetGo) {
  engine().input().pointer_down(px(960 - 600, 540));
  frames();
  EXPECT_EQ(events_, "down ");
  EXPECT_TRUE(detector_->pressed());
  frames(5);  // held: nothing more
  engine().input().pointer_move(px(1800, 1000));
  engine().input().pointer_up(px(1800, 1000));
  frames();
  EXPECT_EQ(events_, "down up ");

  // A detector switched off reports nothing, and the press lands on nothing else.
  detector_->set_enabled(false);
  tap(px(960 - 600, 540));
  EXPECT_EQ(events_, "down up ");
  detector_->set_enabled(true);
  tap(px(960 - 600, 540));
  EXPECT_EQ(events_, "down up down up ");
}

// --- Text input -----------------------------------------------------------------------------

class Typing : public tvtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    tv::Node& g = group("Creator");
    tv::Node& f = add_element(g, "NameInputField", centred({0, 200}, {600, 100}));
    f.add<tv::ImageWidget>();
    field_ = &f.add<tv::InputField>();
    tv::Node& t = add_element(f, "Text", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, 0}});
    text_ = &t.add<tv::TextWidget>();
    tv::Node& p = add_element(f, "Placeholder", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, 0}});
    p.add<tv::TextWidget>("Your name");
    field_->text_component = text_;
    field_->placeholder = p.get<tv::TextWidget>();
    field_->max_length = 6;
    field_->on_end_edit.connect([this](const std::string& s) { ended_.push_back(s); });
    frames();
  }
  tv::InputField* field_ = nullptr;
  tv::TextWidget* text_ = nullptr;
  std::vector<std::string> ended_;
};

TEST_F(Typing, ClickEditsTypedTextUpToTheMaximumThenReturnEnds) {
  EXPECT_TRUE(field_->placeholder->node().active_self());
  tap(px(960, 740));
  ASSERT_TRUE(field_->editing());
  EXPECT_TRUE(engine().input().text_editing());
  EXPECT_EQ(ui().focused_field(), field_);

  engine().input().type_text("Zoë");
  frames();
  EXPECT_EQ(field_->text(), "Zoë");
  EXPECT_EQ(text_->text, "Zoë");
  EXPECT_FALSE(field_->placeholder->node().active_self());
  engine().input().type_text("\tRider");  // the tab is dropped; only 3 more characters fit
  frames();
  EXPECT_EQ(field_->text(), "ZoëRid");
  EXPECT_EQ(tv::utf8_length(field_->text()), 6u);
  for (int i = 0; i < 4; ++i) {
    engine().input().press_key("Backspace");
    frames();
  }
  EXPECT_EQ(field_->text(), "Zo");  // "ë" went as a whole character
  EXPECT_TRUE(ended_.empty());

  engine().input().press_key("Return");
  frames();
  EXPECT_FALSE(field_->editing());
  EXPECT_FALSE(engine().input().text_editing());
  ASSERT_EQ(ended_.size(), 1u);
  EXPECT_EQ(ended_[0], "Zo");
  // Typing after the edit has ended goes nowhere.
  engine().input().type_text("xyz");
  frames();
  EXPECT_EQ(field_->text(), "Zo");
}

TEST_F(Typing, PressElsewhereOrHidingEndsTheEdit) {
  tap(px(960, 740));
  ASSERT_TRUE(field_->editing());
  tap(px(100, 100));  // on nothing
  EXPECT_FALSE(field_->editing());
  EXPECT_EQ(ended_.size(), 1u);

  tap(px(960, 740));
  ASSERT_TRUE(field_->editing());
  field_->node().set_active(false);
  EXPECT_FALSE(engine().input().text_editing());
  EXPECT_EQ(ended_.size(), 2u);
  EXPECT_EQ(ui().focused_field(), nullptr);

  // Code sets the text without an edit, cut to the maximum length.
  field_->node().set_active(true);
  field_->set_text("Alexandra");
  EXPECT_EQ(field_->text(), "Alexan");
  EXPECT_EQ(ended_.size(), 2u);
}

}  // namespace
