// The leaderboard of the completed screen: friends from the stats server, house players filling
// the board, the player's own row, the order of the rows and what each row shows.
#include <gtest/gtest.h>

#include <set>

#include "levels/levels_manager.h"
#include "online/online_game.h"
#include "platform/render/graphics.h"
#include "platform/render/sprites.h"
#include "platform/ui/animator.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/rider_preview.h"

namespace tolvane {
namespace {

// Wraps records in the page text the reply parser expects around them. The lead is 56 + 15 = 71
// characters, which the resize cuts by one, so the records start at offset 70; 24 characters close
// the reply.
std::string Framed(const std::string& records) {
  std::string lead = std::string(56, '<') + "color:#000'>Fri";
  lead.resize(70, '.');
  return lead + records + std::string(24, '>');
}

// One record ends in ';', so several can be joined by plain concatenation. The time is passed as
// text, which lets a test send one that is not a number.
std::string Record(const std::string& name, int score, const std::string& time, const std::string& fbid) {
  return "Friend name:" + name + "|Friend score:" + std::to_string(score) + "|Friend time:" + time +
         "|Friend fbid:" + fbid + "|Friend FbName:;";
}

// Tests fill AllPlayers through Fetch or by hand, then call Build to turn the list and the
// player's best into rows under content_. CurrentLevel picks the level for both steps, so it must
// be set first.
class LeaderboardTest : public tvtest::OnlineGameTest {
 protected:
  void SetUp() override {
    OnlineGameTest::SetUp();
    content_ = hub()->CompletedCanvas->find("RightSide/PlayersList/Content");
    ASSERT_NE(content_, nullptr);
    if (content_->tag() != "LeaderboardItemsParent") content_->set_tag("LeaderboardItemsParent");
    // House players are drawn at random, so a fixed seed makes each test start from the same draw.
    engine().random().seed(11);
  }

  // The board of level index `level` with the player's best, after the fetch has ended.
  void Fetch(int level) {
    // The current level must match the one asked for, since a reply for another level is dropped.
    hub()->CurrentLevel = level;
    // Emptying the list first makes its size afterwards the number of players this fetch brought.
    board().AllPlayers.clear();
    run(board(), board().GetOtherPlayers(level));
  }
  void Build(int bestScore, float bestTime) {
    // The best goes into the level that CurrentLevel points at, the same one the player's row is
    // made from.
    Level& l = hub()->_lms->AllLevels[static_cast<size_t>(hub()->CurrentLevel)];
    l.BestScore = bestScore;
    l.BestTime = bestTime;
    board().CreateLeaderboard();
  }
  std::string Text(size_t row, const char* path) {
    tv::Node* n = content_->child(row).find(path);
    return n && n->get<tv::TextWidget>() ? n->get<tv::TextWidget>()->text : "<none>";
  }
  // Names come in child order, from the top of the board down, so comparing the list checks the
  // sorting too.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (size_t i = 0; i < content_->child_count(); ++i) out.push_back(Text(i, "Name"));
    return out;
  }

  // Points at a node of the completed screen found in SetUp; the fixture does not own it.
  tv::Node* content_ = nullptr;
};

TEST_F(LeaderboardTest, NotSignedInTheBoardIsTheEightHousePlayersAndThePlayer) {
  // A well-framed reply is still refused while the player is not signed in.
  server_.set_reply("/get", {200, Framed(Record("Ann", 99, "1.0", "1"))});
  hub()->FacebookConnected = false;
  profile().PlayerName = "Rin";
  Fetch(0);
  // The player is not in the list yet: Build adds that row, which makes the nine counted below.
  ASSERT_EQ(board().AllPlayers.size(), 8u);
  Build(60, 3.5f);

  ASSERT_EQ(content_->child_count(), 9u);
  for (size_t k = 0; k < 9; ++k) EXPECT_EQ(content_->child(k).name(), "LeaderboardItem" + std::to_string(k));
  // The player's 60 beats the highest house score for this level, 55.
  EXPECT_EQ(Text(0, "Name"), "Rin");  // the best score of all is on top
  EXPECT_EQ(Text(0, "ScoreHolder/ScoreText"), "60");
  EXPECT_EQ(Text(0, "TimeHolder/TimeText"), "00:03.50");
  // Level 1's house players below, by score: Pelric 55, Kelvo 33, Yovan 22, Tarrin 20, Meskin 16, ...
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"Rin", "Vantle Pelric", "Vantle Kelvo", "Vantle Yovan", "Vantle Tarrin",
                                      "Vantle Meskin", "Vantle Ivetta", "Vantle Rulka", "Vantle Lunessa"}));
  EXPECT_EQ(Text(8, "ScoreHolder/ScoreText"), "0");
  EXPECT_EQ(Text(8, "TimeHolder/TimeText"), "00:07.18");
  auto* avatar = content_->child(8).find("AvatarHolder/AvatarMask/Avatar")->get<tv::ImageWidget>();
  // The last row is Lunessa, eighth in the house table, so her picture is the one at index 7.
  EXPECT_EQ(avatar->sprite, hub()->Avatars[7]);
}

