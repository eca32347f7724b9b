/*
 * Plays the part of a social network, a game service and an advert service inside the program,
 * with outcomes taken from the build settings. A request stores a closure in its service's own
 * DelayedCalls queue, stamped with the clock's real time, and that service's end_of_frame() makes
 * the calls that have come due. Without end_of_frame() running, no callback arrives. Adverts take
 * a longer path: show() builds a screen of nodes, the SimulatedAdvertScreen on it counts down or
 * is skipped, and its call to close() queues the result.
 */
#include "platform/services/simulated_services.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/log.h"
#include "platform/node.h"
#include "platform/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/screen_group.h"
#include "platform/ui/text_widget.h"

namespace tv {

// --- Delayed calls ----------------------------------------------------------------------------

void DelayedCalls::after(double now, double real_seconds, std::function<void()> call) {
  // A negative delay counts as zero. With now at 12.0 and a delay of 0.5 the call is due at 12.5.
  // The running number keeps calls with the same due time in the order they were queued.
  calls_.push_back({now + std::max(0.0, real_seconds), next_order_++, std::move(call)});
}

// Due calls are moved out of calls_ before the first one runs, because a call may queue another
// through after(), and growing calls_ during the walk would invalidate the iterator. A call queued
// with no delay from inside another therefore waits for the next run_due().
void DelayedCalls::run_due(double now) {
  std::vector<Call> due;
  for (auto it = calls_.begin(); it != calls_.end();) {
    if (it->due <= now) {
      due.push_back(std::move(*it));
      it = calls_.erase(it);
    } else {
      ++it;
    }
  }
  // std::sort does not keep equal elements in order, so the queue number settles ties. Calls due
  // at 3.0 with numbers 7 and 8 run in that order, and one due at 2.9 with number 9 runs before
  // both.
  std::sort(due.begin(), due.end(),
            [](const Call& a, const Call& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
  for (Call& c : due) c.call();
}

// An unset key and one set to an empty text both give success without a warning. The match is
// exact, so "Cancel" is warned about and succeeds.
SimulatedOutcome simulated_outcome(Engine& engine, const char* setting) {
  std::string value = engine.settings().get(setting, "success");
  if (value == "success" || value.empty()) return SimulatedOutcome::Success;
  if (value == "cancel") return SimulatedOutcome::Cancel;
  if (value == "fail") return SimulatedOutcome::Fail;
  warningf("Setting {} = \"{}\" is not success, cancel or fail; the simulated sign-in succeeds", setting,
           value);
  return SimulatedOutcome::Success;
}

namespace {

// How long the simulated services take to answer, in real seconds.
constexpr double kInitSeconds = 0.1;
constexpr double kSignInSeconds = 0.5;
constexpr double kQuerySeconds = 0.2;

// The number must fill the whole text: "12s" parses as 12 but stops before the end, so it is
// refused, as are a leading space and a number too big for int. Both bounds are allowed values;
// the fallback itself is not checked against them.
int setting_int(Engine& engine, const char* key, int fallback, int low, int high) {
  std::string text = engine.settings().get(key);
  if (text.empty()) return fallback;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    warningf("Setting {} = \"{}\" is not a whole number from {} to {}; {} is used", key, text, low, high,
             fallback);
    return fallback;
  }
  return value;
}

}  // namespace

// --- Social network ---------------------------------------------------------------------------

nlohmann::json SimulatedSocialNetwork::profile() {
  return {{"id", "100000000000001"},
          {"name", "Alex Tester"},
          {"gender", "female"},
          {"email", "alex.tester@example.com"}};
}

nlohmann::json SimulatedSocialNetwork::friends() {
  auto entry = [](const char* id, const char* name) {
    return nlohmann::json{{"id", id}, {"name", name}, {"picture", {{"data", {{"url", ""}}}}}};
  };
  return nlohmann::json::array(
      {entry("100000000000002", "Robin Tester"), entry("100000000000003", "Kim Tester")});
}

// Due times come from the same real-time clock that end_of_frame() compares them with; mixing in
// another clock would make calls early or late.
void SimulatedSocialNetwork::later(double seconds, std::function<void()> call) {
  pending_.after(engine_.clock().real_time(), seconds, std::move(call));
}

void SimulatedSocialNetwork::end_of_frame() {
  pending_.run_due(engine_.clock().real_time());
}

// Callers that arrive while initialisation is running join waiting_for_init_, and the first one's
// timer answers them all in order. A caller that comes after it gets its own call on a later run
// of the queue. The visibility callback is replaced each time, so the latest one passed is used.
void SimulatedSocialNetwork::initialize(InitializedCallback on_initialized,
                                        VisibilityCallback on_visibility) {
  on_visibility_ = std::move(on_visibility);
  if (initialized_) {
    if (on_initialized) later(0, std::move(on_initialized));
    return;
  }
  if (on_initialized) waiting_for_init_.push_back(std::move(on_initialized));
  if (initializing_) return;
  initializing_ = true;
  later(kInitSeconds, [this] {
    // The flags change before the callbacks run, so a callback may call log_in() at once and be
    // accepted.
    initializing_ = false;
    initialized_ = true;
    info("simulated social network: initialised");
    auto waiting = std::move(waiting_for_init_);
    waiting_for_init_.clear();
    for (auto& call : waiting) call();
  });
}

void SimulatedSocialNetwork::activate_app() {
  if (initialized_) info("simulated social network: app activation logged");
}

// The sign-in is split into two queued calls: one hides the game, the other shows it again and
// gives the result. Asked at 10.0, they are due at 10.0 and 10.5, and even if one slow frame makes
// both due together, sorting by due time keeps the hiding first. A refused request touches neither
// the visibility nor the sign-in already running.
void SimulatedSocialNetwork::log_in(const std::vector<std::string>& read_permissions, LoginCallback done) {
  if (!initialized_ || logging_in_) {
    // As the real client does: a sign-in before initialisation or during another one fails.
    later(0, [done] {
      if (done) done(LoginResult::Failed);
    });
    return;
  }
  std::string asked;
  for (const std::string& p : read_permissions) asked += (asked.empty() ? "" : ", ") + p;
  infof("simulated social network: sign-in asked for {}", asked);
  logging_in_ = true;
  // The network's sign-in screen covers the game while it is open.
  later(0, [this] {
    if (on_visibility_) on_visibility_(false);
  });
  later(kSignInSeconds, [this, done] {
    // Cleared before any callback, so that one of them may start a new sign-in. The setting is
    // read now, not when the sign-in was asked for, and a cancelled or failed outcome leaves
    // logged_in_ as it was.
    logging_in_ = false;
    if (on_visibility_) on_visibility_(true);
    LoginResult result = LoginResult::LoggedIn;
    switch (simulated_outcome(engine_, "simulated_social_sign_in")) {
      case SimulatedOutcome::Success:
        logged_in_ = true;
        infof("simulated social network: signed in as {}", profile()["name"].get<std::string>());
        break;
      case SimulatedOutcome::Cancel:
        info("simulated social network: sign-in cancelled");
        result = LoginResult::Cancelled;
        break;
      case SimulatedOutcome::Fail:
        info("simulated social network: sign-in failed");
        result = LoginResult::Failed;
        break;
    }
    if (done) done(result);
  });
}

// Builds the reply from the state at the moment the delay ends. Both raw and data are filled on
// success and on failure, and they describe the same JSON.
SocialNetwork::GraphReply SimulatedSocialNetwork::answer(const std::string& path) {
  GraphReply reply;
  int failures = setting_int(engine_, "simulated_graph_errors", 0, 0, 1000);
  // Queries made while signed out fail without being counted, because the right-hand side is then
  // not evaluated. With simulated_graph_errors at 2, the first two signed-in queries fail and the
  // third is answered; signing out does not restart the count.
  if (!logged_in_ || graph_queries_++ < failures) {
    reply.error = true;
    reply.raw = R"({"error":{"message":"simulated failure","code":1}})";
    reply.data = nlohmann::json::parse(reply.raw);
    return reply;
  }
  // Paths are matched by their start, so a query string after them makes no difference:
  // "/me/?fields=id,name" gets the whole profile. "/me" has to be tested last, since it also
  // begins the picture and friends paths.
  auto starts = [&](std::string_view prefix) { return path.rfind(prefix, 0) == 0; };
  if (starts("/me/picture")) {
    reply.data = {
        {"data", {{"url", engine_.settings().get("simulated_picture_url")}, {"width", 50}, {"height", 50}}}};
  } else if (starts("/me/friends")) {
    reply.data = {{"data", friends()}};
  } else if (starts("/me")) {
    reply.data = profile();
  } else {
    reply.error = true;
    reply.data = {{"error", {{"message", "unknown path"}, {"code", 2500}}}};
  }
  reply.raw = reply.data.dump();
  return reply;
}

// The path is copied into the closure, as the caller's string may be gone by then. Signing out
// before the delay ends makes the query fail, since answer() checks the sign-in only then.
void SimulatedSocialNetwork::graph_get(const std::string& path, GraphCallback done) {
  later(kQuerySeconds, [this, path, done] {
    GraphReply reply = answer(path);
    if (done) done(reply);
  });
}

void SimulatedSocialNetwork::log_out() {
  if (logged_in_) info("simulated social network: signed out");
  logged_in_ = false;
}

void SimulatedSocialNetwork::share_link(const std::string& url, const std::string& title,
                                        const std::string& description) {
  (void)title;
  (void)description;
  shared_.push_back(url);
  infof("simulated social network: shared {}", url.empty() ? "(no address set)" : url);
}

// --- Game service -----------------------------------------------------------------------------

void SimulatedGameService::initialize() {
  info("simulated game service: initialised");
}

void SimulatedGameService::end_of_frame() {
  pending_.run_due(engine_.clock().real_time());
}

// A request during a running sign-in is told false on a later run of the queue, while the first
// one goes on undisturbed.
void SimulatedGameService::sign_in(std::function<void(bool success)> done) {
  if (signing_in_) {
    pending_.after(engine_.clock().real_time(), 0, [done] {
      if (done) done(false);
    });
    return;
  }
  signing_in_ = true;
  pending_.after(engine_.clock().real_time(), kSignInSeconds, [this, done] {
    signing_in_ = false;
    SimulatedOutcome outcome = simulated_outcome(engine_, "simulated_game_sign_in");
    // Assigned from the outcome either way, so a cancelled or failed attempt also ends an earlier
    // sign-in.
    signed_in_ = outcome == SimulatedOutcome::Success;
    info(signed_in_                            ? "simulated game service: signed in"
         : outcome == SimulatedOutcome::Cancel ? "simulated game service: sign-in cancelled"
                                               : "simulated game service: sign-in failed");
    if (done) done(signed_in_);
  });
}

void SimulatedGameService::sign_out() {
  if (signed_in_) info("simulated game service: signed out");
  signed_in_ = false;
}

// Works without a sign-in and before any report, since it loads the file itself.
const nlohmann::json& SimulatedGameService::record() {
  load();
  return record_;
}

// Reads the file at most once per run; the flag is set first, so a missing or damaged file is not
// tried again. Both sections exist before reading starts, which lets the report methods index them
// whatever the file held.
void SimulatedGameService::load() {
  if (loaded_) return;
  loaded_ = true;
  record_ = {{"achievements", nlohmann::json::object()}, {"scores", nlohmann::json::object()}};
  auto text = engine_.data().open(kFile);
  if (!text) return;
  // With exceptions turned off, bad text comes back as a discarded value instead of a throw.
  nlohmann::json stored = nlohmann::json::parse(*text, nullptr, false);
  if (stored.is_discarded() || !stored.is_object()) {
    engine_.data().move_aside_damaged(kFile, "not a JSON object");
    return;
  }
  // Copies just the numeric entries of the two known sections: from {"achievements": {"a": 40,
  // "b": "x"}} only a is kept. Whatever is left out here disappears from the file at the next
  // save().
  for (const char* part : {"achievements", "scores"}) {
    if (!stored.contains(part) || !stored[part].is_object()) continue;
    for (const auto& [key, value] : stored[part].items())
      if (value.is_number()) record_[part][key] = value;
  }
}

// Writes the whole record each time, so a failed write loses nothing in memory and the next
// successful one catches up.
void SimulatedGameService::save() {
  if (!engine_.data().create(kFile, record_.dump(2) + "\n"))
    warningf("simulated game service: could not write {}", kFile);
}

// Ignored while signed out. NaN and infinity are turned away before the clamp, which would let NaN
// through, and JSON has no way to write it.
void SimulatedGameService::report_achievement(std::string_view id, double progress) {
  if (!signed_in_) return;
  load();
  if (!std::isfinite(progress)) return;
  progress = std::clamp(progress, 0.0, 100.0);
  // Indexing creates a null entry for a new id, so a first report is stored even at 0. With 60
  // stored, a report of 40 leaves 60 in the record, while the log line shows the reported 40.
  auto& slot = record_["achievements"][std::string(id)];
  // Progress never goes back.
  if (!slot.is_number() || slot.get<double>() < progress) slot = progress;
  infof("simulated game service: achievement {} at {:.0f}%", id, progress);
  save();
}

// Keeps the best score per leaderboard by the same rule: after 120, a report of 90 changes
// nothing, though the file is still written.
void SimulatedGameService::report_score(std::string_view leaderboard, long score) {
  if (!signed_in_) return;
  load();
  auto& slot = record_["scores"][std::string(leaderboard)];
  if (!slot.is_number() || slot.get<long>() < score) slot = score;
  infof("simulated game service: score {} on {}", score, leaderboard);
  save();
}

void SimulatedGameService::show_leaderboard() {
  info("simulated game service: the leaderboard screen would open");
}
void SimulatedGameService::show_achievements() {
  info("simulated game service: the achievements screen would open");
}

// --- Adverts ----------------------------------------------------------------------------------

void SimulatedAdverts::initialize(const std::string& game_id) {
  (void)game_id;  // never logged: it identifies the studio's account
  initialized_ = true;
  info("simulated adverts: initialised");
}

// Refusing while an advert is showing is what keeps show() from stacking a second screen and
// overwriting the done_ of the first.
bool SimulatedAdverts::is_ready(const std::string& placement) const {
  if (!initialized_ || showing() || engine_.settings().get("simulated_advert") == "none") return false;
  return placement == "video" || placement == "rewardedVideo";
}

void SimulatedAdverts::end_of_frame() {
  pending_.run_due(engine_.clock().real_time());
}

void SimulatedAdverts::show(const std::string& placement, ResultCallback done) {
  // Holds its own copy of done, so the refusals below report through the queue without touching
  // done_.
  auto fail_later = [this, done] {
    pending_.after(engine_.clock().real_time(), 0, [done] {
      if (done) done(Result::Failed);
    });
  };
  if (!is_ready(placement)) {
    fail_later();
    return;
  }
  std::string mode = engine_.settings().get("simulated_advert", "finish");
  if (mode == "fail") {
    info("simulated adverts: the advert fails to show");
    fail_later();
    return;
  }
  if (!mode.empty() && mode != "finish")
    warningf("Setting simulated_advert = \"{}\" is not finish, fail or none; the advert plays", mode);
  done_ = std::move(done);

  // Drawn over every screen and swallowing every press meant for the game behind it.
  Node& root = engine_.scenes().persistent().root().add_child("SimulatedAdvert");
  auto& group = root.add<ScreenGroup>();
  group.sort_order = kSortOrder;
  group.scale_mode = ScreenGroup::ScaleMode::Expand;
  root.add<RectTransform>().stretch();
  Node& back = root.add_child("Background");
  back.add<RectTransform>().stretch();
  auto& backdrop = back.add<ImageWidget>("");
  backdrop.color = {0.06f, 0.07f, 0.12f, 1};
  backdrop.raycast_target = true;

  auto label = [](Node& parent, const char* name, Vec2 anchor, Vec2 position, Vec2 size, std::string text,
                  float height, Color color) -> TextWidget& {
    Node& n = parent.add_child(name);
    auto& r = n.add<RectTransform>();
    r.set_anchor(anchor);
    r.set_anchored_position(position);
    r.set_size_delta(size);
    auto& t = n.add<TextWidget>(std::move(text));
    t.size = height;
    t.color = color;
    t.align = TextStyle::Align::Center;
    t.vertical = TextStyle::VerticalAlign::Middle;
    t.bold = true;
    // Labels take no presses, so one on the word "Skip" falls to the button's image behind it.
    t.raycast_target = false;
    return t;
  };
  label(root, "Title", {0.5f, 0.5f}, {0, 120}, {1400, 220}, "ADVERT", 200, {1, 1, 1, 1});
  label(root, "Placement", {0.5f, 0.5f}, {0, -40}, {1400, 80}, "simulated \"" + placement + "\" advert", 48,
        {0.7f, 0.72f, 0.8f, 1});
  auto& countdown =
      label(root, "Countdown", {0.5f, 0.5f}, {0, -180}, {600, 140}, "", 120, {1.0f, 0.8f, 0.2f, 1});

  Node& skip = root.add_child("Skip");
  auto& skip_rect = skip.add<RectTransform>();
  // Anchor and pivot share the same corner, so the button starts 60 units in from it on both axes
  // and reaches 360 along the width and 170 along the height.
  skip_rect.set_anchor({1, 1});
  skip_rect.set_pivot({1, 1});
  skip_rect.set_anchored_position({-60, -60});
  skip_rect.set_size_delta({300, 110});
  auto& face = skip.add<ImageWidget>("");
  face.color = {1, 1, 1, 0.22f};
  face.raycast_target = true;
  label(skip, "Text", {0.5f, 0.5f}, {0, 0}, {300, 110}, "Skip", 56, {1, 1, 1, 1});
  auto& button = skip.add<Button>();
  button.target_graphic = Weak<Graphic>(&face);

  auto& screen = root.add<SimulatedAdvertScreen>();
  screen.service = this;
  screen.seconds_left = setting_int(engine_, "simulated_advert_seconds", 5, 1, 600);
  screen.countdown = &countdown;
  countdown.text = std::to_string(static_cast<int>(std::ceil(screen.seconds_left)));
  // The weak handle makes a click that comes after the screen is gone do nothing.
  button.on_click.connect([weak = Weak<SimulatedAdvertScreen>(&screen)] {
    if (SimulatedAdvertScreen* s = weak.get()) s->Skip();
  });
  screen_ = Weak<Node>(&root);
  infof("simulated adverts: showing a \"{}\" advert", placement);
}

// Clears screen_ itself, so showing() is false at once, and empties done_ before the result is
// queued. When done runs later it can therefore call show() again for the next advert.
void SimulatedAdverts::close(Result result) {
  if (Node* root = screen_.get()) engine_.destroy(*root);
  screen_.reset();
  ResultCallback done = std::move(done_);
  done_ = nullptr;
  info(result == Result::Finished ? "simulated adverts: watched to the end" : "simulated adverts: skipped");
  if (done) pending_.after(engine_.clock().real_time(), 0, [done, result] { done(result); });
}

// Letting go of service before close() makes sure that one advert reports one result, whichever of
// the countdown and Skip() comes first. Nothing of this component is used after close(), which has
// its node destroyed.
void SimulatedAdvertScreen::on_update() {
  if (!service || !service->showing()) return;
  // Real time: an advert plays on while the game is paused.
  seconds_left -= engine().clock().unscaled_delta();
  if (seconds_left <= 0) {
    SimulatedAdverts* s = service;
    service = nullptr;
    s->close(AdvertService::Result::Finished);
    return;
  }
  // Rounded up, so 4.2 seconds left shows 5 and the last second shows 1; zero is not shown, as the
  // advert closes first.
  if (countdown) countdown->text = std::to_string(static_cast<int>(std::ceil(seconds_left)));
}

void SimulatedAdvertScreen::Skip() {
  if (!service || !service->showing()) return;
  SimulatedAdverts* s = service;
  service = nullptr;
  s->close(AdvertService::Result::Skipped);
}

}  // namespace tv
