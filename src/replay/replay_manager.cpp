#include "replay/replay_manager.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "audio/sound_manager.h"
#include "drawing/drawing.h"
#include "game/level_canvas_names.h"
#include "game/level_state.h"
#include "game/preference_keys.h"
#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "hub/loading_screen_manager.h"
#include "levels/level_manager.h"
#include "levels/levels_manager.h"
#include "levels/time_text.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/line_renderer.h"
#include "platform/render/sprite_renderer.h"
#include "platform/storage.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/text_widget.h"
#include "rider/movement.h"
#include "screens/level_ui.h"
#include "screens/save_notice.h"

namespace tolvane {

std::optional<Replay> ReplayManager::StartWith;
bool ReplayManager::Benchmark = false;
bool ReplayManager::QuitAtEnd = false;
std::optional<ReplayOutcome> ReplayManager::LastOutcome;

namespace {

constexpr float kGhostAlpha = 0.35f;
// Drawn behind the live rider, whose parts share the sorting layers.
constexpr int kGhostOrder = -1000;
// Timing differences below this are rounding of the game clock, not a different run.
constexpr float kTimeTolerance = 0.01f;

namespace pal = ui::palette;
using ui::kCenter, ui::kTopLeft, ui::kTopRight;

void collect_parts(tv::Node& node, const std::string& path, std::vector<std::string>& out) {
  for (size_t i = 0; i < node.child_count(); ++i) {
    tv::Node& c = node.child(i);
    std::string p = path.empty() ? c.name() : path + "/" + c.name();
    if (c.get<tv::RigidBody>()) out.push_back(p);
    collect_parts(c, p, out);
  }
}

// The sprites of a body and of its children that move with it (not the ones on bodies of their own).
void copy_sprites(const tv::Node& from, tv::Node& to) {
  if (auto* s = from.get<tv::SpriteRenderer>()) {
    auto& r = to.add<tv::SpriteRenderer>();
    r.sprite = s->sprite;
    r.color = s->color;
    r.color.a *= kGhostAlpha;
    r.flip_x = s->flip_x;
    r.flip_y = s->flip_y;
    r.pivot = s->pivot;
    r.pixels_per_unit = s->pixels_per_unit;
    r.size = s->size;
    r.sorting_layer = s->sorting_layer;
    r.order_in_layer = s->order_in_layer + kGhostOrder;
    r.set_enabled(s->enabled());
  }
  for (size_t i = 0; i < from.child_count(); ++i) {
    const tv::Node& c = from.child(i);
    if (c.get<tv::RigidBody>() || !c.active_self()) continue;
    tv::Node& copy = to.add_child(c.name());
    copy.set_local_position(c.local_position());
    copy.set_local_rotation(c.local_rotation());
    copy.set_local_scale(c.local_scale());
    copy_sprites(c, copy);
  }
}

float lerp_angle(float a, float b, float t) {
  float d = std::remainder(b - a, 360.0f);
  return a + d * t;
}

}  // namespace

// --- Files ------------------------------------------------------------------------------------

std::filesystem::path ReplayManager::Folder() const {
  return engine().data().root() / kReplaysFolder;
}

bool ReplayManager::HasBestReplay(int number) const {
  if (best_handed_.count(number)) return true;  // it may still be on its way to the disk
  std::error_code ec;
  return std::filesystem::is_regular_file(Folder() / BestReplayName(number), ec);
}

std::optional<Replay> ReplayManager::BestReplay(int number) const {
  // A best run handed to the writer is read back once it is written.
  if (best_handed_.count(number)) engine().data().finish_writes();
  // On the disk: a best run whose write failed is not there to read (nor damaged).
  std::error_code ec;
  if (!std::filesystem::is_regular_file(Folder() / BestReplayName(number), ec)) return std::nullopt;
  // The names are the game's own: nothing read from a file ever picks a path.
  tv::DataFolder folder(Folder());
  const std::string name = BestReplayName(number);
  std::string error;
  std::optional<Replay> replay = LoadReplayFile(Folder() / name, error);
  if (!replay) {
    folder.move_aside_damaged(name, error);
    // The player is told as of a damaged save.
    SaveNotice* notice = _gm ? _gm->node().get<SaveNotice>() : nullptr;
    for (std::string& file : folder.take_set_aside())
      if (notice) notice->TellUnreadable(std::string(kReplaysFolder) + "/" + file);
    return std::nullopt;
  }
  int count = _gm ? _gm->LevelCount() : 0;
  if (std::string why = ReplayRefusal(*replay, count); !why.empty()) {
    tv::warningf("The best replay of level {} cannot be played: {}", number, why);
    return std::nullopt;
  }
  if (replay->level != number) {
    tv::warningf("The best replay of level {} is a replay of level {}; it is not used", number,
                 replay->level);
    return std::nullopt;
  }
  return replay;
}

void ReplayManager::save(Replay replay) {
  const int level = replay.level;
  const ReplayResult result = replay.result;
  const bool completed = result.completed;
  // The best run is the fastest to the chest; of two as fast, the one with more points. The best
  // this run handed over is the one to beat, whether or not it has reached the disk yet.
  bool better = false;
  if (completed) {
    std::optional<ReplayResult> best;
    if (auto it = best_handed_.find(level); it != best_handed_.end())
      best = it->second;
    else if (std::optional<Replay> kept = BestReplay(level))
      best = kept->result;
    better = !best || !best->completed || result.time < best->time ||
             (result.time == best->time && result.score > best->score);
  }
  // Written by the save writer, as every save is: off the frame, in order, completed at exit, and
  // a failure told on screen. The text is made there once for both files.
  struct Snapshot {
    Replay replay;
    std::optional<std::string> text;
  };
  auto snapshot = std::make_shared<Snapshot>(Snapshot{std::move(replay), std::nullopt});
  const std::filesystem::path folder = Folder();
  auto make = [snapshot, folder] {
    // The folder goes with a reset of the progress; it comes back with the next run kept.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!snapshot->text) snapshot->text = ReplayToJson(snapshot->replay);
    return *snapshot->text;
  };
  const std::shared_ptr<tv::FileWriter>& writer = engine().data().writer();
  auto write = [&](const std::string& name) {
    if (writer) {
      writer->write(folder / name, make);
      return true;
    }
    return tv::write_file_atomically(folder / name, make());
  };
  write(LastReplayName(level));
  if (better && write(BestReplayName(level))) {
    if (writer) best_handed_[level] = result;
    tv::infof("The best run of level {} was kept as a replay", level);
  }
}

bool ReplayManager::GhostEnabled() const {
  return Get(engine().prefs(), keys::GhostOff) == 0;
}
void ReplayManager::SetGhostEnabled(bool on) {
  Set(engine().prefs(), keys::GhostOff, on ? 0 : 1);
}

// --- Rider poses ------------------------------------------------------------------------------

std::vector<std::string> ReplayManager::RiderParts(tv::Node& holder) {
  std::vector<std::string> out;
  collect_parts(holder, "", out);
  return out;
}

std::vector<ReplayPose> ReplayManager::PosesOf(tv::Node& holder, const std::vector<std::string>& parts) {
  std::vector<ReplayPose> out;
  out.reserve(parts.size());
  for (const std::string& p : parts) {
    tv::Node* n = holder.find(p);
    out.push_back(n ? ReplayPose{n->position().x, n->position().y, n->rotation()} : ReplayPose{});
  }
  return out;
}

tv::Node* ReplayManager::holder() const {
  LevelManager* lm = level_.get();
  return lm && lm->Character ? lm->Character->parent() : nullptr;
}

bool ReplayManager::world_at_rest() const {
  auto* world = engine().module<tv::PhysicsWorld>();
  if (!world || !holder()) return false;
  return world->awake_body_count() == 0;
}

// Keeps each line of the drawing with the step it was made at: undone lines drop out, new ones
// come in at this step.
void ReplayManager::track_lines() {
  LevelManager* lm = level_.get();
  if (!lm) return;
  const std::vector<Line>& lines = lm->LevelLines;
  size_t same = 0;
  while (same < lines.size() && same < line_steps_.size() && line_steps_[same].first == lines[same]) ++same;
  line_steps_.resize(same);
  for (size_t i = same; i < lines.size(); ++i) line_steps_.emplace_back(lines[i], settle_steps_);
}

// --- Life -------------------------------------------------------------------------------------

void ReplayManager::on_create() {
  _gm = get<GameManager>();
  build_interface();
  start_routine(EndOfFrames());
}

void ReplayManager::on_start() {
  if (!_gm) _gm = GameManager::gm;
  // A dismount by the on-screen button comes after the rider's own frame update; it is kept apart
  // from one by key, which comes before it.
  if (_gm && _gm->GameplayCanvas)
    if (tv::Node* touch = _gm->GameplayCanvas->find(level_canvas::DismountTouchDetect))
      if (auto* button = touch->get<tv::Button>()) {
        tv::Weak<ReplayManager> me(this);
        dismount_connection_ = button->on_click.connect([me] {
          ReplayManager* rm = me.get();
          if (!rm || !rm->recording_ || rm->recording_->dismount || !rm->_gm || !rm->_gm->_m) return;
          if (!rm->_gm->_m->Dismounted) return;
          int frame = std::max(0, static_cast<int>(rm->recording_->frames.size()) - 1);
          rm->recording_->dismount = ReplayDismount{frame, true};
        });
      }
  if (StartWith) {
    Replay replay = std::move(*StartWith);
    StartWith.reset();
    Watch(std::move(replay));
  }
}

void ReplayManager::on_destroy() {
  if (watching_) engine().set_frame_time_source({});
  // Quitting mid-ride (the window closed, a stop signal) keeps the run as the last one. The
  // interface may be gone already.
  if (recording_) {
    results_replay_ = nullptr;
    finish_recording(false);
  }
  if (_gm && _gm->GameplayCanvas && dismount_connection_ >= 0)
    if (tv::Node* touch = _gm->GameplayCanvas->find(level_canvas::DismountTouchDetect))
      if (auto* button = touch->get<tv::Button>()) button->on_click.disconnect(dismount_connection_);
}

void ReplayManager::build_interface() {
  tv::Node& hub = node();
  canvas_ = &ui::Screen(hub, "ReplayCanvas", 15);
  tv::Weak<ReplayManager> me(this);
  ui::MakeButton(*canvas_, "Back", {kTopLeft, {100, -100}, {130, 130}},
                 {"RoundButton", pal::kPurple, "IconBack", "", "", 40}, [me] {
                   if (ReplayManager* rm = me.get()) rm->StopWatching();
                 });
  tv::Node& mark = ui::Panel(*canvas_, "Mark", {kTopLeft, {330, -100}, {280, 100}});
  ui::Label(mark, "Text", {{0.5f, 0.5f}, {0, 2}, {260, 90}}, "REPLAY", 56, pal::kRed);
  tv::Node& summary = ui::Label(*canvas_, "Summary", {kTopLeft, {520, -190}, {800, 60}}, "", 34, pal::kWhite);
  summary_ = summary.get<tv::TextWidget>();
  summary.set_active(false);
  canvas_->set_active(false);

  // Beside the results and the level's name, a way to watch the best run again.
  if (_gm && _gm->CompletedCanvas)
    if (tv::Node* left = _gm->CompletedCanvas->find(level_canvas::LeftSide))
      results_replay_ = &ui::MakeButton(*left, "Replay", {kTopLeft, {70, -100}, {100, 100}},
                                        {"RoundButton", pal::kPurple, "IconPlay", "", "REPLAY", 28}, [me] {
                                          if (ReplayManager* rm = me.get(); rm && rm->_gm)
                                            rm->WatchBest(rm->_gm->CurrentLevel);
                                        });

  tv::Node& note = ui::Screen(hub, "GhostNoteCanvas", 11);
  ghost_note_ = &ui::Label(note, "GhostNote", {{0.5f, 0}, {0, 40}, {900, 50}}, "", 30, pal::kInk);
  ghost_note_text_ = ghost_note_->get<tv::TextWidget>();
  ghost_note_->set_active(false);
}

// --- Per step and per frame -------------------------------------------------------------------

void ReplayManager::check_set_up() {
  LevelManager* lm = level_.get();
  if (level_set_up_ || !lm || !lm->Character || !_gm) return;
  level_set_up_ = true;
  line_steps_.clear();
  for (const Line& l : lm->LevelLines) line_steps_.emplace_back(l, -1);
  rest_step_ = -1;
  if (phase_ == Phase::Loading && watching_) {
    set_up_watching();
  } else if (!watching_) {
    if (GhostEnabled()) ghost_replay_ = BestReplay(_gm->CurrentLevel + 1);
    build_ghost();
  }
}

void ReplayManager::on_new_level(LevelManager* lm) {
  if (recording_) finish_recording(false);
  if (watching_ && phase_ != Phase::Loading) end_watching();
  if (!watching_) watched_here_ = false;
  level_ = tv::Weak<LevelManager>(lm);
  level_set_up_ = false;
  settle_steps_ = 0;
  prespawn_steps_ = 0;
  play_by_key_ = false;
  ghost_replay_.reset();
  ghost_parts_.clear();
  ghost_step_ = 0;
  note_wanted_ = false;
  if (!lm || phase_ != Phase::Loading || !watching_) return;
  // Only the replay's own level: another one still loading when watching began is left alone.
  tv::Scene* scene = lm->node().scene();
  if (!scene || scene->build_index() != watching_->level - 1 + _gm->OtherScenes) {
    level_set_up_ = true;  // not this one's to set up
    return;
  }
  // The replay's lines stand in for the player's drawing while the level sets itself up, then the
  // player's go back at once: the replay never becomes the saved drawing.
  lm->Replaying = true;
  if (_gm && _gm->_lms) {
    int i = watching_->level - 1;
    auto& levels = _gm->_lms->AllLevels;
    if (i >= 0 && i < static_cast<int>(levels.size())) {
      players_lines_ = levels[static_cast<size_t>(i)].LevelLines;
      std::vector<Line> lines;
      for (const ReplayLine& l : watching_->lines)
        if (l.step < 0) lines.push_back(Line{l.points, l.distance});
      levels[static_cast<size_t>(i)].LevelLines = std::move(lines);
      swapped_lines_ = true;
    }
  }
}

void ReplayManager::on_fixed_update() {
  LevelManager* lm = _gm ? _gm->_lm.get() : nullptr;
  if (lm != level_.get() || (level_set_up_ && !level_.get())) on_new_level(lm);
  check_set_up();
  if (!level_set_up_) {
    if (level_.get()) ++prespawn_steps_;
    return;
  }
  Movement* m = _gm->_m.get();
  if (phase_ == Phase::Settling) {
    // Lines are made at the steps they were drawn at; once everything is at rest, at once.
    const auto& lines = watching_->lines;
    const bool rest = watching_->rest_step >= 0 && settle_steps_ >= watching_->rest_step;
    size_t until = next_line_;
    while (until < lines.size() && (rest || lines[until].step <= settle_steps_)) ++until;
    if (until > next_line_)
      draw_lines({lines.begin() + static_cast<long>(next_line_), lines.begin() + static_cast<long>(until)});
    next_line_ = until;
    ++settle_steps_;
  } else if (phase_ == Phase::Riding || phase_ == Phase::Ended) {
    if (phase_ == Phase::Riding) {
      const auto& tilts = watching_->tilts;
      while (tilt_index_ < tilts.size() && tilts[tilt_index_].step <= step_) {
        (tilts[tilt_index_].left ? left_ : right_) = tilts[tilt_index_].held;
        ++tilt_index_;
      }
    } else {
      left_ = right_ = false;
    }
    // Every step, so that keys pressed while watching change nothing.
    if (m) {
      m->TiltingLeft = left_;
      m->TiltingRight = right_;
    }
    ++step_;
  } else if (!watching_) {
    if (!recording_) {
      track_lines();
      if (rest_step_ < 0 && world_at_rest()) rest_step_ = settle_steps_;
      ++settle_steps_;
      return;
    }
    Replay& r = *recording_;
    if (m) {
      if (m->TiltingLeft != left_) r.tilts.push_back({step_, true, left_ = m->TiltingLeft});
      if (m->TiltingRight != right_) r.tilts.push_back({step_, false, right_ = m->TiltingRight});
    }
    if (step_ % r.pose_every == 0)
      if (tv::Node* h = holder()) r.poses.push_back(PosesOf(*h, r.parts));
    ++step_;
    ghost_step_ = step_;
  }
}

void ReplayManager::on_update() {
  LevelManager* lm = _gm ? _gm->_lm.get() : nullptr;
  if (lm != level_.get() || (level_set_up_ && !level_.get())) on_new_level(lm);
  if (!_gm) return;
  tv::Input& input = engine().input();
  check_set_up();

  if (watching_) {
    // The scene whose load was under way when watching began is shown first; the replay's level
    // follows it.
    if (phase_ == Phase::Loading) {
      tv::Scene* shown = engine().scenes().active_scene();
      const int target = watching_->level - 1 + _gm->OtherScenes;
      if (shown && shown != detour_ && shown->build_index() != target && shown->build_index() != 0 &&
          shown->build_index() != LoadingScreenManager::loadingSceneIndex) {
        detour_ = shown;
        LoadingScreenManager::LoadScene(engine(), target);
      }
    }
    if (input.button_went_down("Back")) {
      StopWatching();
      return;
    }
    if (phase_ == Phase::Settling) {
      _gm->LevelState = level_state::Replay;
      const bool lines_made = next_line_ >= watching_->lines.size();
      const bool rest = watching_->rest_step >= 0 && settle_steps_ > watching_->rest_step;
      if (!play_pending_ && lines_made && (settle_steps_ >= watching_->settle_steps || rest)) {
        play_pending_ = true;
        if (!watching_->play_by_button && _gm->_lui) _gm->_lui->Play();
      }
    }
    return;
  }

  if (level_set_up_ && !recording_ && !watched_here_ && _gm->LevelState == level_state::Playing)
    play_by_key_ = true;
  // Leaving the level (Retry, a fall, a scene load) ends the run where it stood.
  if (recording_ && _gm->LevelState != level_state::Playing && _gm->LevelState != level_state::Completed)
    finish_recording(false);
  if (recording_) {
    Replay& r = *recording_;
    if (engine().clock().delta() > 0) r.frames.push_back(engine().clock().unscaled_delta());
    Movement* m = _gm->_m.get();
    auto active = [](tv::Node* n) { return n && n->active_in_hierarchy(); };
    // The same test the rider makes in its own update, which comes after this one.
    if (m && !r.dismount && !m->Dismounted && !m->Tutorial3Block && input.button_went_down("Dismount") &&
        active(m->DismountTouchDetect) &&
        (_gm->LevelState == level_state::Playing || _gm->LevelState == level_state::Completed))
      r.dismount = ReplayDismount{std::max(0, static_cast<int>(r.frames.size()) - 1), false};
  }

  // The level list: a REPLAY button on every completed level that has a best run kept.
  const bool list_open = _gm->LevelMenuCanvas && _gm->LevelMenuCanvas->active_in_hierarchy();
  if (list_open && !list_was_open_) refresh_level_list();
  list_was_open_ = list_open;

  // The note shows while drawing and riding, not over the results.
  if (ghost_note_)
    ghost_note_->set_active(
        note_wanted_ && (_gm->LevelState == level_state::Drawing || _gm->LevelState == level_state::Playing));
  if (input.key_pressed("G") && note_wanted_ && _gm->LevelState != level_state::Completed) {
    SetGhostEnabled(!GhostEnabled());
    if (GhostEnabled() && !ghost_replay_) ghost_replay_ = BestReplay(_gm->CurrentLevel + 1);
    build_ghost();
  }
}

void ReplayManager::on_late_update() {
  if (watching_ && _gm) {
    if (phase_ == Phase::Settling && play_pending_ && watching_->play_by_button &&
        _gm->LevelState == level_state::Replay && _gm->_lui)
      _gm->_lui->Play();
    if (phase_ == Phase::Riding && watching_->dismount && watching_->dismount->by_button &&
        current_frame_ == watching_->dismount->frame && _gm->_m)
      _gm->_m->Dismount();
    return;
  }
  place_ghost();
}

tv::Routine ReplayManager::EndOfFrames() {
  for (;;) {
    co_await tv::end_of_frame();
    if (!_gm) continue;
    tv::Clock& clock = engine().clock();
    if (watching_) {
      if (phase_ != Phase::Loading && phase_ != Phase::None) ++bench_frames_;
      if (phase_ == Phase::Settling && play_pending_ && _gm->LevelState == level_state::Playing) {
        // The clock as it stood when the run began.
        clock.set_accumulator(watching_->accumulator);
        if (_gm->_lm) _gm->_lm->StartTime += static_cast<float>(watching_->game_time - clock.game_time());
        clock.set_times(watching_->game_time, watching_->real_time);
        clock.set_time_scale(watching_->time_scale);
        phase_ = Phase::Riding;
        frame_index_ = 0;
        current_frame_ = -1;
        step_ = 0;
        tilt_index_ = 0;
        left_ = right_ = false;
        show_controls(true);
      }
      // A dismount by key goes through the input as the player's did, so the rider takes it at the
      // same moment of its own update.
      if (phase_ == Phase::Riding && watching_->dismount && !watching_->dismount->by_button) {
        tv::Input& input = engine().input();
        if (static_cast<size_t>(watching_->dismount->frame) == frame_index_)
          input.button_down("Dismount", "replay");
        if (current_frame_ == watching_->dismount->frame) input.button_up("Dismount", "replay");
      }
      if (phase_ == Phase::Riding && frame_index_ >= watching_->frames.size() &&
          (watching_->frames.empty() || current_frame_ + 1 == static_cast<int>(watching_->frames.size())))
        end_watching();
      continue;
    }
    LevelManager* lm = level_.get();
    if (!recording_ && !watched_here_ && level_set_up_ && lm && _gm->LevelState == level_state::Playing)
      begin_recording();
    // Where a run left unfinished ends: the last frame the level was there.
    if (recording_ && lm) {
      last_score_ = lm->Score;
      last_time_ = static_cast<float>(clock.game_time() - lm->StartTime);
      if (tv::Node* h = holder()) last_poses_ = PosesOf(*h, recording_->parts);
    }
    if (recording_ && _gm->LevelState == level_state::Completed &&
        ((_gm->CompletedCanvas && _gm->CompletedCanvas->active_in_hierarchy()) ||
         (_gm->EndingCanvas && _gm->EndingCanvas->active_in_hierarchy())))
      finish_recording(true);
  }
}

// --- Recording --------------------------------------------------------------------------------

void ReplayManager::begin_recording() {
  LevelManager* lm = level_.get();
  tv::Node* h = holder();
  if (!lm || !h || !_gm) return;
  Replay r;
  r.game_version = GameVersion();
  r.level = _gm->CurrentLevel + 1;
  r.level_hash = LevelFileHash(r.level);
  if (r.level_hash.empty()) return;  // a level without a file of its own cannot be replayed
  track_lines();
  for (const auto& [l, step] : line_steps_)
    if (l.LinePositions && l.LinePositions->size() >= 2)
      r.lines.push_back({*l.LinePositions, l.Distance, step});
  r.pickups_gone = lm->PickupsGone;
  r.prespawn_steps = prespawn_steps_;
  r.settle_steps = settle_steps_;
  r.rest_step = rest_step_;
  r.play_by_button = !play_by_key_;
  r.accumulator = engine().clock().accumulator();
  r.time_scale = engine().clock().time_scale();
  r.game_time = engine().clock().game_time();
  r.real_time = engine().clock().real_time();
  r.parts = RiderParts(*h);
  recording_ = std::move(r);
  step_ = 0;
  ghost_step_ = 0;
  left_ = right_ = false;
  last_score_ = lm->Score;
  last_time_ = 0;
}

void ReplayManager::finish_recording(bool completed) {
  Replay r = std::move(*recording_);
  recording_.reset();
  LevelManager* lm = level_.get();
  if (completed && lm) {
    r.result = {lm->Score, static_cast<float>(engine().clock().game_time() - lm->StartTime), true};
  } else {
    r.result = {last_score_, last_time_, false};
  }
  tv::Node* h = holder();
  if (completed && h)
    r.final_poses = PosesOf(*h, r.parts);
  else
    r.final_poses = last_poses_;
  r.final_poses.resize(r.parts.size());
  const int level = r.level;
  save(std::move(r));
  if (results_replay_) results_replay_->set_active(HasBestReplay(level));
}

// --- Watching ---------------------------------------------------------------------------------

void ReplayManager::Watch(Replay replay) {
  if (!_gm) return;
  if (std::string why = ReplayRefusal(replay, _gm->LevelCount()); !why.empty()) {
    tv::warningf("This replay cannot be played: {}", why);
    return;
  }
  if (recording_) finish_recording(false);
  const int level = replay.level;
  watching_ = std::move(replay);
  watched_here_ = true;
  phase_ = Phase::Loading;
  play_pending_ = false;
  prespawn_fed_ = false;
  bench_frames_ = 0;
  LastOutcome.reset();
  players_air_time_ = Get(engine().prefs(), keys::TotalAirTime);
  // The viewer's keys steer nothing while the replay rides.
  if (!saved_bindings_) {
    saved_bindings_ = engine().input().bindings();
    tv::Bindings bindings = *saved_bindings_;
    for (const char* name : {"Dismount", "TiltLeft", "TiltRight"}) bindings[name] = {};
    engine().input().set_bindings(std::move(bindings));
  }
  tv::Weak<ReplayManager> me(this);
  engine().set_frame_time_source([me] {
    ReplayManager* rm = me.get();
    return rm ? rm->next_frame_seconds() : -1.0;
  });
  if (!saved_fps_) saved_fps_ = engine().config().target_fps;
  if (Benchmark) engine().set_target_fps(0);
  engine().clock().set_time_scale(1);
  _gm->CurrentLevel = level - 1;
  // While a scene is still being loaded (the start-up's first), the level is loaded after it.
  tv::Scene* shown = engine().scenes().active_scene();
  return_to_list_ = shown && _gm->LevelState == level_state::Levels ? shown->build_index() : -1;
  return_to_results_.reset();
  if (_gm->LevelState == level_state::Completed) return_to_results_ = ResultsShown(*_gm);
  detour_ = nullptr;
  if (shown && shown->build_index() != 0 && shown->build_index() != LoadingScreenManager::loadingSceneIndex) {
    detour_ = shown;
    LoadingScreenManager::LoadScene(engine(), level - 1 + _gm->OtherScenes);
  }
}

bool ReplayManager::WatchBest(int levelIndex) {
  std::optional<Replay> best = BestReplay(levelIndex + 1);
  if (!best) return false;
  if (_gm && _gm->_som) _gm->_som->PlayUISfx();
  Watch(std::move(*best));
  return true;
}

double ReplayManager::next_frame_seconds() {
  current_frame_ = -1;
  tv::Clock& clock = engine().clock();
  if (phase_ == Phase::Loading && _gm && _gm->_lm && !_gm->_lm->Character && !prespawn_fed_) {
    tv::Scene* scene = _gm->_lm->node().scene();
    if (scene && scene->build_index() == watching_->level - 1 + _gm->OtherScenes && clock.time_scale() > 0) {
      // The level's first frame, which sets it up, lasts as many steps as the recorded one did.
      prespawn_fed_ = true;
      clock.set_accumulator(0);
      return (watching_->prespawn_steps + 0.5) * clock.fixed_delta() / clock.time_scale();
    }
  }
  if (phase_ == Phase::Settling || (phase_ == Phase::Loading && prespawn_fed_))
    return clock.time_scale() > 0 ? clock.fixed_delta() / clock.time_scale() : -1.0;
  if (phase_ != Phase::Riding) return -1.0;
  // Paused: the recorded frames wait.
  if (clock.time_scale() <= 0) return -1.0;
  if (frame_index_ >= watching_->frames.size()) return -1.0;
  current_frame_ = static_cast<int>(frame_index_);
  return watching_->frames[frame_index_++];
}

const Replay* ReplayManager::LoadingToWatch(int build_index) const {
  if (!watching_ || phase_ != Phase::Loading || !_gm) return nullptr;
  return build_index == watching_->level - 1 + _gm->OtherScenes ? &*watching_ : nullptr;
}

void ReplayManager::set_up_watching() {
  if (swapped_lines_ && _gm->_lms) {
    int i = watching_->level - 1;
    auto& levels = _gm->_lms->AllLevels;
    if (i >= 0 && i < static_cast<int>(levels.size()))
      levels[static_cast<size_t>(i)].LevelLines = players_lines_;
    swapped_lines_ = false;
  }
  // Saves made while watching keep the player's own drawing.
  if (_gm->_lms) _gm->_lms->CurrentDrawingLines = nullptr;
  phase_ = Phase::Settling;
  settle_steps_ = 0;
  next_line_ = 0;
  while (next_line_ < watching_->lines.size() && watching_->lines[next_line_].step < 0) ++next_line_;
  _gm->LevelState = level_state::Replay;
  if (_gm->DrawingCanvas) _gm->DrawingCanvas->set_active(false);
  if (canvas_) canvas_->set_active(true);
  if (summary_) summary_->node().set_active(false);
  bench_start_ = std::chrono::steady_clock::now();
  bench_frames_ = 0;
}

// The lines drawn after the rider arrived, made as a finished stroke makes them.
void ReplayManager::draw_lines(const std::vector<ReplayLine>& lines) {
  LevelManager* lm = level_.get();
  if (!lm || !lm->Drawing) return;
  Drawing& d = *lm->Drawing;
  for (const ReplayLine& l : lines) {
    if (!d.line || !d.CurrentLine) return;
    d.pointsList.clear();
    d.line->set_position_count(0);
    for (tv::Vec2 p : l.points) {
      d.pointsList.push_back(p);
      d.line->add_position(p);
    }
    d.TotalDistance += l.distance;
    d.CurrentLine->set_name(d.CurrentLine->name() + std::to_string(d.TotalDistance - d.LastDistance));
    d.LastDistance = d.TotalDistance;
    d.activeList.push_back(d.CurrentLine);
    d.AddCollider();
    d.RefreshLine();
  }
}

void ReplayManager::show_controls(bool riding) {
  if (!_gm || !_gm->GameplayCanvas) return;
  // Nothing the viewer presses steers the replay's rider. The dismount button stays (greyed): the
  // rider's own update asks for it before it takes a recorded dismount.
  for (NodeName name : {level_canvas::Retry, level_canvas::RotateLeft, level_canvas::RotateRight})
    if (tv::Node* n = _gm->GameplayCanvas->find_child(name)) n->set_active(!riding);
  if (tv::Node* n = _gm->GameplayCanvas->find(level_canvas::DismountTouchDetect))
    if (auto* b = n->get<tv::Button>()) b->interactable = !riding;
}

void ReplayManager::end_watching() {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - bench_start_).count();
  engine().set_frame_time_source({});
  if (saved_fps_) engine().set_target_fps(*saved_fps_);
  saved_fps_.reset();
  if (saved_bindings_) engine().input().set_bindings(std::move(*saved_bindings_));
  saved_bindings_.reset();
  Set(engine().prefs(), keys::TotalAirTime, players_air_time_);
  if (phase_ != Phase::Riding || !_gm) {
    phase_ = Phase::None;
    watching_.reset();
    if (canvas_) canvas_->set_active(false);
    return;
  }
  phase_ = Phase::Ended;
  ReplayOutcome out;
  LevelManager* lm = level_.get();
  if (lm) {
    out.result = {lm->Score, static_cast<float>(engine().clock().game_time() - lm->StartTime),
                  _gm->LevelState == level_state::Completed};
    if (tv::Node* h = holder()) out.final_poses = PosesOf(*h, watching_->parts);
  }
  const ReplayResult& want = watching_->result;
  out.matches = out.result.score == want.score && out.result.completed == want.completed &&
                std::fabs(out.result.time - want.time) < kTimeTolerance &&
                out.final_poses == watching_->final_poses;
  out.frames = bench_frames_;
  out.seconds = seconds;
  if (!out.matches)
    tv::warningf(
        "The replay of level {} ended apart from its recording (score {} for {}, time {:.2f} for {:.2f})",
        watching_->level, out.result.score, want.score, out.result.time, want.time);
  if (summary_) {
    summary_->text = fmt::format("SCORE {}   TIME {}", out.result.score, FloatToTimeString(out.result.time));
    summary_->node().set_active(true);
  }
  LastOutcome = out;
  // The last frame of the run stays on screen with its summary until Back.
  engine().clock().set_time_scale(0);
  if (Benchmark)
    std::printf("benchmark: %ld frames, %.3f seconds, %.1f frames per second\n", out.frames, out.seconds,
                out.seconds > 0 ? static_cast<double>(out.frames) / out.seconds : 0.0);
  if (QuitAtEnd && (Benchmark || engine().display().headless())) engine().quit(out.matches ? 0 : 1);
}