TEST_F(LeaderboardTest, FriendsComeFirstAndHousePlayersFillUpToFour) {
  hub()->FacebookConnected = true;
  auto ann = std::make_shared<Friend>();
  // The ID matches the fbid of Ann's record, which is how her row gets the picture named here, as
  // the record carries none.
  ann->ID = "1";
  ann->Avatar = "Avatar3";
  profile().AllFriends = {ann};
  struct Case {
    const char* what;
    std::string records;
    size_t friends;
    // Rows are the larger of 4 and the number of friends: one friend leaves three places for house
    // players, five friends leave none.
    size_t rows;
  };
  // The second record has an empty name and still counts as a friend; the third has a time that is
  // not a number and is skipped, so a + b + bad + a gives three.
  const std::string a = Record("Ann", 40, "5.5", "1"), b = Record("", 30, "6", "2"),
                    bad = Record("Bad", 1, "x", "3");
  const Case cases[] = {
      {"no records", "", 0, 4},
      {"one record", a, 1, 4},
      {"three and a bad one", a + b + bad + a, 3, 4},
      {"four records", a + b + a + b, 4, 4},
      {"five records", a + b + a + b + a, 5, 5},
  };
  for (const Case& c : cases) {
    server_.set_reply("/get", {200, Framed(c.records)});
    Fetch(4);
    ASSERT_EQ(board().AllPlayers.size(), c.rows) << c.what;
    // House names start with "Vantle ", so comparing that with i >= friends checks both parts at
    // once: friends on top, house players in all rows after them.
    for (size_t i = 0; i < c.rows; ++i)
      EXPECT_EQ(board().AllPlayers[i].Name.rfind("Vantle ", 0) == 0, i >= c.friends)
          << c.what << " row " << i;
  }
  server_.set_reply("/get", {200, Framed(a)});
  Fetch(4);
  EXPECT_EQ(board().AllPlayers[0].Name, "Ann");
  EXPECT_EQ(board().AllPlayers[0].HighScore, 40);
  EXPECT_FLOAT_EQ(board().AllPlayers[0].BestTime, 5.5f);
  EXPECT_EQ(board().AllPlayers[0].Avatar, "Avatar3");

  // A server error falls back to the eight house players.
  server_.set_reply("/get", {500, Framed(a)});
  Fetch(4);
  // The body is the good one used just before, so the status alone causes the fallback, and that
  // brings all eight house players instead of filling up to four.
  EXPECT_EQ(board().AllPlayers.size(), 8u);
}

TEST_F(LeaderboardTest, AReplyForALevelAlreadyLeftIsDropped) {
  hub()->FacebookConnected = false;
  hub()->CurrentLevel = 0;
  board().AllPlayers.clear();
  // The routine is started but not waited for, so the level can change while its request is still
  // open.
  tv::RoutineHandle first = board().start_routine(board().GetOtherPlayers(0));
  hub()->CurrentLevel = 1;
  board().AllPlayers.clear();
  tv::RoutineHandle second = board().start_routine(board().GetOtherPlayers(1));
  ASSERT_TRUE(tvtest::frames_until_answered(engine(), [&] { return !first.running() && !second.running(); }));
  // Both requests went out, so the first was dropped when its answer came and not before it was
  // sent.
  EXPECT_EQ(server_.requests_to("/get").size(), 2u);
  // If both replies had been kept there would be sixteen players.
  ASSERT_EQ(board().AllPlayers.size(), 8u);
  // Level 2's house players, not level 1's.
  std::multiset<float> times, expected;
  for (auto& p : board().AllPlayers) times.insert(p.BestTime);
  for (auto& p : VantlePlayers::instance->AllLevelsAllPlayers[1].AllLevelPlayers) expected.insert(p.BestTime);
  // Times are compared without regard to order, because the draw shuffles the players; a multiset
  // keeps equal times apart from missing ones.
  EXPECT_EQ(times, expected);
}

