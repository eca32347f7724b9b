#pragma once
// Replays on the hub: records every run from Play to its end and keeps the last and the best one
// of each level in the data folder's "replays" folder; plays a replay again from the level's own
// scene (from the results screen, the level list or the command line), as a timed benchmark too;
// and draws the best run's rider as a see-through ghost beside the live one.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/save_files.h"
#include "levels/results_view.h"
#include "platform/component.h"
#include "platform/input.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "replay/replay_file.h"

namespace tv {
class Node;
class Scene;
class TextWidget;
}  // namespace tv

namespace tolvane {

class GameManager;
class LevelManager;

// How a played replay ended compared with the run it recorded.
struct ReplayOutcome {
  ReplayResult result;
  std::vector<ReplayPose> final_poses;
  bool matches = false;
  long frames = 0;     // frames drawn from the level's set-up to the end
  double seconds = 0;  // real seconds they took
};

class ReplayManager : public tv::Component {
 public:
  // Set before the game starts (the command line): played as soon as the hub is up. With
  // `QuitAtEnd` the program ends when the replay does; with `Benchmark` frames are not paced and
  // the frame rate is printed at the end.
  static std::optional<Replay> StartWith;
  static bool Benchmark;
  static bool QuitAtEnd;
  // The outcome of the last replay played to its end (the replay tool reads it).
  static std::optional<ReplayOutcome> LastOutcome;

  GameManager* _gm = nullptr;

  void on_create() override;
  void on_start() override;
  void on_destroy() override;
  void on_fixed_update() override;
  void on_update() override;
  void on_late_update() override;

  bool Watching() const { return watching_.has_value(); }
  // The replay about to be watched in the scene at `build_index`, while that scene sets itself up;
  // null otherwise.
  const Replay* LoadingToWatch(int build_index) const;
  // Loads the replay's level and plays the replay in it.
  void Watch(Replay replay);
  // Plays the best run of level `index` (0 is the first); false when there is none to play.
  bool WatchBest(int levelIndex);
  // Ends watching (Back) and returns to the level, or ends the program when it began with a replay.
  void StopWatching();

  // The replays folder and the best replay of level `number` (1 is the first), checked: a damaged
  // file is set aside as ".damaged", one of another game or level version is refused, both with a
  // warning.
  std::filesystem::path Folder() const;
  bool HasBestReplay(int number) const;
  std::optional<Replay> BestReplay(int number) const;
  // The ghost preference: on unless the player switched it off.
  bool GhostEnabled() const;
  void SetGhostEnabled(bool on);

  // The physics bodies of a rider under its holder, as paths ("Player/pHead", "Scooter").
  static std::vector<std::string> RiderParts(tv::Node& holder);
  static std::vector<ReplayPose> PosesOf(tv::Node& holder, const std::vector<std::string>& parts);

 private:
  enum class Phase { None, Loading, Settling, Riding, Ended };

  // Recording.
  void begin_recording();
  void finish_recording(bool completed);
  void save(Replay replay);
  // The result of the best run of each level handed to the save writer in this run.
  std::map<int, ReplayResult> best_handed_;
  // Playback.
  double next_frame_seconds();
  void set_up_watching();
  void end_watching();
  void show_controls(bool riding);
  void draw_lines(const std::vector<ReplayLine>& lines);
  // The ghost.
  void build_ghost();
  void place_ghost();
  tv::Routine EndOfFrames();
  void on_new_level(LevelManager* lm);
  void build_interface();
  void refresh_level_list();
  bool world_at_rest() const;
  void track_lines();
  tv::Node* holder() const;

  tv::Weak<LevelManager> level_;
  bool level_set_up_ = false;
  int settle_steps_ = 0;
  int prespawn_steps_ = 0;
  bool prespawn_fed_ = false;
  void check_set_up();
  // The lines of the level as they stand, with the step each was made at.
  std::vector<std::pair<Line, int>> line_steps_;
  int rest_step_ = -1;
  size_t next_line_ = 0;
  bool play_by_key_ = false;

  std::optional<Replay> recording_;
  int step_ = 0;
  bool left_ = false, right_ = false;
  int last_score_ = 0;
  float last_time_ = 0;
  std::vector<ReplayPose> last_poses_;

  std::optional<Replay> watching_;
  // Set from the start of watching until another level is set up: the level the replay rode on
  // records nothing, so that the player's own last and best runs stay as they were.
  bool watched_here_ = false;
  Phase phase_ = Phase::None;
  std::vector<Line> players_lines_;
  float players_air_time_ = 0;
  std::optional<tv::Bindings> saved_bindings_;
  bool swapped_lines_ = false;
  size_t frame_index_ = 0;
  int current_frame_ = -1;
  size_t tilt_index_ = 0;
  bool play_pending_ = false;
  long bench_frames_ = 0;
  std::chrono::steady_clock::time_point bench_start_;

  std::optional<Replay> ghost_replay_;
  std::vector<tv::Weak<tv::Node>> ghost_parts_;
  int ghost_step_ = 0;

  tv::Node* canvas_ = nullptr;
  tv::TextWidget* summary_ = nullptr;
  tv::Node* ghost_note_ = nullptr;
  tv::TextWidget* ghost_note_text_ = nullptr;
  bool note_wanted_ = false;
  int dismount_connection_ = -1;
  bool list_was_open_ = false;
  tv::Node* results_replay_ = nullptr;
  tv::Scene* detour_ = nullptr;
  // The scene whose level list the replay was started from (-1: none): leaving the replay goes
  // back there with the list open.
  int return_to_list_ = -1;
  tv::Routine OpenLevelListWhenShown(int scene);
  // The completed screen the replay was started from: leaving the replay shows it again.
  std::optional<ResultsView> return_to_results_;
  tv::Routine ShowResultsWhenShown(int scene, ResultsView view);
  std::optional<int> saved_fps_;
};

}  // namespace tolvane