void ReplayManager::StopWatching() {
  if (!watching_) return;
  const int level = watching_->level;
  // The replay's own level stands set up, with the run (or as much as was watched) on it.
  const bool level_shown = phase_ != Phase::Loading && level_.get();
  if (phase_ != Phase::Ended) {
    phase_ = Phase::Loading;  // no outcome for a replay cut short
    end_watching();
  }
  phase_ = Phase::None;
  watching_.reset();
  if (canvas_) canvas_->set_active(false);
  if (QuitAtEnd) {
    engine().quit(0);
    return;
  }
  // The back key that ended the replay may also have paused its ride: the pause goes with it.
  if (_gm && _gm->Paused && _gm->_lui) _gm->_lui->Resume();
  if (_gm && return_to_results_) {
    ResultsView view = std::move(*return_to_results_);
    return_to_results_.reset();
    _gm->CurrentLevel = level - 1;
    if (level_shown) {
      // The results come back over the replay's last frame, which stays still behind them.
      show_controls(false);
      engine().clock().set_time_scale(0);
      level_.get()->ShowResults(view);
      return;
    }
    engine().clock().set_time_scale(1);
    const int scene = level - 1 + _gm->OtherScenes;
    if (_gm->_lui) _gm->_lui->LoadSceneNum(scene);
    start_routine(ShowResultsWhenShown(scene, std::move(view)));
    return;
  }
  if (_gm && _gm->_lui) {
    // The drawing screen was put away while the replay rode: it opens again as at any level start.
    if (_gm->DrawingCanvas)
      if (auto* a = _gm->DrawingCanvas->get<tv::Animator>()) {
        a->set_bool("OpenGameplay", false);
        a->set_trigger("ChangingScene");
      }
    engine().clock().set_time_scale(1);
    _gm->CurrentLevel = level - 1;
    if (return_to_list_ >= 0) {
      // Back where the replay was chosen: that scene with the level list open again.
      const int scene = std::exchange(return_to_list_, -1);
      _gm->_lui->LoadSceneNum(scene);
      start_routine(OpenLevelListWhenShown(scene));
      return;
    }
    _gm->_lui->LoadSceneNum(level - 1 + _gm->OtherScenes);
  }
}