TEST_F(LeaderboardTest, AnEmptyOrBlankNameIsListedAsYou) {
  // An empty name and a single space become "You", but two spaces are kept as they are.
  for (auto [name, shown] : {std::pair{"", "You"}, {" ", "You"}, {"  ", "  "}, {"Rin", "Rin"}}) {
    profile().PlayerName = name;
    hub()->CurrentLevel = 0;
    board().AllPlayers.clear();
    // Rows of the last pass are removed from the end down, so the remaining indexes stay valid
    // whether or not a child leaves the list at once. With no rows the loop does not run.
    for (size_t i = content_->child_count(); i-- > 0;) engine().destroy(content_->child(i));
    game_.frames(1);
    Build(1, 1);
    // The list was emptied before Build, so the player is its only entry and therefore the front
    // one.
    EXPECT_EQ(board().AllPlayers.front().Name, shown) << '"' << name << '"';
  }
}

// A long name is cut short with an ellipsis and ends before the score badge; a short one is kept.
TEST_F(LeaderboardTest, ALongNameEndsBeforeTheScoreBadge) {
  struct Case {
    const char* name;
    bool cut;
  } cases[] = {{"Rin", false}, {"Ada Lovelace the", true}, {"Åsa Öberg-Ødegård", true}};
  auto& graphics = *engine().module<tv::Graphics>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    profile().PlayerName = c.name;
    hub()->CurrentLevel = 0;
    board().AllPlayers.clear();
    for (size_t i = content_->child_count(); i-- > 0;) engine().destroy(content_->child(i));
    game_.frames(1);
    Build(647, 2.63f);
    // The player's place depends on the sorting, so it is looked up by the LocalPlayer flag; the
    // same index then serves for the row, as rows follow the list.
    size_t mine = 0;
    while (mine < board().AllPlayers.size() && !board().AllPlayers[mine].LocalPlayer) ++mine;
    ASSERT_LT(mine, content_->child_count());
    tv::Node& row = content_->child(mine);
    const std::string shown = Text(mine, "Name");
    // In UTF-8 this is one character but three bytes, and the sizes below count bytes.
    const std::string ellipsis = "\u2026";
    if (!c.cut) {
      EXPECT_EQ(shown, c.name);
      continue;
    }
    // Without this the subtraction in the next check would wrap around for a text shorter than the
    // ellipsis.
    ASSERT_GT(shown.size(), ellipsis.size());
    ASSERT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis);
    const std::string kept = shown.substr(0, shown.size() - ellipsis.size());
    EXPECT_GT(kept.size(), 3u) << "most of the name is kept";
    EXPECT_EQ(std::string(c.name).rfind(kept, 0), 0u) << "a beginning of the name, cut between characters";
    // A byte whose top two bits are both set begins a multi-byte character, so it cannot be the
    // last one kept. "Å" is C3 85: a cut after C3 gives C0 and fails, while 85 gives 80 and
    // passes.
    EXPECT_NE(static_cast<unsigned char>(kept.back()) & 0xC0, 0xC0u) << "no half character";
    auto* text = row.find("Name")->get<tv::TextWidget>();
    const tv::Rectangle name_box = row.find("Name")->get<tv::RectTransform>()->reference_rect();
    const tv::Rectangle badge = row.find("ScoreHolder")->get<tv::RectTransform>()->reference_rect();
    // The measured width is added to the name's left edge, since its box may be wider than the
    // text; the sum must stay left of the badge.
    EXPECT_LT(name_box.min.x + graphics.measure_text(shown, text->style(1, 1)).x, badge.min.x);
  }
}

