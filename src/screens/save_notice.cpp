#include "screens/save_notice.h"

#include <algorithm>

#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "hub/loading_screen_manager.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/screen_group.h"
#include "platform/ui/text_widget.h"

namespace tolvane {

namespace {

constexpr float kTop = -140, kHeight = 120, kGap = 14;
// Over a popup the notices go into the room above and below its box, smaller when they must.
constexpr float kCompactHeight = 76, kCompactText = 30, kText = 38, kEdge = 12, kClearance = 14;
constexpr float kWidth = 1500, kCompactWidth = 1820;

// The bounds of a popup's box and of its buttons (the close button stands out over its corner), in
// output pixels.
tv::Rectangle PopupBounds(const tv::Node& box) {
  tv::Rectangle r{};
  bool any = false;
  auto add = [&](const tv::Node& n) {
    const auto* rect = n.get<tv::RectTransform>();
    if (!rect || !n.active_in_hierarchy()) return;
    const tv::Rectangle p = rect->pixel_rect();
    if (p.width() <= 0 || p.height() <= 0) return;
    r = any ? tv::Rectangle{{std::min(r.min.x, p.min.x), std::min(r.min.y, p.min.y)},
                            {std::max(r.max.x, p.max.x), std::max(r.max.y, p.max.y)}}
            : p;
    any = true;
  };
  add(box);
  for (size_t i = 0; i < box.child_count(); ++i) add(box.child(i));
  return r;
}

}  // namespace

SaveNotice::Slot SaveNotice::add_slot(const char* name, tv::Color color) {
  Slot slot;
  slot.panel = &ui::Box(*screen_, name, {{0.5f, 1.0f}, {0, kTop}, {kWidth, kHeight}, {0.5f, 1.0f}});
  slot.panel->add<tv::CanvasGroup>().blocks_raycasts = false;
  ui::AddImage(*slot.panel, "Panel", color, false);
  slot.text = &ui::AddText(ui::Fill(*slot.panel, "Text", {24, 6}, {-24, -6}), "", kText, ui::palette::kWhite);
  slot.text->vertical = tv::TextStyle::VerticalAlign::Middle;
  slot.panel->set_active(false);
  return slot;
}

void SaveNotice::on_create() {
  // Above every other screen, below the material counter, and never in the way of a press.
  screen_ = &ui::Screen(node(), "SaveNoticeCanvas", 120);
  failing_ = add_slot("Notice", ui::palette::kRed);
  unreadable_slot_ = add_slot("Unreadable", ui::palette::kOrange);
  unreadable_slot_.wait_for_press = true;
  screen_->set_active(false);
}

void SaveNotice::TellUnreadable(std::string name) {
  unreadable_.push_back(std::move(name));
}

void SaveNotice::show(Slot& slot, const std::string& text, double seconds) {
  slot.text->text = text;
  slot.panel->set_active(true);
  slot.seconds_left = seconds;
  slot.seen = false;
}

std::vector<tv::Rectangle> SaveNotice::popup_boxes() const {
  std::vector<tv::Rectangle> out;
  const auto* group = screen_->get<tv::ScreenGroup>();
  if (!group || group->scale() <= 0) return out;
  const float scale = group->scale(), height = group->output_size().y;
  // A popup is a box named "Placeholder" over a backdrop that dims the screen behind it.
  engine().for_each_node([&](tv::Node& n) {
    if (n.name() != "Placeholder" || !n.parent() || !n.parent()->find_child("Backdrop")) return;
    const tv::Rectangle p = PopupBounds(n);
    if (p.width() <= 0) return;
    // Output pixels (y down) to this screen's units (y up).
    out.push_back(
        {{p.min.x / scale, (height - p.max.y) / scale}, {p.max.x / scale, (height - p.min.y) / scale}});
  });
  return out;
}

// The shown notices from the top down, the saving one first. Over a popup they keep clear of its
// box and buttons: in the room above it, then below it, smaller when they must; one that finds no
// room waits (its time not running) until the popup closes.
void SaveNotice::place_slots() {
  std::vector<Slot*> shown;
  for (Slot* slot : {&failing_, &unreadable_slot_})
    if (slot->panel->active_self()) shown.push_back(slot);
  screen_->set_active(!shown.empty());
  if (shown.empty()) return;
  auto layout = [](Slot& slot, float top, float height, bool visible) {
    const bool compact = height < kHeight;
    if (auto* rect = slot.panel->get<tv::RectTransform>()) {
      rect->set_anchored_position({0, top});
      rect->set_size_delta({compact ? kCompactWidth : kWidth, height});
    }
    slot.text->size = compact ? kCompactText : kText;
    if (auto* group = slot.panel->get<tv::CanvasGroup>()) group->alpha = visible ? 1.0f : 0.0f;
    slot.waiting = !visible;
  };

  const std::vector<tv::Rectangle> popups = popup_boxes();
  if (popups.empty()) {
    float y = kTop;
    for (Slot* slot : shown) {
      layout(*slot, y, kHeight, true);
      y -= kHeight + kGap;
    }
    return;
  }
  const float screen_height = screen_->get<tv::ScreenGroup>()->size().y;
  float popup_top = 0, popup_bottom = screen_height;
  for (const tv::Rectangle& r : popups) {
    popup_top = std::max(popup_top, r.max.y);
    popup_bottom = std::min(popup_bottom, r.min.y);
  }
  // Two bands, as offsets from the top of the screen: [start, end], end below start.
  struct Band {
    float start, end;
  };
  const Band bands[2] = {{-kEdge, -(screen_height - popup_top) + kClearance},
                         {-(screen_height - popup_bottom) - kClearance, -(screen_height - kEdge)}};
  for (float height : {kHeight, kCompactHeight}) {
    size_t placed = 0;
    std::vector<std::pair<Slot*, float>> at;
    for (const Band& band : bands) {
      float y = band.start;
      while (placed < shown.size() && y - height >= band.end) {
        at.emplace_back(shown[placed++], y);
        y -= height + kGap;
      }
    }
    if (placed < shown.size() && height > kCompactHeight) continue;
    for (auto& [slot, y] : at) layout(*slot, y, height, true);
    for (size_t i = placed; i < shown.size(); ++i) layout(*shown[i], kTop, height, false);
    return;
  }
}

void SaveNotice::on_update() {
  const double now = engine().clock().real_time();
  const double passed = last_time_ < 0 ? 0 : std::max(0.0, now - last_time_);
  last_time_ = now;
  for (std::string& file : engine().data().take_set_aside()) unreadable_.push_back(std::move(file));
  for (std::string& file : engine().prefs().take_set_aside()) unreadable_.push_back(std::move(file));
  // Told once the screen it shows over is up, not over a loading screen.
  const tv::Scene* shown = engine().scenes().active_scene();
  const bool loading = !shown || shown->build_index() == 0 ||
                       shown->build_index() == LoadingScreenManager::loadingSceneIndex ||
                       (GameManager::gm && GameManager::gm->SceneChangePending);
  if (std::optional<std::string> notice = engine().take_save_notice()) show(failing_, *notice, ShowSeconds);
  if (!unreadable_.empty() && !loading) {
    show(unreadable_slot_, UnreadableSavesText(unreadable_), 2 * ShowSeconds);
    unreadable_.clear();
  }
  const tv::Input& input = engine().input();
  const bool pressed =
      input.pointer_went_down() || input.button_went_down("Continue") || input.button_went_down("Back");
  for (Slot* slot : {&failing_, &unreadable_slot_}) {
    if (!slot->panel->active_self() || slot->waiting) continue;
    if (!loading) slot->seconds_left -= passed;
    if ((pressed && !loading) || !slot->wait_for_press) slot->seen = true;
    if (slot->seen && slot->seconds_left <= 0) slot->panel->set_active(false);
  }
  place_slots();
}

std::string UnreadableSavesText(const std::vector<std::string>& files) {
  if (files.size() == 1)
    return files[0] + " could not be read, so what it held starts afresh. A copy was kept as " + files[0] +
           ".damaged.";
  std::string names;
  for (size_t i = 0; i < files.size(); ++i)
    names += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + files[i];
  return names + " could not be read, so what they held starts afresh. Copies were kept as .damaged files.";
}

std::string SaveNotice::Shown() const {
  std::string out;
  for (const Slot* slot : {&failing_, &unreadable_slot_})
    if (screen_ && slot->panel && slot->panel->active_self() && !slot->waiting)
      out += (out.empty() ? "" : "\n") + slot->text->text;
  return out;
}

}  // namespace tolvane
