#pragma once
// Stand-ins for the phone's social network, game service and advert service, for trying the phone
// flows on a desktop (--platform android or ios). They answer the way the real services do: later,
// on the main loop, after a short real-time delay. What they answer is chosen by build settings
// (see the README's list):
//
//   simulated_social_sign_in   success | cancel | fail          (success)
//   simulated_graph_errors     how many first graph queries fail (0)
//   simulated_picture_url      the profile picture's address     (empty: none)
//   simulated_game_sign_in     success | cancel | fail          (success)
//   simulated_advert           finish | fail | none             (finish)
//   simulated_advert_seconds   length of the stand-in advert     (5)
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/object.h"
#include "platform/services/adverts.h"
#include "platform/services/game_service.h"
#include "platform/services/social_network.h"

namespace tv {

class TextWidget;

// Calls kept back for a number of real seconds and made at the end of a frame.
class DelayedCalls {
 public:
  void after(double now, double real_seconds, std::function<void()> call);
  // Makes every call that is due; calls queued meanwhile wait for a later frame.
  void run_due(double now);
  bool empty() const { return calls_.empty(); }

 private:
  struct Call {
    double due = 0;
    long order = 0;
    std::function<void()> call;
  };
  std::vector<Call> calls_;
  long next_order_ = 0;
};

// One of "success", "cancel", "fail" from a setting; anything else is a warning and "success".
enum class SimulatedOutcome { Success, Cancel, Fail };
SimulatedOutcome simulated_outcome(Engine& engine, const char* setting);

class SimulatedSocialNetwork : public SocialNetwork {
 public:
  explicit SimulatedSocialNetwork(Engine& engine) : engine_(engine) {}

  // The simulated player and friends: small and the same in every run.
  static nlohmann::json profile();
  static nlohmann::json friends();

  void initialize(InitializedCallback on_initialized, VisibilityCallback on_visibility) override;
  bool is_initialized() const override { return initialized_; }
  bool is_logged_in() const override { return logged_in_; }
  void activate_app() override;
  void log_in(const std::vector<std::string>& read_permissions, LoginCallback done) override;
  void graph_get(const std::string& path, GraphCallback done) override;
  void log_out() override;
  void share_link(const std::string& url, const std::string& title, const std::string& description) override;
  void end_of_frame() override;

  const std::vector<std::string>& shared() const { return shared_; }

 private:
  void later(double seconds, std::function<void()> call);
  GraphReply answer(const std::string& path);

  Engine& engine_;
  DelayedCalls pending_;
  bool initializing_ = false, initialized_ = false, logged_in_ = false, logging_in_ = false;
  int graph_queries_ = 0;
  VisibilityCallback on_visibility_;
  std::vector<InitializedCallback> waiting_for_init_;
  std::vector<std::string> shared_;
};

// Achievements and scores are kept in "game_service.json" in the data folder, so that a run can
// be checked afterwards; the sign-in lasts for the run.
class SimulatedGameService : public GameService {
 public:
  explicit SimulatedGameService(Engine& engine) : engine_(engine) {}

  void initialize() override;
  bool signed_in() const override { return signed_in_; }
  void sign_in(std::function<void(bool success)> done) override;
  void sign_out() override;
  void report_achievement(std::string_view id, double progress) override;
  void report_score(std::string_view leaderboard, long score) override;
  void show_leaderboard() override;
  void show_achievements() override;
  void end_of_frame() override;

  // What the file holds: {"achievements": {id: progress}, "scores": {board: best}}.
  const nlohmann::json& record();

  static constexpr const char* kFile = "game_service.json";

 private:
  void load();
  void save();

  Engine& engine_;
  DelayedCalls pending_;
  bool signed_in_ = false, signing_in_ = false, loaded_ = false;
  nlohmann::json record_;
};

// A full-screen stand-in advert drawn over everything: "ADVERT", the placement and a countdown
// in real time, then it ends as finished; its "Skip" button ends it as skipped.
class SimulatedAdverts : public AdvertService {
 public:
  explicit SimulatedAdverts(Engine& engine) : engine_(engine) {}

  bool supported() const override { return true; }
  void initialize(const std::string& game_id) override;
  bool is_ready(const std::string& placement) const override;
  void show(const std::string& placement, ResultCallback done) override;
  void end_of_frame() override;

  bool showing() const { return screen_.get() != nullptr; }
  // The stand-in's root node while it is shown (tests press its buttons).
  Node* screen() const { return screen_.get(); }
  static constexpr int kSortOrder = 10000;

 private:
  friend class SimulatedAdvertScreen;
  void close(Result result);

  Engine& engine_;
  DelayedCalls pending_;
  bool initialized_ = false;
  Weak<Node> screen_;
  ResultCallback done_;
};

// The stand-in advert's countdown, on its root node.
class SimulatedAdvertScreen : public Component {
 public:
  SimulatedAdverts* service = nullptr;
  double seconds_left = 5;
  TextWidget* countdown = nullptr;
  void on_update() override;
  void Skip();
};

}  // namespace tv