TEST_F(LeaderboardTest, EqualScoresGoByTimeAndEqualRowsKeepTheirOrder) {
  // Level 3: every house player has 50; the player ties with Yovan at 4.79 s and comes after him.
  profile().PlayerName = "Rin";
  hub()->CurrentLevel = 2;
  board().AllPlayers.clear();
  // An amount of 0 brings in all eight house players, as the nine rows below show.
  board().AddVantlePlayers(0);
  // With scores level the shorter time goes first. The player joins after the house players, so a
  // sort that keeps equal rows in order leaves Rin behind Yovan.
  Build(50, 4.79f);
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"Vantle Tarrin", "Vantle Kelvo", "Vantle Meskin", "Vantle Yovan", "Rin",
                                      "Vantle Rulka", "Vantle Ivetta", "Vantle Pelric", "Vantle Lunessa"}));
}

TEST_F(LeaderboardTest, HousePlayersAreDrawnWithoutRepeatsFromTheSeededSource) {
  auto draw = [&](std::uint32_t seed, int amount) {
    // Seeding inside the helper makes each draw depend on its arguments alone, not on the draws
    // before it.
    engine().random().seed(seed);
    hub()->CurrentLevel = 0;
    board().AllPlayers.clear();
    board().AddVantlePlayers(amount);
    std::vector<std::string> names;
    for (auto& p : board().AllPlayers) names.push_back(p.Name);
    return names;
  };
  const auto all = draw(3, 8);
  // A set drops duplicates, so eight names left in it means no player was drawn twice.
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 8u);
  EXPECT_EQ(draw(3, 8), all);
  const auto four = draw(4, 4);
  EXPECT_EQ(std::set<std::string>(four.begin(), four.end()).size(), 4u);

  const VantlePlayers& table = *VantlePlayers::instance;
  // Rows 26 and 29 are read below, so a shorter table must stop the test here.
  ASSERT_EQ(table.AllLevelsAllPlayers.size(), 30u);
  const VantlePlayer& lunessa = table.AllLevelsAllPlayers[0].AllLevelPlayers[7];
  // The table holds the bare name; the "Vantle " in front of it on the board is added when the
  // player joins the list.
  EXPECT_EQ(lunessa.Name, "Lunessa");
  EXPECT_EQ(lunessa.HighScore, 0);
  EXPECT_FLOAT_EQ(lunessa.BestTime, 7.18f);
  EXPECT_EQ(lunessa.Avatar, hub()->Avatars[7]);
  const VantlePlayer& ivetta27 = table.AllLevelsAllPlayers[26].AllLevelPlayers[6];
  EXPECT_EQ(ivetta27.HighScore, 80);
  EXPECT_FLOAT_EQ(ivetta27.BestTime, 17.46f);
  for (const VantlePlayer& p : table.AllLevelsAllPlayers[29].AllLevelPlayers)
    EXPECT_EQ(p.HighScore + p.BestTime, 0);
}