tv::Routine ReplayManager::OpenLevelListWhenShown(int scene) {
  GameManager* gm = _gm;
  tv::Engine& e = engine();
  co_await tv::wait_until([gm, &e, scene] {
    const tv::Scene* shown = e.scenes().active_scene();
    return GameManager::gm != gm ||
           (shown && shown->build_index() == scene && !gm->SceneChangePending &&
            gm->LevelState != level_state::Loading && gm->LevelState != level_state::Loaded);
  });
  // The scene's own start (the level's set-up puts its screens back) comes first.
  for (int i = 0; i < 3; ++i) co_await tv::next_frame();
  if (GameManager::gm != gm || !gm->_lui || gm->SceneChangePending) co_return;
  gm->_lui->OpenLevelsMenu();
}

tv::Routine ReplayManager::ShowResultsWhenShown(int scene, ResultsView view) {
  GameManager* gm = _gm;
  tv::Engine& e = engine();
  co_await tv::wait_until([gm, &e, scene] {
    const tv::Scene* shown = e.scenes().active_scene();
    return GameManager::gm != gm ||
           (shown && shown->build_index() == scene && !gm->SceneChangePending && gm->_lm.get() &&
            gm->_lm.get()->Character && gm->LevelState == level_state::Drawing);
  });
  for (int i = 0; i < 3; ++i) co_await tv::next_frame();
  if (GameManager::gm != gm || gm->SceneChangePending || !gm->_lm.get()) co_return;
  gm->_lm.get()->ShowResults(view);
}

