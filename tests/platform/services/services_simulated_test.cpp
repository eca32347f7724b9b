// The stand-ins for the phone's services used with --platform android: sign-in outcomes, the
// graph replies, the game service's record file and the full-screen stand-in advert.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/scenes.h"
#include "platform/log.h"
#include "platform/services/simulated_services.h"
#include "platform/ui/interface.h"
#include "platform/ui/screen_group.h"
#include "platform/ui/text_widget.h"
#include "support/headless.h"

namespace {

using tv::SocialNetwork;

// Stands for one run of the program on a phone. The modules are added in the constructor, and the
// tests change settings after that, so a service has to read a setting when a request comes and
// not when it is added.
struct Phone {
  Phone() : h(options()) {
    tolvane::add_modules(h.engine());
    h.empty_scene();
  }
  // Static, because the constructor calls it to build h before the object is complete.
  static tvtest::HeadlessOptions options() {
    tvtest::HeadlessOptions o;
    o.platform = "android";
    return o;
  }
  tv::Engine& engine() { return h.engine(); }
  // The lookup goes by the type asked for: a test that needs the game's view asks for the
  // interface, and one that needs extras such as record() or screen() asks for the simulated
  // class.
  template <class T>
  T& service() {
    T* s = engine().module<T>();
    EXPECT_NE(s, nullptr);
    return *s;
  }
  tvtest::Headless h;
};

TEST(SimulatedServices, OnlyPhonePlatformsHaveThem) {
  tvtest::Headless desktop;
  // The same add_modules call runs on both engines, so the platform option alone decides whether
  // the three services exist. Where they do not, module() gives null.
  tolvane::add_modules(desktop.engine());
  EXPECT_EQ(desktop.engine().module<tv::SocialNetwork>(), nullptr);
  EXPECT_EQ(desktop.engine().module<tv::GameService>(), nullptr);
  EXPECT_EQ(desktop.engine().module<tv::AdvertService>(), nullptr);
  Phone phone;
  EXPECT_NE(phone.engine().module<tv::SocialNetwork>(), nullptr);
  EXPECT_NE(phone.engine().module<tv::GameService>(), nullptr);
  EXPECT_NE(phone.engine().module<tv::AdvertService>(), nullptr);
}

TEST(SimulatedSocialNetwork, SignInOutcomesAndTheGraphReplies) {
  struct Case {
    const char* setting;
    SocialNetwork::LoginResult result;
  } cases[] = {{"success", SocialNetwork::LoginResult::LoggedIn},
               {"cancel", SocialNetwork::LoginResult::Cancelled},
               {"fail", SocialNetwork::LoginResult::Failed},
               {"", SocialNetwork::LoginResult::LoggedIn}};
  // A new Phone for each outcome, so that a sign-in kept by one case cannot leak into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    Phone p;
    // The last case leaves the setting alone and so checks the default, which signs in like
    // "success".
    if (*c.setting) p.engine().settings().set("simulated_social_sign_in", c.setting);
    auto& net = p.service<tv::SocialNetwork>();
    std::vector<bool> shown;
    int initialised = 0;
    // The first callback reports that the service is ready and must come once; the second tells
    // whether the game is visible, false when something covers it and true when it is back.
    net.initialize([&] { ++initialised; }, [&](bool game_shown) { shown.push_back(game_shown); });
    EXPECT_FALSE(net.is_initialized()) << "answers come later, on the main loop";
    p.h.frames(30);
    ASSERT_EQ(initialised, 1);
    ASSERT_TRUE(net.is_initialized());

    std::optional<SocialNetwork::LoginResult> result;
    net.log_in({"public_profile", "email", "user_friends"},
               [&](SocialNetwork::LoginResult r) { result = r; });
    EXPECT_FALSE(result.has_value());
    ASSERT_TRUE(p.h.frames_until([&] { return result.has_value(); }, 120));
    EXPECT_EQ(*result, c.result);
    // Exactly one pair of calls is expected, for cancelled and failed sign-ins too. Without the
    // closing true, a game that pauses while covered would stay paused.
    EXPECT_EQ(shown, (std::vector<bool>{false, true})) << "its sign-in screen covers the game, then goes";
    EXPECT_EQ(net.is_logged_in(), c.result == SocialNetwork::LoginResult::LoggedIn);

    std::vector<SocialNetwork::GraphReply> replies;
    // The three queries are sent without waiting in between. Further down the replies are told
    // apart by index, so they have to arrive in the order the queries were sent.
    for (const char* path : {"/me/?fields=id,name,gender,email", "/me/picture?redirect=false",
                             "/me/friends?fields=id,name,picture&limit=10"})
      net.graph_get(path, [&](const SocialNetwork::GraphReply& r) { replies.push_back(r); });
    ASSERT_TRUE(p.h.frames_until([&] { return replies.size() == 3; }, 120));
    // Queries without a sign-in are still answered, with the error flag set, so the wait for three
    // replies above ends in every case.
    if (c.result != SocialNetwork::LoginResult::LoggedIn) {
      for (const auto& r : replies) EXPECT_TRUE(r.error) << "no graph without a sign-in";
      continue;
    }
    for (const auto& r : replies) EXPECT_FALSE(r.error);
    // A reply carries the same answer twice: raw is the text as received, data is that text
    // already parsed.
    EXPECT_EQ(nlohmann::json::parse(replies[0].raw), tv::SimulatedSocialNetwork::profile());
    EXPECT_EQ(replies[0].data["name"], "Alex Tester");
    EXPECT_EQ(replies[1].data["data"]["url"], "") << "no picture address unless set";
    ASSERT_TRUE(replies[2].data["data"].is_array());
    EXPECT_EQ(replies[2].data["data"].size(), 2u);
    EXPECT_EQ(replies[2].data["data"][0]["picture"]["data"]["url"], "");
  }
}