TEST_F(LeaderboardTest, ThePlayersRowIsHighlightedWithTheDrawnRider) {
  PlayerManager& pm = profile();
  pm.PlayerName = "Rin";
  pm.PlayerGender = PlayerGender::female;
  pm.PlayerColor = "green2";
  pm.AccessoriesColor = "pink1";
  // Four accessories are worn but one sits on the shirt, so just three may appear on the head.
  for (const char* worn : {"helmet", "glassesHead", "glassesShirt", "bandana"})
    pm.PlayerAccessories[static_cast<size_t>(Accessories::GetIndexByName(worn))] = true;
  hub()->CurrentLevel = 0;
  board().AllPlayers.clear();
  Build(5, 9);
  ASSERT_EQ(content_->child_count(), 1u);
  tv::Node& row = content_->child(0);

  const tv::Color teal{18 / 255.0f, 205 / 255.0f, 212 / 255.0f, 1};
  EXPECT_EQ(row.find("Bg")->get<tv::ImageWidget>()->color, teal);
  // The two masks are alternatives: the drawn rider replaces the picture while the player is not
  // signed in.
  EXPECT_FALSE(row.find("AvatarHolder/AvatarMask")->active_self());
  EXPECT_TRUE(row.find("AvatarHolder/PlayerAvatarMask")->active_self());
  tv::Node& head = *row.find("AvatarHolder/PlayerAvatarMask/LocalPlayerAvatar/Head");
  EXPECT_EQ(head.get<tv::ImageWidget>()->sprite, hub()->CurrentHead());
  EXPECT_EQ(head.get<tv::ImageWidget>()->color, Colors::HeadTint("green2"));
  // Shown on the board only, highest sort order first: bandana 5, glassesHead 4, helmet 3.
  ASSERT_EQ(head.child_count(), 3u);
  const char* order[] = {"bandana", "glassesHead", "helmet"};
  for (size_t i = 0; i < 3; ++i) {
    tv::Node& a = head.child(i);
    EXPECT_EQ(a.name(), order[i]);
    // The expected places are worked out for the head's actual width, so the check holds at
    // whatever size the row gives it.
    const PreviewPlace on = AccessoriesOnHead(
        game_.engine(), head.get<tv::RectTransform>()->size().x,
        game_.engine().module<tv::Graphics>())[static_cast<size_t>(Accessories::GetIndexByName(order[i]))];
    EXPECT_EQ(a.get<tv::RectTransform>()->anchored_position(), on.centre);
    EXPECT_EQ(a.get<tv::RectTransform>()->size_delta(), on.size);
    EXPECT_EQ(a.local_rotation(), on.angle);
    EXPECT_EQ(a.get<tv::ImageWidget>()->sprite, hub()->GetAccessorySprite(order[i]));
    EXPECT_EQ(a.get<tv::ImageWidget>()->color, Colors::GetColor("pink1").to_color());
  }

  // Worn as in a level: the helmet centred over the head and raised onto its top.
  tv::Node& helmet = *head.find_child("helmet");
  EXPECT_NEAR(helmet.get<tv::RectTransform>()->anchored_position().x, 0, 20);
  EXPECT_GT(helmet.get<tv::RectTransform>()->anchored_position().y, 0);

  // The completed screen shows the row in its colour.
  hub()->CompletedCanvas->set_active(true);
  // The screen opens through its animator, so the flag is set and 60 frames are run before a pixel
  // is read.
  if (auto* opening = hub()->CompletedCanvas->get<tv::Animator>()) opening->set_bool("OpenFinish", true);
  game_.frames(60);
  tv::Rectangle bg = row.find("Bg")->get<tv::RectTransform>()->pixel_rect();
  const std::uint32_t px =
      engine().display().read_pixel(int(bg.min.x + bg.width() * 0.4f), int(bg.center().y));
  // The pixel holds red in its top byte, then green and blue. The targets are the teal's own 18,
  // 205 and 212, with 12 either way for drawing differences.
  EXPECT_NEAR(int(px >> 24), 18, 12);
  EXPECT_NEAR(int((px >> 16) & 255), 205, 12);
  EXPECT_NEAR(int((px >> 8) & 255), 212, 12);
}

TEST_F(LeaderboardTest, SignedInThePlayersRowShowsTheSocialPicture) {
  auto& sprites = engine().module<tv::Graphics>()->sprites();
  // The row refers to the picture by name, so the image has to be registered before Build.
  ASSERT_TRUE(sprites.add_image("TestPicture", 2, 2, std::vector<std::uint32_t>(4, 0xFF00FF00u)));
  hub()->FacebookConnected = true;
  profile().FacebookPicture = "TestPicture";
  hub()->CurrentLevel = 0;
  board().AllPlayers.clear();
  Build(5, 9);
  tv::Node& row = content_->child(0);
  // Signing in turns the two masks round: the picture is shown and the drawn rider hidden,
  // although this is still the player's own row.
  EXPECT_TRUE(row.find("AvatarHolder/AvatarMask")->active_self());
  EXPECT_FALSE(row.find("AvatarHolder/PlayerAvatarMask")->active_self());
  EXPECT_EQ(row.find("AvatarHolder/AvatarMask/Avatar")->get<tv::ImageWidget>()->sprite, "TestPicture");
}

}  // namespace
}  // namespace tolvane
