/*
 * Builds screen pieces as small node trees. Box and Fill make a child node with its rectangle,
 * AddImage and AddText put a graphic on a node that already exists, and Label, Panel, Backdrop and
 * MakeButton combine the two. No state is kept between calls: everything built hangs under the
 * parent node, and the returned reference lets the caller adjust it further. A button is split
 * between its visible face and a separate touch child, and ButtonOf finds the behaviour on that
 * child.
 */
#include "game/ui_kit.h"

#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/screen_group.h"
#include "platform/ui/text_widget.h"

namespace tolvane::ui {

tv::Node& Box(tv::Node& parent, std::string name, const Place& place) {
  tv::Node& n = parent.add_child(std::move(name));
  auto& r = n.add<tv::RectTransform>();
  r.set_anchor(place.anchor);
  r.set_pivot(place.pivot);
  r.set_anchored_position(place.position);
  r.set_size_delta(place.size);
  return n;
}

tv::Node& Fill(tv::Node& parent, std::string name, tv::Vec2 offset_min, tv::Vec2 offset_max) {
  tv::Node& n = parent.add_child(std::move(name));
  n.add<tv::RectTransform>().stretch(offset_min, offset_max);
  return n;
}

tv::Node& Screen(tv::Node& parent, std::string name, int sort_order) {
  tv::Node& n = parent.add_child(std::move(name));
  auto& group = n.add<tv::ScreenGroup>();
  group.sort_order = sort_order;
  // Every window shape, from ultra-wide to tall, holds the whole 1920 x 1080 layout.
  group.scale_mode = tv::ScreenGroup::ScaleMode::Expand;
  n.add<tv::RectTransform>().stretch();
  return n;
}

tv::ImageWidget& AddImage(tv::Node& node, std::string sprite, tv::Color color, bool raycast) {
  // Shapes that stretch to any size keep their round corners.
  struct Slicing {
    const char* sprite;
    tv::SliceBorder border;
    float scale;
  };
  // A sprite whose name is not in this table keeps the widget's default type, so a new shape that
  // must stretch needs a row here.
  static const Slicing kSliced[] = {{"Panel", {30, 30, 30, 30}, 1.4f},
                                    {"Pill", {24, 0, 24, 0}, 0},
                                    {"BarFrame", {16, 0, 16, 0}, 0},
                                    {"BarFill", {16, 0, 16, 0}, 0}};
  // The name is copied, not moved, because the loop below still compares it with the table.
  auto& image = node.add<tv::ImageWidget>(sprite);
  for (const Slicing& s : kSliced)
    if (sprite == s.sprite) {
      image.type = tv::ImageWidget::Type::Sliced;
      image.slice_border = s.border;
      image.slice_scale = s.scale;
    }
  image.color = color;
  image.raycast_target = raycast;
  image.preserve_aspect = false;
  return image;
}

tv::TextWidget& AddText(tv::Node& node, std::string text, float size, tv::Color color,
                        tv::TextStyle::Align align, bool bold) {
  auto& t = node.add<tv::TextWidget>(std::move(text));
  t.size = size;
  t.color = color;
  t.align = align;
  t.vertical = tv::TextStyle::VerticalAlign::Middle;
  t.bold = bold;
  // Text takes no presses, so a label lying over a button leaves them to the touch area.
  t.raycast_target = false;
  return t;
}

tv::Node& Label(tv::Node& parent, std::string name, const Place& place, std::string text, float size,
                tv::Color color, tv::TextStyle::Align align) {
  tv::Node& n = Box(parent, std::move(name), place);
  AddText(n, std::move(text), size, color, align);
  return n;
}

tv::Node& Panel(tv::Node& parent, std::string name, const Place& place, tv::Color color) {
  tv::Node& n = Box(parent, std::move(name), place);
  AddImage(n, "Panel", color, true);
  return n;
}

tv::Node& Backdrop(tv::Node& parent) {
  tv::Node& n = Fill(parent, "Backdrop");
  AddImage(n, "", palette::kDim, true);
  return n;
}

tv::Node& MakeButton(tv::Node& parent, std::string name, const Place& place, const ButtonSpec& look,
                     std::function<void()> on_click) {
  tv::Node& n = Box(parent, std::move(name), place);
  auto& face = AddImage(n, look.sprite, look.color);
  bool round = look.sprite == "RoundButton";
  if (!look.icon.empty()) {
    // The icon is a square measured from the shorter side, so it fits wide faces too: on a 400 x
    // 100 face that is not round it is 50 wide.
    float side = std::min(place.size.x, place.size.y) * (round ? 0.55f : 0.5f);
    // With a label beside it, the icon is centred in a square at the left end: on a 400 x 100 face
    // at x = -200 + 50 = -150.
    tv::Vec2 at = round || look.label.empty() ? tv::Vec2{0, 0}
                                              : tv::Vec2{-place.size.x * 0.5f + place.size.y * 0.5f, 0};
    tv::Node& icon =
        Box(n, look.icon_name.empty() ? "Icon" : look.icon_name, {{0.5f, 0.5f}, at, {side, side}});
    AddImage(icon, look.icon, palette::kWhite);
  }
  if (!look.label.empty()) {
    if (round) {
      // A round button's label hangs from the bottom edge, its centre 30 below it. It may be wider
      // than the button, and its text is smaller: a label size of 40 gives 28.
      Label(n, "Label", {{0.5f, 0}, {0, -30}, {place.size.x * 2.2f, 50}}, look.label, look.label_size * 0.7f,
            palette::kInk);
    } else {
      // Room kept on the left for the icon. On a 400 x 100 face it is 80, so the label is 400 - 80
      // - 20 = 300 wide and moves 40 to the right, clear of the icon.
      float icon_room = look.icon.empty() ? 0 : place.size.y * 0.8f;
      Label(n, "Label", {{0.5f, 0.5f}, {icon_room * 0.5f, 0}, {place.size.x - icon_room - 20, place.size.y}},
            look.label, look.label_size, palette::kWhite);
    }
  }
  // The face, icon and label are built without raycast, so this transparent child, as large as the
  // whole face, is the part that takes the presses.
  tv::Node& touch = Fill(n, names::TouchDetect);
  AddImage(touch, "", {1, 1, 1, 0}, true);
  auto& button = touch.add<tv::Button>();
  // The button's graphic is the visible face, not the transparent image beside it on the touch
  // node. The weak reference does not keep the face alive.
  button.target_graphic = tv::Weak<tv::Graphic>(&face);
  if (on_click) button.on_click.connect(std::move(on_click));
  return n;
}

// Gives null for a node without a touch child or without a button on it, so callers must check the
// result.
tv::Button* ButtonOf(tv::Node& node) {
  tv::Node* touch = node.find_child(names::TouchDetect);
  return touch ? touch->get<tv::Button>() : nullptr;
}

tv::Animator& AddOpenAnimator(tv::Node& screen, std::string parameter, bool real_time) {
  // Shown screens play their opening each time they are switched on (the animator starts over).
  if (!screen.get<tv::CanvasGroup>()) screen.add<tv::CanvasGroup>();
  auto c = std::make_shared<tv::AnimatorController>();
  c->add_bool(parameter);
  auto& layer = c->add_layer("Base");
  // The opening state carries the parameter's name, which lists on the screen wait for.
  layer.add_state(parameter, tv::AnimationClip{0.25f}
                                 .alpha("", 0, 0)
                                 .alpha("", 0.25f, 1, tv::Ease::Out)
                                 .scale("", 0, 0.96f)
                                 .scale("", 0.25f, 1.0f, tv::Ease::Out));
  auto& animator = screen.add<tv::Animator>(c);
  // Real time lets the opening run on while game time is stopped.
  animator.update_mode = real_time ? tv::Animator::UpdateMode::RealTime : tv::Animator::UpdateMode::GameTime;
  return animator;
}

}  // namespace tolvane::ui
