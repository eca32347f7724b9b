#include "screens/save_notice.h"

#include <algorithm>

#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "hub/loading_screen_manager.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"

namespace tolvane {

namespace {

constexpr float kTop = -140, kHeight = 120, kGap = 14;

}  // namespace

SaveNotice::Slot SaveNotice::add_slot(const char* name, tv::Color color) {
  Slot slot;
  slot.panel = &ui::Box(*screen_, name, {{0.5f, 1.0f}, {0, kTop}, {1500, kHeight}, {0.5f, 1.0f}});
  ui::AddImage(*slot.panel, "Panel", color, false);
  slot.text = &ui::AddText(ui::Fill(*slot.panel, "Text", {24, 6}, {-24, -6}), "", 38, ui::palette::kWhite);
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

// The shown notices from the top down, the saving one first.
void SaveNotice::place_slots() {
  float y = kTop;
  bool any = false;
  for (Slot* slot : {&failing_, &unreadable_slot_}) {
    if (!slot->panel->active_self()) continue;
    if (auto* rect = slot->panel->get<tv::RectTransform>()) rect->set_anchored_position({0, y});
    y -= kHeight + kGap;
    any = true;
  }
  screen_->set_active(any);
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
    if (!slot->panel->active_self()) continue;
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
    if (screen_ && slot->panel && slot->panel->active_self())
      out += (out.empty() ? "" : "\n") + slot->text->text;
  return out;
}

}  // namespace tolvane