TEST(SimulatedSocialNetwork, FirstGraphQueriesFailAsSetAndAnOddSettingIsSaid) {
  Phone p;
  // Settings are texts, so the count is written as "2": the first two queries fail and the third
  // succeeds, which gives {true, true, false} at the end.
  p.engine().settings().set("simulated_graph_errors", "2");
  p.engine().settings().set("simulated_social_sign_in", "maybe");
  auto& net = p.service<tv::SocialNetwork>();
  // Both callbacks are empty, and the sign-in further down must work all the same.
  net.initialize({}, {});
  p.h.frames(30);
  // Capturing starts after initialisation, so the message about the odd value has to come from
  // log_in.
  tv::LogCapture log;
  log.set_quiet(true);
  bool done = false;
  net.log_in({}, [&](SocialNetwork::LoginResult r) {
    EXPECT_EQ(r, SocialNetwork::LoginResult::LoggedIn) << "an odd value signs in";
    done = true;
  });
  ASSERT_TRUE(p.h.frames_until([&] { return done; }, 120));
  EXPECT_TRUE(log.contains("simulated_social_sign_in"));
  std::vector<bool> errors;
  for (int i = 0; i < 3; ++i)
    net.graph_get("/me", [&](const SocialNetwork::GraphReply& r) { errors.push_back(r.error); });
  ASSERT_TRUE(p.h.frames_until([&] { return errors.size() == 3; }, 120));
  EXPECT_EQ(errors, (std::vector<bool>{true, true, false}));
}

TEST(SimulatedGameService, SignInOutcomesAndTheRecordFile) {
  for (const char* setting : {"success", "cancel", "fail"}) {
    SCOPED_TRACE(setting);
    Phone p;
    p.engine().settings().set("simulated_game_sign_in", setting);
    auto& games = p.service<tv::GameService>();
    // Optional, because cancelled and failed sign-ins both answer false, and that must differ from
    // no answer yet.
    std::optional<bool> ok;
    games.sign_in([&](bool success) { ok = success; });
    ASSERT_TRUE(p.h.frames_until([&] { return ok.has_value(); }, 120));
    EXPECT_EQ(*ok, std::string(setting) == "success");
    EXPECT_EQ(games.signed_in(), *ok);
  }

  // The second half uses a new phone with no sign-in setting, so the default success applies.
  Phone p;
  auto& games = p.service<tv::SimulatedGameService>();
  games.report_achievement("ach-early", 100);  // not signed in: nothing is kept
  // A report made before the sign-in must not even create the file.
  EXPECT_FALSE(p.engine().data().exists(tv::SimulatedGameService::kFile));
  bool signed_in = false;
  games.sign_in([&](bool s) { signed_in = s; });
  ASSERT_TRUE(p.h.frames_until([&] { return signed_in; }, 120));
  games.report_achievement("ach-rookie", 100);
  games.report_achievement("ach-half", 50);
  games.report_achievement("ach-half", 20);  // progress never goes back
  games.report_score("board-score", 900);
  games.report_score("board-score", 300);  // the best stays
  // No frame runs between the reports and this read, so a report has to be handed to the data
  // folder at once. The larger value wins in both tables: 50 then 20 keeps 50, and 900 then 300
  // keeps 900.
  auto text = p.engine().data().open(tv::SimulatedGameService::kFile);
  ASSERT_TRUE(text.has_value());
  auto record = nlohmann::json::parse(*text);
  EXPECT_EQ(record["achievements"]["ach-rookie"], 100);
  EXPECT_EQ(record["achievements"]["ach-half"], 50);
  EXPECT_EQ(record["achievements"].count("ach-early"), 0u);
  EXPECT_EQ(record["scores"]["board-score"], 900);

  // A new run reads what the last one kept; a damaged file is moved aside, not overwritten unseen.
  tv::SimulatedGameService again(p.engine());
  // A second service on the same data folder plays the part of the next run: its record can only
  // have come from the file.
  EXPECT_EQ(again.record()["scores"]["board-score"], 900);
  ASSERT_TRUE(p.engine().data().create(tv::SimulatedGameService::kFile, "{not json"));
  tv::LogCapture log;
  log.set_quiet(true);
  tv::SimulatedGameService fresh(p.engine());
  EXPECT_TRUE(fresh.record()["achievements"].empty());
  // The damaged text survives under the added suffix while the new service starts from an empty
  // record.
  EXPECT_TRUE(p.engine().data().exists(std::string(tv::SimulatedGameService::kFile) + ".damaged"));
  EXPECT_TRUE(log.contains("game_service.json"));
}

