#include "screens/save_notice.h"

#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "hub/loading_screen_manager.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/ui/text_widget.h"

namespace tolvane {

void SaveNotice::on_create() {
  // Above every other screen, below the material counter, and never in the way of a press.
  screen_ = &ui::Screen(node(), "SaveNoticeCanvas", 120);
  tv::Node& panel = ui::Box(*screen_, "Notice", {{0.5f, 1.0f}, {0, -140}, {1500, 120}, {0.5f, 1.0f}});
  ui::AddImage(panel, "Panel", ui::palette::kRed, false);
  text_ = &ui::AddText(ui::Fill(panel, "Text", {24, 6}, {-24, -6}), "", 38, ui::palette::kWhite);
  text_->vertical = tv::TextStyle::VerticalAlign::Middle;
  screen_->set_active(false);
}

void SaveNotice::on_update() {
  double now = engine().clock().real_time();
  for (std::string& file : engine().data().take_set_aside()) unreadable_.push_back(std::move(file));
  // Told once the screen it shows over is up, not over a loading screen.
  const tv::Scene* shown = engine().scenes().active_scene();
  const bool loading = !shown || shown->build_index() == 0 ||
                       shown->build_index() == LoadingScreenManager::loadingSceneIndex ||
                       (GameManager::gm && GameManager::gm->SceneChangePending);
  if (std::optional<std::string> notice = engine().take_save_notice()) {
    text_->text = *notice;
    screen_->set_active(true);
    hide_at_ = now + ShowSeconds;
  } else if (!unreadable_.empty() && !loading) {
    text_->text = UnreadableSavesText(unreadable_);
    unreadable_.clear();
    screen_->set_active(true);
    hide_at_ = now + 2 * ShowSeconds;
  } else if (screen_->active_self() && now >= hide_at_) {
    screen_->set_active(false);
  }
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
  return screen_ && screen_->active_self() ? text_->text : std::string();
}

}  // namespace tolvane
