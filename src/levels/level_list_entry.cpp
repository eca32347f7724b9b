#include "levels/level_list_entry.h"

#include "game/ui_kit.h"
#include "platform/render/graphics.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "platform/ui/grid_layout.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_widget.h"
#include "screens/dynamic_grid.h"

namespace tolvane {

namespace {

using namespace ui;
using tv::Vec2;
namespace pal = ui::palette;

// A rounded sprite drawn in nine parts, so that a wide card keeps round corners instead of the
// squashed ones a stretched picture would give.
class SlicedImage : public tv::Graphic {
 public:
  std::string sprite;
  tv::SliceBorder border;
  float corner_scale = 1;  // SVG units to interface units for the corners

  SlicedImage(std::string sprite_name, tv::SliceBorder b, float scale)
      : sprite(std::move(sprite_name)), border(b), corner_scale(scale) {
    raycast_target = false;
  }
  void draw(const tv::DrawContext& ctx) override {
    tv::Color c = drawn_color(ctx.alpha);
    if (!(c.a > 0)) return;
    ctx.graphics.draw_sprite_sliced(sprite, ctx.box, c, border, ctx.scale * corner_scale);
  }
};

// "Panel" has 24-unit round corners in a 200-unit square.
SlicedImage& AddCard(tv::Node& node, tv::Color color, float corner_scale) {
  auto& image = node.add<SlicedImage>("Panel", tv::SliceBorder{28, 28, 28, 28}, corner_scale);
  image.color = color;
  return image;
}

tv::Node& Icon(tv::Node& parent, std::string name, const Place& place, std::string sprite,
               tv::Color color = pal::kWhite) {
  tv::Node& n = Box(parent, std::move(name), place);
  AddImage(n, std::move(sprite), color).preserve_aspect = true;
  return n;
}

void OneLine(tv::Node& label) {
  if (auto* t = label.get<tv::TextWidget>()) t->wrap = false;
}

constexpr tv::Color kLockShade{0.13f, 0.14f, 0.22f, 0.55f};
constexpr tv::Color kLockCover{0.20f, 0.21f, 0.30f, 1};
constexpr tv::Color kAdShade{0.13f, 0.14f, 0.22f, 0.25f};
constexpr tv::Color kAdCover{0.27f, 0.29f, 0.40f, 1};
constexpr tv::Color kCaption{0.17f, 0.17f, 0.23f, 0.62f};

}  // namespace

tv::Node& BuildLevelListEntry(tv::Node& content, std::string name) {
  const Vec2 size = kLevelEntrySize;
  // The button's face stays invisible: the card below is what shows the press.
  tv::Node& entry =
      MakeButton(content, std::move(name), {{0.5f, 0.5f}, {0, 0}, size}, {"", {1, 1, 1, 0}, "", "", "", 40});
  tv::Node& card = Fill(entry, "Card");
  SlicedImage& face = AddCard(card, pal::kWhite, 0.8f);
  if (tv::Button* button = ButtonOf(entry)) {
    button->target_graphic = tv::Weak<tv::Graphic>(&face);
    // A locked entry shows its own lock; the button's dimmed look would only wash the card out.
    button->disabled_color = {1, 1, 1, 1};
  }

  constexpr float kRightWidth = 296, kInset = 10;
  const Place right{{1, 0.5f}, {-kInset, 0}, {kRightWidth, size.y - 2 * kInset}, {1, 0.5f}};
  tv::Node& background_right = Box(entry, "BackgroundRight", right);
  AddCard(Fill(background_right, "Background"), pal::kWhite, 0.6f);

  // Left: the number over its three stars.
  const float left_width = size.x - kRightWidth - 2 * kInset;
  tv::Node& left =
      Box(entry, "LeftSide", {{0, 0.5f}, {kInset, 0}, {left_width, size.y - 2 * kInset}, {0, 0.5f}});
  Label(left, "LevelNr", {{0.5f, 1}, {0, -6}, {left_width, 76}, {0.5f, 1}}, "1", 66);
  const Place stars_place{{0.5f, 0}, {0, 8}, {132, 42}, {0.5f, 0}};
  tv::Node& slots = Box(left, "StarSlots", stars_place);
  tv::Node& stars = Box(left, "ActiveStars", stars_place);
  for (int k = 0; k < 3; ++k) {
    Place star{{0.5f, 0.5f}, {(k - 1) * 44.0f, 0}, {42, 42}};
    Icon(slots, "Slot" + std::to_string(k + 1), star, "StarEmpty");
    Icon(stars, "Star" + std::to_string(k + 1), star, "StarFilled").set_active(false);
  }

  // Right: best score and best time on the level's colour.
  tv::Node& right_side = Box(entry, "RightSide", right);
  const float row_width = kRightWidth - 36;
  tv::Node& score = Box(right_side, "ScoreHolder", {{0.5f, 0.5f}, {0, 28}, {row_width, 52}});
  Icon(score, "Icon", {{0, 0.5f}, {22, 0}, {42, 42}}, "IconTrophy", kCaption);
  OneLine(Label(score, "Score", {{0, 0.5f}, {56, 0}, {row_width - 56, 52}, {0, 0.5f}}, "0", 42, pal::kInk,
                tv::TextStyle::Align::Left));
  tv::Node& time = Box(right_side, "TimeHolder", {{0.5f, 0.5f}, {0, -28}, {row_width, 52}});
  Icon(time, "Icon", {{0, 0.5f}, {22, 0}, {40, 40}}, "Flag");
  OneLine(Label(time, "Time", {{0, 0.5f}, {56, 0}, {row_width - 56, 52}, {0, 0.5f}}, "00:00.00", 34, kCaption,
                tv::TextStyle::Align::Left));
  tv::Node& the_end = Fill(right_side, "TheEnd");
  Icon(the_end, "Chest", {{0, 0.5f}, {58, 0}, {84, 72}}, "Chest");
  OneLine(Label(the_end, "Label", {{1, 0.5f}, {-12, 0}, {180, 80}, {1, 0.5f}}, "THE END", 34, pal::kInk));
  the_end.set_active(false);

  // Locks, over everything: the card dimmed, and score and time covered where the lock sits.
  tv::Node& lock = Fill(entry, "LockedOverlay1");
  AddCard(lock, kLockShade, 0.8f);
  tv::Node& lock_cover = Box(lock, "Cover", right);
  AddCard(lock_cover, kLockCover, 0.6f);
  tv::Node& lock_badge = Box(lock_cover, "Badge", {{0.5f, 0.5f}, {0, 0}, {84, 84}});
  AddImage(lock_badge, "RoundButton", {1, 1, 1, 0.14f});
  Icon(lock_badge, "Icon", {{0.5f, 0.5f}, {0, 3}, {54, 54}}, "IconLock");
  // A press on a locked entry is answered (a shake and a hint of what opens it), so the lock takes
  // the presses the entry's own button, not clickable then, would drop.
  AddImage(Fill(lock, "Hit"), "", {1, 1, 1, 0}, true);
  lock.add<tv::Button>().target_graphic = {};
  tv::Node& hint =
      Label(lock_cover, "Hint", {{0.5f, 0.5f}, {0, 0}, {kRightWidth - 24, size.y - 36}}, "", 30, pal::kWhite);
  hint.set_active(false);
  lock.set_active(false);

  tv::Node& advert = Fill(entry, "LockedOverlay2");
  AddCard(advert, kAdShade, 0.8f);
  tv::Node& advert_cover = Box(advert, "Cover", right);
  AddCard(advert_cover, kAdCover, 0.6f);
  tv::Node& pill = Box(advert_cover, "Badge", {{0.5f, 0.5f}, {0, 0}, {228, 72}});
  AddImage(pill, "Pill", pal::kOrange);
  Icon(pill, "Icon", {{0, 0.5f}, {46, 0}, {46, 46}}, "IconAd");
  OneLine(Label(pill, "Label", {{1, 0.5f}, {-16, 0}, {140, 60}, {1, 0.5f}}, "UNLOCK", 30, pal::kWhite));
  advert.set_active(false);

  // The shake of a locked entry: everything on the card moves side to side and comes to rest.
  auto controller = std::make_shared<tv::AnimatorController>();
  controller->add_trigger(kLockedShake);
  auto& layer = controller->add_layer("Base");
  // At rest everything is where it was built, whatever frame the shake ended on.
  tv::AnimationClip rest{0.01f};
  tv::AnimationClip shake{0.36f};
  for (const char* part : {"Card", "BackgroundRight", "LeftSide", "RightSide", "LockedOverlay1"}) {
    tv::Node* n = entry.find_child(part);
    auto* rect = n ? n->get<tv::RectTransform>() : nullptr;
    if (!rect) continue;
    const Vec2 at = rect->anchored_position();
    rest.position(part, 0, at);
    float t = 0;
    for (float dx : {0.0f, -14.0f, 12.0f, -8.0f, 5.0f, 0.0f}) {
      shake.position(part, t, {at.x + dx, at.y});
      t += 0.36f / 5;
    }
  }
  layer.add_state("Idle", rest);
  layer.add_state("Shake", shake);
  layer.add_any_state_transition("Shake").when(kLockedShake).allow_self();
  layer.add_transition("Shake", "Idle").after(1);
  // Plays while the game is paused (the level list opens from the pause screen too).
  entry.add<tv::Animator>(controller).update_mode = tv::Animator::UpdateMode::RealTime;
  return entry;
}

void PrepareLevelList(tv::Node& content) {
  if (!content.get<tv::GridLayout>()) {
    auto& grid = content.add<tv::GridLayout>();
    // Until the list sizes its cells to the view when it first shows.
    grid.cell_size = kLevelEntrySize;
    grid.spacing = kLevelEntrySpacing;
    grid.constraint = tv::GridLayout::Constraint::FixedColumnCount;
    grid.constraint_count = kLevelListColumns;
    // Room above the first row for the marks that stand out of an entry's top.
    grid.padding = {0, 0, 16, 16};
    grid.alignment = {0.5f, 1};
  }
  // Fills the list's view; the list's sizing makes it as tall as its rows.
  if (auto* rect = content.get<tv::RectTransform>()) {
    rect->stretch();
    rect->set_pivot({0.5f, 1});
  }
  if (!content.get<DynamicGrid>()) {
    auto& sizing = content.add<DynamicGrid>();
    sizing.cols = static_cast<float>(kLevelListColumns);
    sizing.rows = kLevelListRows;
    sizing.spacecol = static_cast<int>(kLevelEntrySpacing.x);
    sizing.spacerow = static_cast<int>(kLevelEntrySpacing.y);
    sizing.Center = "levels";
  }
  tv::Node* list = content.parent();
  if (!list || list->get<tv::ScrollView>()) return;
  // The list's own rectangle takes the drags that start between entries.
  if (!list->get<tv::Graphic>()) AddImage(*list, "", {1, 1, 1, 0}, true);
  auto& scroll = list->add<tv::ScrollView>();
  scroll.content = tv::Weak<tv::Node>(content);
  scroll.horizontal = false;
  scroll.vertical = true;
  scroll.movement = tv::ScrollView::Movement::Elastic;
}

}  // namespace tolvane
