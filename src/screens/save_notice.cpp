#include "screens/save_notice.h"

#include "game/ui_kit.h"
#include "platform/engine.h"
#include "platform/ui/text_widget.h"

namespace tolvane {

void SaveNotice::on_create() {
  // Above every other screen, below the material counter, and never in the way of a press.
  screen_ = &ui::Screen(node(), "SaveNoticeCanvas", 120);
  tv::Node& panel = ui::Box(*screen_, "Notice", {{0.5f, 1.0f}, {0, -140}, {1500, 84}, {0.5f, 1.0f}});
  ui::AddImage(panel, "Panel", ui::palette::kRed, false);
  text_ = &ui::AddText(ui::Fill(panel, "Text", {24, 6}, {-24, -6}), "", 38, ui::palette::kWhite);
  text_->vertical = tv::TextStyle::VerticalAlign::Middle;
  screen_->set_active(false);
}

void SaveNotice::on_update() {
  double now = engine().clock().real_time();
  if (std::optional<std::string> notice = engine().take_save_notice()) {
    text_->text = *notice;
    screen_->set_active(true);
    hide_at_ = now + ShowSeconds;
  } else if (screen_->active_self() && now >= hide_at_) {
    screen_->set_active(false);
  }
}

std::string SaveNotice::Shown() const {
  return screen_ && screen_->active_self() ? text_->text : std::string();
}

}  // namespace tolvane
