#pragma once
// Small builders for the game's screens, so that every screen shares one look: rounded white panels,
// bold dark text, round coloured buttons with white icons.
#include <functional>
#include <string>

#include "game/node_path.h"
#include "platform/math.h"
#include "platform/node.h"
#include "platform/render/graphics.h"

namespace tv {
class ImageWidget;
class TextWidget;
class Button;
class Animator;
}  // namespace tv

namespace tolvane::ui {

namespace palette {
inline constexpr tv::Color kInk{0.17f, 0.17f, 0.23f, 1};
inline constexpr tv::Color kWhite{1, 1, 1, 1};
inline constexpr tv::Color kPanel{1, 1, 1, 1};  // solid: nothing behind a panel shows through
inline constexpr tv::Color kDim{0.08f, 0.09f, 0.16f, 0.6f};
inline constexpr tv::Color kGreen{0.30f, 0.77f, 0.42f, 1};
inline constexpr tv::Color kBlue{0.25f, 0.66f, 0.96f, 1};
inline constexpr tv::Color kOrange{1.0f, 0.54f, 0.24f, 1};
inline constexpr tv::Color kRed{0.95f, 0.37f, 0.36f, 1};
inline constexpr tv::Color kPurple{0.55f, 0.42f, 0.90f, 1};
inline constexpr tv::Color kGold{1.0f, 0.80f, 0.20f, 1};
inline constexpr tv::Color kMuted{0.55f, 0.57f, 0.65f, 1};
}  // namespace palette

// Anchors: shares of the parent from its lower-left corner.
inline constexpr tv::Vec2 kCenter{0.5f, 0.5f};
inline constexpr tv::Vec2 kTop{0.5f, 1};
inline constexpr tv::Vec2 kBottom{0.5f, 0};
inline constexpr tv::Vec2 kTopLeft{0, 1};
inline constexpr tv::Vec2 kTopRight{1, 1};
inline constexpr tv::Vec2 kBottomLeft{0, 0};
inline constexpr tv::Vec2 kBottomRight{1, 0};

// Placement inside the parent: anchor (shares of the parent from its lower-left corner), the
// position of the pivot from the anchor, the size, and the pivot.
struct Place {
  tv::Vec2 anchor{0.5f, 0.5f};
  tv::Vec2 position{0, 0};
  tv::Vec2 size{100, 100};
  tv::Vec2 pivot{0.5f, 0.5f};
};

// A node with a rectangle.
tv::Node& Box(tv::Node& parent, std::string name, const Place& place);
// A node filling its parent, inset by the given edge offsets.
tv::Node& Fill(tv::Node& parent, std::string name, tv::Vec2 offset_min = {}, tv::Vec2 offset_max = {});
// A screen group: the root of one screen, scaled from 1920 x 1080.
tv::Node& Screen(tv::Node& parent, std::string name, int sort_order);

tv::ImageWidget& AddImage(tv::Node& node, std::string sprite, tv::Color color = palette::kWhite,
                          bool raycast = false);
tv::TextWidget& AddText(tv::Node& node, std::string text, float size, tv::Color color = palette::kInk,
                        tv::TextStyle::Align align = tv::TextStyle::Align::Center, bool bold = true);
tv::Node& Label(tv::Node& parent, std::string name, const Place& place, std::string text, float size,
                tv::Color color = palette::kInk, tv::TextStyle::Align align = tv::TextStyle::Align::Center);
tv::Node& Panel(tv::Node& parent, std::string name, const Place& place, tv::Color color = palette::kPanel);
// A full-screen dimmed backdrop that also swallows presses meant for what lies behind it.
tv::Node& Backdrop(tv::Node& parent);

// A button: the node carries the face (sprite, colour) and an optional icon child named
// `icon_name`; its child "TouchDetect" is the invisible touch area with the button behaviour.
namespace names {
inline constexpr NodeName TouchDetect{"TouchDetect"};
}
struct ButtonSpec {
  std::string sprite = "RoundButton";
  tv::Color color = palette::kBlue;
  std::string icon;       // a sprite drawn white on the face
  std::string icon_name;  // the icon child's name ("PlayIcon"); empty: "Icon"
  std::string label;      // text on the face (or under it for round buttons)
  float label_size = 40;
};
tv::Node& MakeButton(tv::Node& parent, std::string name, const Place& place, const ButtonSpec& look,
                     std::function<void()> on_click = {});
// The button behaviour of a node made by MakeButton.
tv::Button* ButtonOf(tv::Node& node);

// A controller for a screen that opens with a bool parameter: hidden or shown with a short fade
// and pop, animated in real time so that it plays while the game is paused.
tv::Animator& AddOpenAnimator(tv::Node& screen, std::string parameter, bool real_time = true);

}  // namespace tolvane::ui
