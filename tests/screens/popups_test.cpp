/*
 * Drives the popup system on the real hub by stepping frames and moving the clock, then reads back
 * the popup on screen, the stored preferences, the opened links and the scheduled reminders.
 * Requests take numbered turns: a request shows when its turn comes or, if its condition fails,
 * passes at once, and a closing popup plays its animation before the next turn starts. Stored
 * answers and counts decide what is offered or granted, so tests set them before asking.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "game/preference_keys.h"
#include "platform/ui/animator.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "screens/popups_hub.h"
#include "support/fake_services.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/shop_manager.h"

namespace tolvane {
namespace {

using test::kSomeDay;
using test::PopupsHub;

// Instantiates the templates directly under the popup canvas, past the queue, so the parts are
// checked without the conditions for showing a kind.
TEST(PopupTemplates, EveryKindHasItsPartsAndClosesByAnimation) {
  PopupsHub hub;
  const std::vector<std::pair<std::string, std::vector<std::string>>> parts = {
      {"rate", {"FunctionButton"}},
      {"share", {"FunctionButton"}},
      {"social",
       {"FunctionButton", "Middle/Instagram", "Middle/Twitter", "Middle/Facebook", "Middle/Youtube"}},
      {"info", {"Info"}},
      {"mobile", {"Buttons/GooglePlay", "Buttons/AppStore"}},
      {"daily",
       {"Middle/Day1/ColorIcon", "Middle/Day5/Locked", "Middle/Day3/Checkmark", "FunctionButton/Overlay"}},
      {"confirmation", {"Info", "FunctionButton/Function"}}};
  for (const auto& [kind, names] : parts) {
    SCOPED_TRACE(kind);
    tv::Node& popup = hub.engine().instantiate(PopupTemplate(kind), hub.gm->PopupCanvas);
    EXPECT_NE(popup.find("Placeholder/Close"), nullptr);
    for (const std::string& name : names) EXPECT_NE(popup.find("Placeholder/" + name), nullptr) << name;
    auto* animator = popup.get<tv::Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_TRUE(animator->has_parameter("Close"));
    // Real time keeps the closing animation going at a time scale of 0; on scaled time a popup
    // closed during a pause would stay up and hold back the queue.
    EXPECT_EQ(animator->update_mode, tv::Animator::UpdateMode::RealTime);
    hub.engine().destroy(popup);
  }
  EXPECT_FALSE(PopupTemplate("nonsense"));
  hub.frames(1);
}

TEST(PopupQueue, RequestsWaitTheirTurnInOrderAndWorkWhilePaused) {
  PopupsHub hub;
  hub.engine().clock().set_time_scale(0);  // the closing animation plays in real time
  hub.spawn("info");
  hub.frames(1);
  ASSERT_EQ(hub.shown(), "info");
  hub.spawn("mobile");
  hub.spawn("confirmation");
  hub.frames(3);
  EXPECT_EQ(hub.shown(), "info");

  hub.press("Placeholder/Close");
  hub.frames(1);
  EXPECT_EQ(hub.shown(), "info") << "still playing its closing animation";
  hub.close_and_wait();
  EXPECT_EQ(hub.shown(), "mobile");
  EXPECT_EQ(Get(hub.engine().prefs(), keys::mobileAd), 0);

  hub.press("Placeholder/Close");
  hub.close_and_wait();
  EXPECT_EQ(hub.shown(), "confirmation");
  EXPECT_EQ(Get(hub.engine().prefs(), keys::mobileAd), 1);
  // Turns count from 0: info had 0, mobile 1 and confirmation 2, which is now on screen, and 3 is
  // the number the next request will take.
  EXPECT_EQ(hub.pm->CurrentPopupTurn, 2);
  EXPECT_EQ(hub.pm->AvailablePopupTurn, 3);
}

TEST(PopupQueue, RequestsWhoseConditionFailsPassTheirTurnAtOnce) {
  PopupsHub hub;
  Set(hub.engine().prefs(), keys::rate, 1);
  hub.spawn("info");
  hub.frames(1);
  // Info holds turn 0, so rate takes 1, share 2, nonsense 3 and social 4. The three in the middle
  // show nothing but must still give up their turns, or social would wait behind them for ever.
  hub.spawn("rate");
  hub.spawn("share");  // not signed in
  hub.spawn("nonsense");
  hub.spawn("social");
  hub.press("Placeholder/Close");
  hub.close_and_wait();
  EXPECT_EQ(hub.shown(), "social");
  EXPECT_EQ(hub.pm->CurrentPopupTurn, 4);

  hub.press("Placeholder/FunctionButton");
  hub.close_and_wait();
  EXPECT_EQ(hub.shown(), "");
  EXPECT_EQ(Get(hub.engine().prefs(), keys::social), 1);
}

TEST(PopupButtons, TheStoreButtonsOpenTheBuildsStorePagesAndOnlyThose) {
  PopupsHub hub;
  hub.spawn("mobile");
  hub.frames(1);
  ASSERT_EQ(hub.shown(), "mobile");
  hub.press("Placeholder/Buttons/GooglePlay");
  hub.press("Placeholder/Buttons/AppStore");
  hub.frames(1);
  EXPECT_EQ(hub.shown(), "mobile") << "the offer stays open";
  EXPECT_EQ(hub.opened(), (std::vector<std::string>{test::kAndroidStore, test::kIosStore}));

  // A build with one store page offers that button alone, in the middle; one whose links are
  // missing or not web addresses does not offer the popup at all.
  struct Case {
    const char* android;
    const char* ios;
    bool shown, google, apple;
  };
  // A link that is not a web address counts as no link: with the javascript: text for iOS only the
  // Google button is kept, and with the file: path the popup is not offered.
  for (const Case& c :
       {Case{"", test::kIosStore, true, false, true},
        Case{test::kAndroidStore, "javascript:alert(1)", true, true, false},
        Case{"", "", false, false, false}, Case{"file:///etc/passwd", "", false, false, false}}) {
    SCOPED_TRACE(std::string(c.android) + " " + c.ios);
    // Built without links, so no social page is on offer and the candidate list depends on the two
    // store fields set below.
    PopupsHub one(false);
    one.gm->AndroidAppLink = c.android;
    one.gm->iOSAppLink = c.ios;
    EXPECT_EQ(!one.pm->OfferCandidates().empty(), c.shown);
    one.spawn("mobile");
    // Queued behind the offer to tell the outcomes apart: if mobile passes its turn, info is on
    // screen within the same frame.
    one.spawn("info");
    one.frames(1);
    ASSERT_EQ(one.shown(), c.shown ? "mobile" : "info") << "a popup that is not offered passes its turn";
    if (!c.shown) continue;
    tv::Node* buttons = one.pm->CurrentPopup->find("Placeholder/Buttons");
    EXPECT_EQ(buttons->find_child("GooglePlay")->active_self(), c.google);
    EXPECT_EQ(buttons->find_child("AppStore")->active_self(), c.apple);
    tv::Node* kept = buttons->find_child(c.google ? "GooglePlay" : "AppStore");
    EXPECT_FLOAT_EQ(kept->get<tv::RectTransform>()->anchored_position().x, 0);
    one.press(c.google ? "Placeholder/Buttons/GooglePlay" : "Placeholder/Buttons/AppStore");
    EXPECT_EQ(one.opened(), std::vector<std::string>{c.google ? c.android : c.ios});
  }
}

TEST(PopupButtons, TheSocialPagesShowOnlyThePagesTheBuildHas) {
  PopupsHub hub;
  hub.spawn("social");
  hub.frames(1);
  ASSERT_EQ(hub.shown(), "social");
  tv::Node* middle = hub.pm->CurrentPopup->find("Placeholder/Middle");
  for (const char* network : {"Instagram", "Twitter", "Facebook"})
    EXPECT_FALSE(middle->find_child(network)->active_self()) << network;
  ASSERT_TRUE(middle->find_child("Youtube")->active_self());
  hub.press("Placeholder/Middle/Youtube");
  EXPECT_EQ(hub.opened(), std::vector<std::string>{test::kYoutube});

  PopupsHub none(false);
  EXPECT_TRUE(none.pm->OfferCandidates().empty()) << "no pages, no store: nothing to offer";
}

TEST(PopupButtons, RateStoresTheAnswerAndOpensTheStorePage) {
  PopupsHub hub;
  hub.gm->AppLink = "https://example.org/store";
  hub.spawn("rate");
  hub.frames(1);
  // Unlike the store buttons of the mobile offer, this one also closes the popup. The answer it
  // stores is what keeps rate from being offered again.
  hub.press("Placeholder/FunctionButton");
  hub.close_and_wait();
  EXPECT_EQ(hub.shown(), "");
  EXPECT_EQ(Get(hub.engine().prefs(), keys::rate), 1);
  EXPECT_EQ(hub.opened(), std::vector<std::string>{"https://example.org/store"});
}

TEST(PopupButtons, TheSecondClickOfADoubleClickPressesNothingOfAClosingPopup) {
  for (int gap : {1, 5, 10}) {
    SCOPED_TRACE(gap);
    PopupsHub hub;
    hub.gm->AppLink = "https://example.org/store";
    hub.spawn("rate");
    hub.pm->start_routine(hub.pm->SpawnPopup("info", "Next", "", 0));  // waits its turn
    // Lets the opening animation finish before the button's rectangle is read, so the taps land
    // where the button comes to rest.
    hub.frames(30);
    const tv::Vec2 at = hub.pm->CurrentPopup.get()
                            ->find("Placeholder/FunctionButton")
                            ->get<tv::RectTransform>()
                            ->pixel_rect()
                            .center();
    // Goes through the pointer and not PopupsHub::press(), which emits on_click itself and would
    // skip the hit test that has to ignore the second tap.
    auto tap = [&] {
      hub.engine().input().pointer_down(at);
      hub.frames(1);
      hub.engine().input().pointer_up(at);
      hub.frames(1);
    };
    tap();
    hub.frames(gap);
    tap();
    // Long enough for rate to close and info to appear. A second tap that got through would show
    // as two opened links or as info already gone.
    hub.frames(60);
    EXPECT_EQ(hub.opened().size(), 1u) << "the store page opens once";
    EXPECT_EQ(hub.shown(), "info") << "the next popup is not closed by it";
  }
}

struct Asked {
  int confirmed = 0, cancelled = 0;
};

TEST(Confirmation, ConfirmRunsOnlyTheConfirmActionAndStaysOpen) {
  PopupsHub hub;
  Asked asked;
  hub.pm->start_routine(hub.pm->ConfirmationPopup(
      "Really?", "GO", [&] { ++asked.confirmed; }, [&] { ++asked.cancelled; }));
  hub.frames(1);
  ASSERT_EQ(hub.shown(), "confirmation");
  tv::Node* popup = hub.pm->CurrentPopup.get();
  EXPECT_EQ(popup->find("Placeholder/Info")->get<tv::TextWidget>()->text, "Really?");
  EXPECT_EQ(popup->find("Placeholder/FunctionButton/Function")->get<tv::TextWidget>()->text, "GO");
  hub.press("Placeholder/FunctionButton");
  // Confirming leaves the popup up, so a few more frames are stepped to show that one press runs
  // the action once and not again on later frames.
  hub.frames(3);
  EXPECT_EQ(asked.confirmed, 1);
  EXPECT_EQ(asked.cancelled, 0);
  EXPECT_EQ(hub.shown(), "confirmation");
  EXPECT_EQ(hub.pm->ConfirmationResult, "");
}

TEST(Confirmation, CancelByButtonOrBackKeyRunsTheCancelActionAndCloses) {
  for (bool by_back_key : {false, true}) {
    SCOPED_TRACE(by_back_key ? "back key" : "button");
    PopupsHub hub;
    Asked asked;
    hub.pm->start_routine(hub.pm->ConfirmationPopup(
        "Really?", "GO", [&] { ++asked.confirmed; }, [&] { ++asked.cancelled; }));
    hub.frames(1);
    ASSERT_EQ(hub.shown(), "confirmation");
    if (by_back_key)
      hub.back_key();
    else
      hub.press("Placeholder/Close");
    hub.close_and_wait();
    EXPECT_EQ(hub.shown(), "");
    EXPECT_EQ(asked.confirmed, 0);
    EXPECT_EQ(asked.cancelled, 1);
    EXPECT_EQ(hub.pm->ConfirmationResult, "");

    // A later question is not affected by the earlier one.
    Asked later;
    // Asked without a cancel action. The confirm count staying at 0 until the button is pressed
    // shows that the earlier answer was not carried over to this question.
    hub.pm->start_routine(hub.pm->ConfirmationPopup("Again?", "GO", [&] { ++later.confirmed; }));
    hub.frames(2);
    ASSERT_EQ(hub.shown(), "confirmation");
    EXPECT_EQ(later.confirmed + later.cancelled, 0);
    hub.press("Placeholder/FunctionButton");
    hub.frames(2);
    EXPECT_EQ(later.confirmed, 1);
  }
}

// Frames (at 60 a second) until the daily popup has come up.
constexpr int kPastTheDelay = static_cast<int>(PopupsManager::kDailyRewardDelay * 60) + 5;

// gtest makes a new fixture, and so a new hub, for each test. A level load is played out by moving
// the clock, calling CheckDailyReward() and stepping past the delay.
class DailyReward : public ::testing::Test {
 protected:
  int days() { return Get(hub.engine().prefs(), keys::DaysInRow); }
  // A level load at `ticks`; true when the daily popup came up.
  bool load_at(long long ticks) {
    hub.now = ticks;
    hub.pm->CheckDailyReward();
    hub.frames(kPastTheDelay);
    bool daily = hub.shown() == "daily";
    if (daily) {
      hub.press("Placeholder/Close");
      hub.close_and_wait();
    }
    // Holds for a load without a reward too, which is why the wait counts from the last load and
    // not from the last reward.
    EXPECT_EQ(Get(hub.engine().prefs(), keys::LastOpened), std::to_string(ticks));
    return daily;
  }
  bool owned(const std::string& color) {
    auto* shop = hub.gm->_sm;
    // Drops the colours held in memory and loads them again, so the answer reflects what was
    // stored. at() throws if the name leads to an index out of range.
    shop->ColorsData.clear();
    shop->LoadColors();
    return shop->ColorsData.at(static_cast<size_t>(Colors::GetColorIndexByName(color)));
  }
  PopupsHub hub;
};

TEST_F(DailyReward, FirstLoadGrantsDayOneAndSchedulesTheReminders) {
  hub.now = kSomeDay;
  hub.pm->CheckDailyReward();
  EXPECT_TRUE(owned(hub.gm->DailyRewardColors[0])) << "granted at once, whenever the popup shows";
  hub.frames(kPastTheDelay);
  ASSERT_EQ(hub.shown(), "daily");
  EXPECT_EQ(days(), 1);
  EXPECT_EQ(Get(hub.engine().prefs(), keys::LastOpened), std::to_string(kSomeDay));
  tv::Node* middle = hub.pm->CurrentPopup->find("Placeholder/Middle");
  EXPECT_FALSE(middle->find("Day1/Locked")->active_self());
  EXPECT_TRUE(middle->find("Day1/ColorIcon")->active_self());
  EXPECT_TRUE(middle->find("Day2/Locked")->active_self());
  EXPECT_EQ(middle->find("Day2/ColorIcon")->get<tv::ImageWidget>()->color,
            Colors::GetColor(hub.gm->DailyRewardColors[1]).to_color());
  EXPECT_TRUE(owned(hub.gm->DailyRewardColors[0]));
  EXPECT_FALSE(owned(hub.gm->DailyRewardColors[1]));
  EXPECT_EQ(Get(hub.engine().prefs(), keys::ShowBadge), 1);

  // The reminders are cancelled once and two are set, 24 hours (86400 s) and 36 hours (129600 s)
  // after this load.
  ASSERT_EQ(hub.notifications->scheduled.size(), 2u);
  EXPECT_EQ(hub.notifications->cancels, 1);
  EXPECT_DOUBLE_EQ(hub.notifications->scheduled[0].delay_seconds, 86400);
  EXPECT_DOUBLE_EQ(hub.notifications->scheduled[1].delay_seconds, 129600);
  EXPECT_EQ(hub.notifications->scheduled[0].message, "Remember to claim your daily reward in Tolvane!");
}

TEST_F(DailyReward, NeedsTwentyFourHoursBetweenTwoLoads) {
  const long long h = kTicksPerHour;
  EXPECT_TRUE(load_at(kSomeDay));
  // The gap is taken from the load before: 23 hours here, 46 - 23 = 23 on the next line, also too
  // short, and later 70 - 46 = 24, which shows that exactly a day is enough.
  EXPECT_FALSE(load_at(kSomeDay + 23 * h));
  EXPECT_FALSE(load_at(kSomeDay + 46 * h)) << "the wait starts again from the load 23 h in";
  EXPECT_EQ(days(), 1);
  EXPECT_TRUE(load_at(kSomeDay + 70 * h));
  EXPECT_EQ(days(), 2);
  tv::Node* popup = nullptr;
  // Day 2's popup shows day 1 done and grants day 2's colour.
  hub.now = kSomeDay + 94 * h;
  // The load at 70 hours left the count at 2, so it is put back to 1 for the check to reach day 2
  // again. The gap of 94 - 70 = 24 hours satisfies the wait.
  Set(hub.engine().prefs(), keys::DaysInRow, 1);
  hub.pm->CheckDailyReward();
  hub.frames(kPastTheDelay);
  popup = hub.pm->CurrentPopup.get();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->find("Placeholder/Middle/Day1/Checkmark")->active_self());
  EXPECT_FALSE(popup->find("Placeholder/Middle/Day1/ColorIcon")->active_self());
  EXPECT_FALSE(popup->find("Placeholder/Middle/Day2/Locked")->active_self());
  EXPECT_TRUE(owned(hub.gm->DailyRewardColors[1]));
}

TEST_F(DailyReward, ThePlayerSeesTheLevelFirstAndNoStrokeOrRideIsCovered) {
  hub.gm->LevelState = "drawing";
  hub.pm->CheckDailyReward();
  // kPastTheDelay ends 5 frames after the delay, so this stops 10 frames short of it. The 40
  // frames stepped with the pointer down then run 30 past the delay.
  hub.frames(kPastTheDelay - 15);
  EXPECT_EQ(hub.shown(), "") << "the level shows first";
  hub.engine().input().pointer_down({900, 500});  // a stroke under way
  hub.frames(40);
  EXPECT_EQ(hub.shown(), "");
  // The ride begins before the pointer is let go, with no frame stepped in between, so there is no
  // moment at which the popup would be free to appear.
  hub.gm->LevelState = "playing";
  hub.engine().input().pointer_up({950, 520});
  hub.frames(40);
  EXPECT_EQ(hub.shown(), "") << "nor on a ride";
  hub.gm->LevelState = "completed";
  hub.frames(2);
  EXPECT_EQ(hub.shown(), "daily");
}

// No social network or no page to share: no share button. With both, it looks live and a press
// before signing in says why it shares nothing.
TEST_F(DailyReward, TheShareButtonShowsOnlyWhereSharingCanWork) {
  hub.pm->CheckDailyReward();
  hub.frames(kPastTheDelay);
  ASSERT_EQ(hub.shown(), "daily");
  EXPECT_FALSE(hub.pm->CurrentPopup->find("Placeholder/FunctionButton")->active_self()) << "no network";
  hub.press("Placeholder/Close");
  hub.close_and_wait();

  hub.engine().add_module<tvtest::FakeSocialNetwork>(hub.engine());
  for (const char* page : {"", "https://example.com/invite"}) {
    SCOPED_TRACE(page);
    hub.engine().settings().set("share_page_invite", page);
    // Asked for directly, without the daily check or its delay. Whether the share button shows is
    // settled for each popup as it comes up, so the network and page set since the last one count.
    hub.spawn("daily");
    hub.frames(2);
    ASSERT_EQ(hub.shown(), "daily");
    tv::Node* share = hub.pm->CurrentPopup->find("Placeholder/FunctionButton");
    EXPECT_EQ(share->active_self(), *page != 0);
    if (*page) {
      tv::Node* note = share->find_child("Overlay");
      EXPECT_FALSE(note->active_self()) << "nothing greys the button out";
      hub.press("Placeholder/FunctionButton");
      hub.frames(1);
      EXPECT_EQ(hub.shown(), "daily");
      EXPECT_TRUE(note->active_in_hierarchy());
      EXPECT_EQ(note->get<tv::TextWidget>()->text, "Sign in from Settings to share your reward.");
    }
    hub.press("Placeholder/Close");
    hub.close_and_wait();
  }
}

TEST_F(DailyReward, StopsAfterDayFiveAndCountsABackwardClockAsAGap) {
  const long long h = kTicksPerHour;
  Set(hub.engine().prefs(), keys::LastOpened, std::to_string(kSomeDay));
  Set(hub.engine().prefs(), keys::DaysInRow, 3);
  // The clock is 30 hours behind the stored load. The gap counts by its size, 30 against the 24
  // needed, so day 4 is granted.
  EXPECT_TRUE(load_at(kSomeDay - 30 * h));
  EXPECT_EQ(days(), 4);

  Set(hub.engine().prefs(), keys::DaysInRow, 5);
  // Even a gap of 500 hours neither brings a sixth day nor starts the row again.
  EXPECT_FALSE(load_at(kSomeDay + 500 * h));
  EXPECT_EQ(days(), 5);
}

TEST_F(DailyReward, DamagedLastOpenedCountsFromNow) {
  Set(hub.engine().prefs(), keys::LastOpened, "yesterday");
  Set(hub.engine().prefs(), keys::DaysInRow, 2);
  // Text that is not a number is taken as a load made just now, so the gap is 0 and no reward is
  // due. The count is kept, and load_at() checks that a proper time has replaced the text.
  EXPECT_FALSE(load_at(kSomeDay));
  EXPECT_EQ(days(), 2);
}

TEST(LocalTime, TicksCountFromTheYearOne) {
  // 1 January 1970 is 621 355 968 000 000 000 ticks; local time is within a day of universal time.
  auto unix_seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // A tick is 100 nanoseconds, so a second has 10,000,000 of them.
  long long utc_ticks = 621'355'968'000'000'000LL + static_cast<long long>(unix_seconds) * 10'000'000LL;
  // Time zones run from 12 hours behind universal time to 14 ahead, so a day bounds the difference
  // whatever zone the machine is set to.
  EXPECT_LE(std::llabs(LocalTicksNow() - utc_ticks), 24 * kTicksPerHour);
}

TEST(AfterLevelOffer, DrawWindowsShrinkWithTheCandidates) {
  const std::vector<std::string> one = {"mobile"}, three = {"social", "share", "rate"};
  struct Case {
    const std::vector<std::string>* candidates;
    int draw;
    std::string chosen;
  };
  // One candidate gets the draws 0 to 39. Three get 13 each, which is 40 / 3 rounded down: 0 to
  // 12, 13 to 25 and 26 to 38, so draw 39 is left over and offers nothing.
  const Case cases[] = {{&one, 0, "mobile"},   {&one, 39, "mobile"},  {&one, 40, ""},
                        {&one, 100, ""},       {&three, 0, "social"}, {&three, 12, "social"},
                        {&three, 13, "share"}, {&three, 25, "share"}, {&three, 26, "rate"},
                        {&three, 38, "rate"},  {&three, 39, ""},      {&three, 100, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(PopupsManager::ChooseOffer(*c.candidates, c.draw), c.chosen)
        << c.candidates->size() << " " << c.draw;
  EXPECT_EQ(PopupsManager::ChooseOffer({}, 0), "");
}

TEST(AfterLevelOffer, CandidatesFollowThePlatformAndTheAnswers) {
  PopupsHub hub;
  tv::Preferences& prefs = hub.engine().prefs();
  // The order is part of the result, since ChooseOffer() gives the lowest draws to the first
  // candidate. Below, a mobileAd count of 3 and a stored social answer each take their kind off
  // the list.
  EXPECT_EQ(hub.pm->OfferCandidates(), (std::vector<std::string>{"social", "mobile"}));
  Set(prefs, keys::mobileAd, 3);
  Set(prefs, keys::social, 1);
  EXPECT_TRUE(hub.pm->OfferCandidates().empty());

  hub.gm->platform = "android";
  Set(prefs, keys::social, 0);
  hub.gm->FacebookConnected = true;
  EXPECT_EQ(hub.pm->OfferCandidates(), (std::vector<std::string>{"social", "share", "rate"}));
  Set(prefs, keys::rate, 1);
  EXPECT_EQ(hub.pm->OfferCandidates(), (std::vector<std::string>{"social", "share"}));
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

TEST(PopupScreenshot, DailyPopupOverADimmedScreen) {
  // Day 1 (the first level load) and day 2 (one day done, one granted today).
  for (int before : {0, 1}) {
    SCOPED_TRACE(before);
    test::PopupsHub hub;
    Set(hub.engine().prefs(), keys::DaysInRow, before);
    // The 25 hours are past the 24 needed, so the check raises the count from 1 to 2. The first
    // load needs no earlier time to grant day 1.
    if (before > 0)
      Set(hub.engine().prefs(), keys::LastOpened, std::to_string(test::kSomeDay - 25 * kTicksPerHour));
    hub.pm->CheckDailyReward();
    hub.frames(kPastTheDelay + 30);  // past the opening animation
    ASSERT_EQ(hub.shown(), "daily");
    auto dir = std::filesystem::path(TOLVANE_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    tv::Engine& e = hub.engine();
    ASSERT_TRUE(e.display().save_png(dir / fmt::format("popup_daily_day{}.png", before + 1)));
    // Averages the three top bytes of the pixel and leaves out the lowest, so white gives (255 +
    // 255 + 255) / 3 = 255.
    auto brightness = [&](int x, int y) {
      std::uint32_t p = e.display().read_pixel(x, y);
      return static_cast<int>(((p >> 24) + ((p >> 16) & 255) + ((p >> 8) & 255)) / 3);
    };
    EXPECT_LT(brightness(20, 20), 140) << "the backdrop dims what lies behind";
    EXPECT_GT(brightness(e.display().width() / 2 - 400, e.display().height() / 2 + 120), 220)
        << "a white panel";
  }
}

TEST(PopupScreenshot, QuestionAndSocialPages) {
  for (const char* kind : {"confirmation", "social", "mobile"}) {
    test::PopupsHub hub;
    // The question and label go to the three kinds alike. The hub's default links are what let
    // social and mobile pass their conditions.
    hub.pm->start_routine(hub.pm->SpawnPopup(kind, "Are you sure you want to quit the game?", "QUIT", 0));
    hub.frames(30);
    ASSERT_EQ(hub.shown(), kind);
    auto dir = std::filesystem::path(TOLVANE_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(hub.engine().display().save_png(dir / fmt::format("popup_{}.png", kind)));
  }
}

}  // namespace
}  // namespace tolvane
