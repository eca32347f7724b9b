#pragma once
// Stand-ins for the phone's services, which this machine has none of. Each answers on the main
// loop at the end of the frame in which it was asked, with what the test set beforehand.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/adverts.h"
#include "platform/services/game_service.h"
#include "platform/services/social_network.h"

namespace tvtest {

// Calls made at the end of the frame in which they were queued (or a later one).
class AnswerQueue {
 public:
  void later(std::function<void()> call) { calls_.push_back(std::move(call)); }
  void run() {
    auto due = std::move(calls_);
    calls_.clear();
    for (auto& c : due) c();
  }
  bool empty() const { return calls_.empty(); }

 private:
  std::vector<std::function<void()>> calls_;
};

// The platform game service: records the sign-ins, the achievements completed and the scores.
class FakeGameService : public tv::GameService {
 public:
  bool signed_in_ = true;
  // Unset, a sign-in answers with what signed_in_ says (a test's signed-out player stays so).
  std::optional<bool> sign_in_succeeds;
  int initializations = 0, sign_ins = 0, sign_outs = 0;
  std::vector<std::string> completed;
  std::vector<std::pair<std::string, long>> scores;

  void initialize() override { ++initializations; }
  bool signed_in() const override { return signed_in_; }
  void sign_in(std::function<void(bool)> done) override {
    ++sign_ins;
    answers.later([this, done] {
      signed_in_ = sign_in_succeeds.value_or(signed_in_);
      if (done) done(signed_in_);
    });
  }
  void sign_out() override {
    ++sign_outs;
    signed_in_ = false;
  }
  void report_achievement(std::string_view id, double progress) override {
    if (progress == 100) completed.emplace_back(id);
  }
  void report_score(std::string_view board, long score) override { scores.emplace_back(board, score); }
  void end_of_frame() override { answers.run(); }

  AnswerQueue answers;
};

// The social network: a profile, friends and a picture address set by the test; the sign-in
// result and how many first details queries fail are set too.
class FakeSocialNetwork : public tv::SocialNetwork {
 public:
  explicit FakeSocialNetwork(tv::Engine& engine) : engine_(engine) {}

  LoginResult next_login = LoginResult::LoggedIn;
  int details_errors = 0;  // the first this many details queries fail
  nlohmann::json details = {
      {"id", "42"}, {"name", "Net Name"}, {"gender", "female"}, {"email", "n@example.com"}};
  std::string picture_url;
  nlohmann::json friends = nlohmann::json::array();
  // Real time of every query, by path.
  std::map<std::string, std::vector<double>> queries;
  std::vector<std::vector<std::string>> log_ins;
  std::vector<std::string> shared;
  int initializations = 0, activations = 0, log_outs = 0;
  VisibilityCallback visibility;

  void initialize(InitializedCallback on_initialized, VisibilityCallback on_visibility) override {
    ++initializations;
    visibility = std::move(on_visibility);
    answers.later([this, on_initialized] {
      initialized_ = true;
      if (on_initialized) on_initialized();
    });
  }
  bool is_initialized() const override { return initialized_; }
  bool is_logged_in() const override { return logged_in_; }
  void activate_app() override { ++activations; }
  void log_in(const std::vector<std::string>& permissions, LoginCallback done) override {
    log_ins.push_back(permissions);
    answers.later([this, done] {
      logged_in_ = next_login == LoginResult::LoggedIn;
      if (done) done(next_login);
    });
  }
  void graph_get(const std::string& path, GraphCallback done) override {
    queries[path].push_back(engine_.clock().real_time());
    bool is_details = path.rfind("/me/?", 0) == 0;
    bool fail = !logged_in_ || (is_details && details_errors-- > 0);
    answers.later([this, path, done, fail] {
      GraphReply reply;
      reply.error = fail;
      if (!fail) {
        if (path.rfind("/me/picture", 0) == 0)
          reply.data = {{"data", {{"url", picture_url}}}};
        else if (path.rfind("/me/friends", 0) == 0)
          reply.data = {{"data", friends}};
        else
          reply.data = details;
        reply.raw = reply.data.dump();
      }
      if (done) done(reply);
    });
  }
  void log_out() override {
    ++log_outs;
    logged_in_ = false;
  }
  void share_link(const std::string& url, const std::string&, const std::string&) override {
    shared.push_back(url);
  }
  void end_of_frame() override { answers.run(); }

  AnswerQueue answers;

 private:
  tv::Engine& engine_;
  bool initialized_ = false, logged_in_ = false;
};

// The advert service: placements are ready as set; each advert shown ends, at the end of the frame,
// with `next_result`.
class FakeAdverts : public tv::AdvertService {
 public:
  bool supported_ = true;
  bool ready = true;
  Result next_result = Result::Finished;
  std::string game_id;
  std::vector<std::string> shown;

  bool supported() const override { return supported_; }
  void initialize(const std::string& id) override { game_id = id; }
  bool is_ready(const std::string&) const override { return ready && !game_id.empty(); }
  void show(const std::string& placement, ResultCallback done) override {
    shown.push_back(placement);
    answers.later([this, done] {
      if (done) done(next_result);
    });
  }
  void end_of_frame() override { answers.run(); }

  AnswerQueue answers;
};

}  // namespace tvtest