// The stand-in advert over everything: finished after its countdown, skipped by its button,
// failing or missing as set.
class StandInAdvert : public ::testing::Test {
 protected:
  tv::SimulatedAdverts& adverts() { return p.service<tv::SimulatedAdverts>(); }
  // Clears the last result before asking, so an old answer cannot pass for a new one. What it
  // returns is the state right after the call, which stays empty as long as the answer is put off
  // to a later frame.
  std::optional<tv::AdvertService::Result> show(const char* placement = "rewardedVideo") {
    result.reset();
    adverts().show(placement, [this](tv::AdvertService::Result r) { result = r; });
    return result;
  }
  Phone p;
  std::optional<tv::AdvertService::Result> result;
};

TEST_F(StandInAdvert, NothingIsReadyBeforeInitialisation) {
  EXPECT_FALSE(adverts().is_ready("video"));
  show();
  p.h.frames(2);
  // An empty optional is not equal to Failed, so this also proves that the callback ran: a caller
  // gets an answer even without initialisation.
  EXPECT_EQ(result, tv::AdvertService::Result::Failed);
  EXPECT_FALSE(adverts().showing());
}

TEST_F(StandInAdvert, PlaysItsCountdownOverEverythingAndFinishes) {
  p.engine().settings().set("simulated_advert_seconds", "2");
  adverts().initialize("game-id");
  EXPECT_TRUE(adverts().is_ready("video"));
  EXPECT_TRUE(adverts().is_ready("rewardedVideo"));
  EXPECT_FALSE(adverts().is_ready("banner"));
  EXPECT_FALSE(show().has_value()) << "the result comes later";
  p.h.frames(1);
  ASSERT_TRUE(adverts().showing());
  EXPECT_FALSE(adverts().is_ready("video")) << "one advert at a time";
  // The pointer holds only while the advert is up; it is last used before the result arrives.
  tv::Node* screen = adverts().screen();
  auto groups = p.engine().module<tv::Interface>()->groups();
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(&groups.back()->node(), screen) << "drawn over every screen";
  EXPECT_EQ(screen->find("Title")->get<tv::TextWidget>()->text, "ADVERT");
  EXPECT_EQ(screen->find("Countdown")->get<tv::TextWidget>()->text, "2");
  // Presses meant for the game land on the advert.
  tv::Node* hit = p.engine().module<tv::Interface>()->element_at({960, 540});
  ASSERT_NE(hit, nullptr);
  // The point is the middle of a 1920 by 1080 screen. The background takes the press, which keeps
  // it from the game underneath.
  EXPECT_EQ(hit->name(), "Background");
  // The countdown runs in real time, also while the game is paused.
  p.engine().clock().set_time_scale(0);
  // With the frame before, 71 frames or about 1.2 s have passed at 60 a second. Some 0.8 s remain,
  // shown rounded up as "1".
  p.h.frames(70);
  EXPECT_EQ(screen->find("Countdown")->get<tv::TextWidget>()->text, "1");
  EXPECT_FALSE(result.has_value());
  ASSERT_TRUE(p.h.frames_until([&] { return result.has_value(); }, 120));
  EXPECT_EQ(*result, tv::AdvertService::Result::Finished);
  // The result may arrive while the advert's node still exists, so its removal is checked a frame
  // later.
  p.h.frames(1);
  EXPECT_FALSE(adverts().showing());
  EXPECT_EQ(p.engine().find_by_name("SimulatedAdvert"), nullptr);
}

TEST_F(StandInAdvert, SkipEndsItAsSkipped) {
  adverts().initialize("game-id");
  show("video");
  p.h.frames(1);
  ASSERT_TRUE(adverts().showing());
  // A real press on the Skip button in the upper-right corner.
  p.engine().input().pointer_down({1920 - 120, 100});
  // The press and the release fall in different frames, so that the button sees the pointer go
  // down before it comes up.
  p.h.frames(1);
  p.engine().input().pointer_up({1920 - 120, 100});
  // Ten frames are about a sixth of a second.
  ASSERT_TRUE(p.h.frames_until([&] { return result.has_value(); }, 10));
  EXPECT_EQ(*result, tv::AdvertService::Result::Skipped);
}

TEST_F(StandInAdvert, SettingsMakeItFailOrLeaveNoneReady) {
  adverts().initialize("game-id");
  p.engine().settings().set("simulated_advert", "fail");
  // With "fail" the advert still counts as ready, so the caller learns of the failure from the
  // result. With "none" it can tell beforehand. Both are set after initialize, so the setting is
  // read again on each request.
  EXPECT_TRUE(adverts().is_ready("rewardedVideo"));
  show();
  p.h.frames(1);
  EXPECT_EQ(result, tv::AdvertService::Result::Failed);
  EXPECT_FALSE(adverts().showing());
  p.engine().settings().set("simulated_advert", "none");
  EXPECT_FALSE(adverts().is_ready("rewardedVideo"));
}

}  // namespace