void ReplayManager::refresh_level_list() {
  LevelsManager* lms = _gm ? _gm->_lms : nullptr;
  if (!lms) return;
  tv::Weak<ReplayManager> me(this);
  for (int i = 0; i < static_cast<int>(lms->AllLevels.size()); ++i) {
    tv::Node* entry = lms->FindLevelTransformByIndex(i);
    if (!entry) continue;
    const bool can = lms->AllLevels[static_cast<size_t>(i)].Completed && HasBestReplay(i + 1);
    tv::Node* button = entry->find_child("Replay");
    if (!button && can)
      button = &ui::MakeButton(*entry, "Replay", {{1, 1}, {-30, -30}, {64, 64}},
                               {"RoundButton", pal::kPurple, "IconPlay", "", "", 28}, [me, i] {
                                 if (ReplayManager* rm = me.get()) rm->WatchBest(i);
                               });
    if (button) button->set_active(can);
  }
}

// --- The ghost --------------------------------------------------------------------------------

void ReplayManager::build_ghost() {
  for (auto& w : ghost_parts_)
    if (tv::Node* n = w.get()) engine().destroy(*n);
  ghost_parts_.clear();
  tv::Node* h = holder();
  const bool on = GhostEnabled();
  // Off, the note says how to bring the ghost back as long as there is a best run to show.
  note_wanted_ = ghost_replay_.has_value() || (!on && HasBestReplay(_gm ? _gm->CurrentLevel + 1 : 0));
  if (ghost_note_text_)
    ghost_note_text_->text = on ? "Ghost of your best run: G hides it" : "Ghost hidden: G shows it";
  if (!on || !ghost_replay_ || !h || ghost_replay_->poses.empty()) return;
  tv::Scene* scene = level_.get() ? level_.get()->node().scene() : nullptr;
  if (!scene) return;
  for (const std::string& path : ghost_replay_->parts) {
    tv::Node* live = h->find(path);
    tv::Node& part = scene->root().add_child("Ghost " + path);
    if (live) {
      part.set_local_scale(live->lossy_scale());
      copy_sprites(*live, part);
    }
    part.set_active(false);
    ghost_parts_.push_back(tv::Weak<tv::Node>(part));
  }
}

void ReplayManager::place_ghost() {
  if (ghost_parts_.empty() || !ghost_replay_ || !_gm) return;
  const bool riding = recording_.has_value() &&
                      (_gm->LevelState == level_state::Playing || _gm->LevelState == level_state::Completed);
  const Replay& g = *ghost_replay_;
  // Where the live rider is drawn: between its last two steps.
  float t = static_cast<float>(ghost_step_) - 1.0f + engine().clock().fixed_alpha();
  float k = std::max(0.0f, t) / static_cast<float>(g.pose_every);
  size_t i = static_cast<size_t>(k);
  float f = k - static_cast<float>(i);
  const bool past_end = i + 1 >= g.poses.size();
  for (size_t p = 0; p < ghost_parts_.size(); ++p) {
    tv::Node* n = ghost_parts_[p].get();
    if (!n) continue;
    n->set_active(riding);
    if (!riding) continue;
    ReplayPose a = past_end ? g.final_poses[p] : g.poses[i][p];
    ReplayPose b = past_end ? g.final_poses[p] : g.poses[i + 1][p];
    n->set_position({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
    n->set_rotation(lerp_angle(a.rotation, b.rotation, f));
  }
}

}  // namespace tolvane
