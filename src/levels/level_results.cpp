// The results of a completed run: stars, score and time with their bests, the reward chest, the
// level result for the stats server, the leaderboard, an offer or an advert, and the final save.
#include <string>

#include "audio/sound_manager.h"
#include "game/level_canvas_names.h"
#include "game/level_state.h"
#include "game/preference_keys.h"
#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "levels/level_manager.h"
#include "levels/levels_manager.h"
#include "levels/results_view.h"
#include "levels/time_text.h"
#include "online/ads.h"
#include "online/leaderboard.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "screens/level_ui.h"
#include "screens/popups_manager.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/player_manager.h"
#include "wardrobe/shop_manager.h"

namespace tolvane {

namespace {

void show(tv::Node* root, std::string_view path, bool on) {
  if (!root) return;
  if (tv::Node* n = !path.empty() ? root->find(path) : root) n->set_active(on);
}

void set_text(tv::Node* root, std::string_view path, const std::string& text) {
  if (!root) return;
  if (tv::Node* n = root->find(path))
    if (auto* t = n->get<tv::TextWidget>()) t->text = text;
}

void open_screen(tv::Node* screen) {
  if (!screen) return;
  screen->set_active(true);
  if (auto* a = screen->get<tv::Animator>()) a->set_bool("OpenFinish", true);
}

// The chest item the game draws when the scene gives none: the accessory, white on a round badge.
void DefaultChestItem(tv::Node& item) {
  auto& rect = item.add<tv::RectTransform>();
  rect.set_size_delta({120, 120});
  ui::AddImage(item, "RoundButton", ui::palette::kPurple);
  tv::Node& icon = ui::Box(item, "DropIcon", {{0.5f, 0.5f}, {0, 0}, {84, 84}});
  ui::AddImage(icon, "").preserve_aspect = true;
}

// The ending's subtitle says how far the campaign really is: the last level can be opened straight,
// with others still to do.
std::string EndingSubtitle(const LevelsManager& lms) {
  const int count = static_cast<int>(lms.AllLevels.size());
  int done = 0;
  bool everyStar = true;
  for (int i = 0; i < count; ++i) {
    done += lms.AllLevels[static_cast<size_t>(i)].Completed;
    // The last level gives no stars.
    if (i < count - 1 && lms.StarsGotAmount(i) < 3) everyStar = false;
  }
  if (done < count)
    return "Levels done: " + std::to_string(done) + " of " + std::to_string(count) +
           ". Can you finish the rest?";
  if (everyStar) return "Every level is done and every star is won!";
  return "Every level is done. Can you win every star?";
}

bool shown(tv::Node* root, std::string_view path) {
  tv::Node* n = root ? root->find(path) : nullptr;
  return n && n->active_self();
}

std::string text_of(tv::Node* root, std::string_view path) {
  tv::Node* n = root ? root->find(path) : nullptr;
  auto* t = n ? n->get<tv::TextWidget>() : nullptr;
  return t ? t->text : std::string();
}

// One item of the reward chest on the completed screen, showing the accessory `name`.
void AddChestItem(LevelManager& lm, GameManager& gm, const std::string& name) {
  if (!lm.DropHolder) return;
  tv::Node& item = lm.engine().instantiate(lm.ChestItemTemplate ? lm.ChestItemTemplate : DefaultChestItem,
                                           lm.DropHolder, lm.DropHolder->position(), 0, name);
  if (tv::Node* icon = item.find("DropIcon"))
    if (auto* image = icon->get<tv::ImageWidget>()) image->sprite = gm.GetAccessorySprite(name);
}

// The chest's box beside the score, its click collecting what it holds.
void ShowChest(GameManager& gm, bool adLoaded) {
  tv::Node* completed = gm.CompletedCanvas;
  if (!completed) return;
  show(completed, level_canvas::Chest, true);
  if (tv::Node* block = completed->find(level_canvas::ResultsScoreBlock))
    if (auto* rect = block->get<tv::RectTransform>()) {
      rect->set_offset_min({0, 0});
      rect->set_offset_max({0, 0});
    }
  // The hub's screen is reused from level to level: the handler of the level before goes first.
  tv::Weak<tv::Node> hub(gm.node());
  auto collect = [hub, adLoaded] {
    if (tv::Node* h = hub.get())
      if (LevelUI* lui = h->get<LevelUI>()) lui->CollectAccessories(adLoaded);
  };
  for (std::string_view path : {level_canvas::ChestTouchDetect, level_canvas::CollectTouchDetect})
    if (tv::Node* touch = completed->find(path))
      if (auto* button = touch->get<tv::Button>()) {
        button->remove_all_click_handlers();
        button->on_click.connect(collect);
      }
  const bool withAdvert = !gm.AdsDisabled && adLoaded;
  show(completed, level_canvas::CollectAdIcon, withAdvert);
  show(completed, level_canvas::CollectCheckIcon, !withAdvert);
}

}  // namespace

std::optional<ResultsView> ResultsShown(const GameManager& gm) {
  tv::Node* completed = gm.CompletedCanvas;
  if (!completed || !completed->active_in_hierarchy()) return std::nullopt;
  tv::Node* block = completed->find(level_canvas::ResultsScoreBlock);
  ResultsView view;
  view.score = text_of(block, level_canvas::ScoreText);
  view.time = text_of(block, level_canvas::TimeText);
  view.best = shown(block, level_canvas::Best);
  if (tv::Node* drop = completed->find(level_canvas::ChestDrop);
      drop && shown(completed, level_canvas::Chest))
    for (size_t i = 0; i < drop->child_count(); ++i) view.chest.push_back(drop->child(i).name());
  view.collectWithAdvert = shown(completed, level_canvas::CollectAdIcon);
  view.continueWithAdvert = shown(completed, level_canvas::ContinueAdIcon);
  return view;
}

std::string LevelManager::FloatToTimeString(float time) {
  return tolvane::FloatToTimeString(time);
}

void LevelManager::GameOver() {
  ResultsDue.reset();
  if (Replaying) return;
  Level* level = current_level();
  if (!_gm || !level) {
    tv::warning("The level's results cannot be shown: the level is not in the catalogue");
    return;
  }
  GameManager& gm = *_gm;
  const int index = gm.CurrentLevel;
  const int count = static_cast<int>(_lms->AllLevels.size());
  level->Completed = true;
  const bool adLoaded = gm._ads && gm._ads->RewardedAdLoaded();

  if (FinalLevel) {
    // The end of the game: no stars, no chest, no bests.
    if (_lms) set_text(gm.EndingCanvas, "Panel/Subtitle", EndingSubtitle(*_lms));
    open_screen(gm.EndingCanvas);
  } else {
    tv::Node* completed = gm.CompletedCanvas;
    open_screen(completed);
    const Level* next = index + 1 < count ? &_lms->AllLevels[static_cast<size_t>(index + 1)] : nullptr;
    if (!gm.AdsDisabled && adLoaded && next && next->HasToBeUnlocked && !next->Unlocked) {
      show(completed, level_canvas::ContinuePlayIcon, false);
      show(completed, level_canvas::ContinueAdIcon, true);
    }
    if (gm.platform != "android" && gm.platform != "ios") show(completed, level_canvas::RateButton, false);

    tv::Node* block = completed ? completed->find(level_canvas::ResultsScoreBlock) : nullptr;
    LightStars(block, *level);

    const float runTime = static_cast<float>(engine().clock().game_time() - StartTime);
    set_text(block, level_canvas::ScoreText, std::to_string(Score));
    set_text(block, level_canvas::TimeText, FloatToTimeString(runTime));

    const NewBests bests = RecordBests(*level, runTime);
    if (bests.score || bests.time) show(block, level_canvas::Best, true);
    const bool newBest = bests.score || bests.time;
    Drop(adLoaded);
    // The stats server keeps each player's best: only an improvement is worth sending. The post is
    // the profile's routine, so it finishes even when the player leaves the level at once.
    if (newBest && gm._pm) gm._pm->start_routine(gm._pm->PostLevelInfo(index + 1));

    if (gm._lb) gm._lb->CreateLeaderboard();

    // The first levels and the last one are kept free of offers and adverts.
    if (index >= 5 && index != count - 1) {
      bool offered = false;
      if (newBest && gm._ppm) {
        PopupsManager& ppm = *gm._ppm;
        std::string kind = PopupsManager::ChooseOffer(ppm.OfferCandidates(), engine().random().range(0, 101));
        if (!kind.empty()) {
          ppm.start_routine(ppm.SpawnPopup(kind, "", "", 0));
          offered = true;
        }
      }
      if (!offered && !gm.AdsDisabled && engine().random().range(0, 101) >= 6) start_routine(ShowAd(0.3f));
    }
  }

  if (_lms) {
    _lms->SetUpLevel(false, nullptr, index, adLoaded);
    _lms->SaveLevels();
  }
}

LevelManager::NewBests LevelManager::RecordBests(Level& level, float runTime) const {
  NewBests bests;
  if (level.BestScore < Score) {
    tv::Preferences& prefs = engine().prefs();
    Set(prefs, keys::TotalScore, Get(prefs, keys::TotalScore) + (Score - level.BestScore));
    level.BestScore = Score;
    bests.score = true;
  }
  // Faster only at the shown hundredths: the player must see the time beat the best.
  if (IsNewBestTime(level.BestTime, runTime)) {
    level.BestTime = runTime;
    bests.time = true;
  }
  return bests;
}

void LevelManager::KeepResults(int levelIndex, float runTime) {
  if (Replaying || !_gm || !_lms || levelIndex < 0 || levelIndex >= static_cast<int>(_lms->AllLevels.size()))
    return;
  Level& level = _lms->AllLevels[static_cast<size_t>(levelIndex)];
  level.Completed = true;
  const bool adLoaded = _gm->_ads && _gm->_ads->RewardedAdLoaded();
  if (!FinalLevel) {
    RecordBests(level, runTime);
    if (!DropAccessories(level, adLoaded).empty() && _gm->_lui) _gm->_lui->Badge(true);
  }
  tv::infof("Level {} was left before its results: its completion is kept", levelIndex + 1);
  _lms->SetUpLevel(false, nullptr, levelIndex, adLoaded);
  _lms->SaveLevels();
}
// One star for each threshold the collected pickups reach; the hint when one is missed.
void LevelManager::LightStars(tv::Node* block, const Level& level) {
  set_text(block, level_canvas::Info, "PICK UP MORE COLLECTABLES");
  tv::Node* stars = block ? block->find_child(level_canvas::StarsHolder) : nullptr;
  const int thresholds[3] = {Star1Threshold, Star2Threshold, Star3Threshold};
  for (int k = 0; k < 3; ++k) {
    if (level.ConfirmedPickups < thresholds[k]) {
      show(block, level_canvas::Info, true);
    } else if (stars && static_cast<size_t>(k) < stars->child_count()) {
      start_routine(TurnOnStar(&stars->child(static_cast<size_t>(k)), 0.25f * static_cast<float>(k)));
    }
  }
}

void LevelManager::ShowResults(const ResultsView& view) {
  Level* level = current_level();
  if (!_gm || !level || FinalLevel) return;
  GameManager& gm = *_gm;
  gm.LevelState = level_state::Completed;
  // Over the level, as at the end of a ride.
  show(gm.DrawingCanvas, "", false);
  tv::Node* completed = gm.CompletedCanvas;
  open_screen(completed);
  show(completed, level_canvas::ContinuePlayIcon, !view.continueWithAdvert);
  show(completed, level_canvas::ContinueAdIcon, view.continueWithAdvert);
  if (gm.platform != "android" && gm.platform != "ios") show(completed, level_canvas::RateButton, false);
  tv::Node* block = completed ? completed->find(level_canvas::ResultsScoreBlock) : nullptr;
  LightStars(block, *level);
  set_text(block, level_canvas::ScoreText, view.score);
  set_text(block, level_canvas::TimeText, view.time);
  show(block, level_canvas::Best, view.best);
  for (const std::string& name : view.chest) AddChestItem(*this, gm, name);
  if (!view.chest.empty()) ShowChest(gm, view.collectWithAdvert);
  if (gm._lb) gm._lb->CreateLeaderboard();
}

tv::Routine LevelManager::TurnOnStar(tv::Node* star, float delay) {
  if (!_gm || _gm->LevelState != level_state::Completed || !star) co_return;
  tv::Weak<tv::Node> weak(*star);
  // Real time: the finish's slow motion must not hold the stars back.
  co_await tv::wait_real_seconds(delay);
  tv::Node* s = weak.get();
  if (!s) co_return;
  s->set_active(true);
  if (auto* animator = s->get<tv::Animator>()) {
    animator->set_bool("SpawnStar", true);
    // The flag is taken at the animator's next step: wait for the state it leads to, then its end.
    std::string before = animator->current_state_name();
    auto spawned = [weak, before] {
      tv::Node* n = weak.get();
      tv::Animator* a = n ? n->get<tv::Animator>() : nullptr;
      return !a || !n->active_in_hierarchy() ||
             (a->current_state_name() != before && a->normalized_time(0) >= 1);
    };
    co_await tv::wait_until(spawned);
  }
  if (_gm && _gm->_som) _gm->_som->PlaySfx("UISFX");
  co_await tv::next_frame();
}

std::vector<std::string> LevelManager::DropAccessories(Level& level, bool adLoaded) {
  std::vector<std::string> dropped;
  if (!_gm || !_gm->_sm) return dropped;
  GameManager& gm = *_gm;
  ShopManager& shop = *gm._sm;
  if (!shop.AccessoriesLoaded()) shop.LoadAccessories();
  for (const std::string& name : level.AccessoriesDrop) {
    int i = Accessories::GetIndexByName(name);
    if (i < 0 || i >= static_cast<int>(shop.AccessoriesUnlockedData.size())) {
      tv::warningf("The reward chest names an accessory \"{}\" that the catalogue does not have", name);
      continue;
    }
    const size_t at = static_cast<size_t>(i);
    if (shop.AccessoriesUnlockedData[at]) continue;
    shop.AccessoriesUnlockedData[at] = true;
    if (gm.AdsDisabled && !adLoaded && at < shop.AccessoriesCollectedData.size())
      shop.AccessoriesCollectedData[at] = true;
    shop.SaveAccessories();
    dropped.push_back(name);
  }
  return dropped;
}

void LevelManager::Drop(bool adLoaded) {
  Level* level = current_level();
  if (!_gm || !_gm->_sm || !level) return;
  GameManager& gm = *_gm;
  ShopManager& shop = *gm._sm;
  const std::vector<std::string> dropped = DropAccessories(*level, adLoaded);
  if (dropped.empty()) return;
  for (const std::string& name : dropped) {
    AddChestItem(*this, gm, name);
    if (shop.ShopOpened && shop.AccessoriesContent)
      if (tv::Node* entry = shop.AccessoriesContent->find_child(name)) {
        show(entry, "Locked", false);
        show(entry, "Uncollected", true);
      }
  }
  if (gm._lui) gm._lui->Badge(true);
  ShowChest(gm, adLoaded);
}

tv::Routine LevelManager::ShowAd(float delay) {
  co_await tv::wait_seconds(delay);
  if (_gm && _gm->_ads) _gm->_ads->ShowAd();
}

}  // namespace tolvane
