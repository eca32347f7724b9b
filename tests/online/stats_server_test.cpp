// The stats-server requests as the server receives them, and the reading of the friends' reply.
#include "online/stats_server.h"

#include <gtest/gtest.h>

#include <cctype>

#include "game/preference_keys.h"
#include "levels/level_manager.h"
#include "online/online_game.h"
#include "platform/log.h"
#include "platform/net/md5.h"

namespace tolvane {
namespace {

using tvtest::form_value;
using tvtest::parse_form;

// True when `text` has the shape of `pattern`: "d" stands for a digit, every other character for itself.
bool Shaped(const std::string& text, std::string_view pattern) {
  // Unequal lengths are refused first, so one index is valid for both strings in the loop below.
  if (text.size() != pattern.size()) return false;
  // A "d" in the pattern accepts "0" to "9". The cast matters because isdigit is undefined for a
  // negative char, which a non-ASCII byte can be.
  for (size_t i = 0; i < text.size(); ++i)
    if (pattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i])
      return false;
  return true;
}

// Keeps the order and the repeats of the fields, so comparing the result with a list checks the
// order on the wire as well as which fields are present.
std::vector<std::string> names_of(const tv::FormFields& fields) {
  std::vector<std::string> out;
  for (auto& [n, v] : fields) out.push_back(n);
  return out;
}

// Shares two shortcuts among the request tests: the installation's id as the preferences hold it,
// and the parsed form of the newest request to a path.
class StatsServerTest : public tvtest::OnlineGameTest {
 protected:
  std::string vantle_id() { return Get(engine().prefs(), keys::VantleID); }
  // With no request to the path the result is an empty field list, so back() is not called on an
  // empty vector and the comparisons in the test report the absence.
  tv::FormFields last(const std::string& path) {
    auto r = server_.requests_to(path);
    return r.empty() ? tv::FormFields{} : parse_form(r.back().body);
  }
};

TEST_F(StatsServerTest, ThePlayerRecordRegistersOnlyOnceTheServerTookIt) {
  // The exact order in which the fields of the player record go out. It is compared for both an
  // unregistered and a registered player, because registration empties fields but does not remove
  // them.
  const std::vector<std::string> order = {"playerIdPOST",      "playerNamePOST",       "playerFbNamePOST",
                                          "playerEmailPOST",   "playerGenderPOST",     "playerRegDatePOST",
                                          "playerRegTimePOST", "playerPlatformPOST",   "PlayerVantleIdPOST",
                                          "TablePOST",         "updatePlayerInfoPOST", "unityHashPOST"};
  PlayerManager& pm = profile();
  pm.PlayerName = "Rin";

  // First Play without network success: registration fields go out, the player stays unregistered.
  server_.set_reply("/set", {503, "busy"});
  // The 503 reply makes this post fail after it was sent: the request is there to inspect, but the
  // player must not count as registered.
  run(pm, pm.PostPlayerInfo());
  tv::FormFields first = last("/set");
  EXPECT_EQ(names_of(first), order);
  EXPECT_EQ(form_value(first, "playerIdPOST"), "");
  EXPECT_EQ(form_value(first, "playerNamePOST"), "Rin");
  EXPECT_EQ(form_value(first, "playerGenderPOST"), "");
  // The shape is compared and not the value. For example, "03/03/2021" fits, while "3/3/2021"
  // fails on its length.
  EXPECT_TRUE(Shaped(form_value(first, "playerRegDatePOST"), "dd/dd/dddd"));
  // The time starts with a space, so the date and time fields joined end to end read like the text
  // of stats::DateTimeText, "03/03/2021 04:05:06".
  EXPECT_TRUE(Shaped(form_value(first, "playerRegTimePOST"), " dd:dd:dd"));
  EXPECT_EQ(form_value(first, "playerPlatformPOST"), "linux");
  EXPECT_EQ(form_value(first, "PlayerVantleIdPOST"), vantle_id());
  EXPECT_EQ(form_value(first, "TablePOST"), "playersInfo");
  EXPECT_EQ(form_value(first, "updatePlayerInfoPOST"), "true");
  // The hash covers the installation's id followed by the salt and none of the player's fields, so
  // it stays the same when the name or the sign-in changes.
  EXPECT_EQ(form_value(first, "unityHashPOST"), tv::md5_hex(vantle_id() + tvtest::kSetSalt));
  // If a refused post set this flag, the next post would leave the registration fields empty and
  // the server would not receive them.
  EXPECT_EQ(Get(engine().prefs(), keys::Registered), 0);

  // After a sign-in, with the server answering: still unregistered, so the fields go out again.
  server_.set_reply("/set", {200, "ok"});
  pm.FacebookId = "10001";
  pm.FacebookName = "Rin Social";
  pm.FacebookEmail = "rin@example.org";
  pm.FacebookGender = "female";
  run(pm, pm.PostPlayerInfo());
  tv::FormFields second = last("/set");
  EXPECT_EQ(form_value(second, "playerIdPOST"), "10001");
  EXPECT_EQ(form_value(second, "playerFbNamePOST"), "Rin Social");
  EXPECT_EQ(form_value(second, "playerEmailPOST"), "rin@example.org");
  EXPECT_EQ(form_value(second, "playerGenderPOST"), "female");
  // Still filled, because the first post was refused. This request, answered with 200, is the one
  // that turns the flag to 1 below.
  EXPECT_NE(form_value(second, "playerRegDatePOST"), "");
  EXPECT_EQ(Get(engine().prefs(), keys::Registered), 1);

  // Registered: the three registration fields are empty from now on.
  run(pm, pm.PostPlayerInfo());
  tv::FormFields third = last("/set");
  // The emptied fields keep their names and places in the form.
  EXPECT_EQ(names_of(third), order);
  for (const char* field : {"playerRegDatePOST", "playerRegTimePOST", "playerPlatformPOST"})
    EXPECT_EQ(form_value(third, field), "") << field;
  // The first request had no FacebookId and this one has "10001", yet the hash is equal.
  EXPECT_EQ(form_value(third, "unityHashPOST"), form_value(first, "unityHashPOST"));
  // One request for each of the three runs: the refused first post is not repeated by itself.
  EXPECT_EQ(server_.requests_to("/set").size(), 3u);
}

TEST_F(StatsServerTest, TheLevelResultCarriesTheRunJustFinished) {
  tv::Node& node = engine().create_node("Level");
  node.set_tag("LevelManager");
  auto& lm = node.add<LevelManager>();
  // One frame passes before Score and StartTime are set, so nothing the component does in its
  // first frame can overwrite the values under test.
  game_.frames(1);
  lm.Score = 57;
  // Moves the start of the run 12.5 seconds into the past on the game clock, which is the elapsed
  // time expected in bestTimePOST.
  lm.StartTime = static_cast<float>(engine().clock().game_time() - 12.5);
  PlayerManager& pm = profile();
  pm.FacebookId = "777";
  run(pm, pm.PostLevelInfo(4));
  run(pm, pm.PostPlayerInfo());

  // Requests come in the order they were sent: index 0 is the level result and index 1 the player
  // record. The count is asserted first because both are indexed below.
  auto posts = server_.requests_to("/set");
  ASSERT_EQ(posts.size(), 2u);
  tv::FormFields level = parse_form(posts[0].body);
  EXPECT_EQ(names_of(level),
            (std::vector<std::string>{"highScorePOST", "bestTimePOST", "playerIdPOST", "PlayerVantleIdPOST",
                                      "TablePOST", "updatePlayerInfoPOST", "unityHashPOST"}));
  EXPECT_EQ(form_value(level, "highScorePOST"), "57");
  EXPECT_EQ(form_value(level, "bestTimePOST"), "12.5");
  EXPECT_EQ(form_value(level, "playerIdPOST"), "777");
  EXPECT_EQ(form_value(level, "PlayerVantleIdPOST"), vantle_id());
  // The number given to PostLevelInfo goes into the table name unchanged, 4 giving "level_4". The
  // friends' request counts differently: there 2 gives "level_3".
  EXPECT_EQ(form_value(level, "TablePOST"), "level_4");
  EXPECT_EQ(form_value(level, "updatePlayerInfoPOST"), "false");
  // One installation, one integrity field for both set-stats requests.
  EXPECT_EQ(form_value(level, "unityHashPOST"), form_value(parse_form(posts[1].body), "unityHashPOST"));
}

TEST_F(StatsServerTest, TheFriendsRequestListsEveryFriendAndItsOwnHash) {
  PlayerManager& pm = profile();
  // The hub's current level and the argument of GetOtherPlayers are both 2, counted from zero, and
  // the table asked for is "level_3".
  hub()->CurrentLevel = 2;
  pm.FacebookId = "900";
  run(board(), board().GetOtherPlayers(2));
  tv::FormFields alone = last("/get");
  // Without friends the allFriendsPOST[] field is left out altogether and not sent empty.
  EXPECT_EQ(names_of(alone),
            (std::vector<std::string>{"TablePOST", "playerIdPOST", "PlayerVantleIdPOST", "unityHashPOST"}));
  EXPECT_EQ(form_value(alone, "TablePOST"), "level_3");
  EXPECT_EQ(form_value(alone, "playerIdPOST"), "900");
  // The get-stats salt, taken as UTF-8 bytes.
  EXPECT_EQ(form_value(alone, "unityHashPOST"), tv::md5_hex(vantle_id() + tvtest::kGetSalt));
  // Reading and writing use different salts, so a hash taken from one kind of request does not fit
  // the other.
  EXPECT_NE(form_value(alone, "unityHashPOST"), tv::md5_hex(vantle_id() + tvtest::kSetSalt));

  // Each friend adds one more field of the same name, in the order of AllFriends, between the
  // table and the player's id. The whole list is compared below, so a lost repeat or a changed
  // order fails.
  for (const char* id : {"31", "42"}) {
    auto f = std::make_shared<Friend>();
    f->ID = id;
    pm.AllFriends.push_back(f);
  }
  run(board(), board().GetOtherPlayers(2));
  EXPECT_EQ(last("/get"), (tv::FormFields{{"TablePOST", "level_3"},
                                          {"allFriendsPOST[]", "31"},
                                          {"allFriendsPOST[]", "42"},
                                          {"playerIdPOST", "900"},
                                          {"PlayerVantleIdPOST", vantle_id()},
                                          {"unityHashPOST", form_value(alone, "unityHashPOST")}}));
}

TEST_F(StatsServerTest, WithoutAnEndpointNothingIsSentAndEachRequestFailsAtOnce) {
  // An empty address stands for no server. Both are emptied, since the test goes through a set
  // request and a get request.
  engine().settings().set("stats_set_endpoint", "");
  engine().settings().set("stats_get_endpoint", "");
  auto result = stats::Post(engine(), stats::Endpoint::SetStats, {{"a", "b"}});
  // Checked without running a frame: the result is already finished when Post returns, so a caller
  // waiting on it cannot hang.
  EXPECT_TRUE(result->done);
  EXPECT_FALSE(result->reply.ok);

  PlayerManager& pm = profile();
  run(pm, pm.PostPlayerInfo());
  // A request that was not sent counts as a failure, just like the 503 above, so the player stays
  // unregistered.
  EXPECT_EQ(Get(engine().prefs(), keys::Registered), 0);
  hub()->CurrentLevel = 0;
  // Emptied first, so the eight entries counted below come from this call.
  board().AllPlayers.clear();
  run(board(), board().GetOtherPlayers(0));
  EXPECT_EQ(board().AllPlayers.size(), 8u);  // offline: the house players fill the board
  EXPECT_TRUE(server_.requests().empty());
}

// --- The friends' reply -------------------------------------------------------------------------

// A reply as the server frames it: 70 characters before the records, 24 after.
std::string Framed(const std::string& records, const std::string& tag = "color:#000") {
  // The tag starts at offset 56. With its 10 characters and the 5 after it the lead is 71 long, so
  // the resize below cuts the last letter; a shorter tag would be padded with dots. Either way the
  // records begin at offset 70.
  std::string lead = std::string(56, '<') + tag + "'>Fri";
  lead.resize(70, '.');
  return lead + records + std::string(24, '>');
}

// Builds one record: key and value pairs separated by "|", closed by the ";" at which the reply is
// split.
std::string Record(const std::string& name, const std::string& score, const std::string& time,
                   const std::string& fbid, const std::string& fbname = "") {
  return "Friend name:" + name + "|Friend score:" + score + "|Friend time:" + time + "|Friend fbid:" + fbid +
         "|Friend FbName:" + fbname + ";";
}

TEST(FriendsReply, TheFrameDecidesWhetherTheReplyIsRead) {
  struct Case {
    const char* what;
    std::string body;
    bool connected;
    // No value means that the reply was not read at all; 0 means that it was read and held no
    // records.
    std::optional<size_t> records;
  };
  const std::string one = Record("Ann", "12", "3.5", "1");
  // The cases sit on both sides of each limit: 93 characters are refused and 94 accepted, and a
  // tag that differs in its last digit is refused. Text after the last ";" is not a record, so
  // "trailing" does not raise the count.
  const Case cases[] = {
      {"one character short of the frame", Framed("").substr(0, 93), true, std::nullopt},
      {"the shortest frame", Framed(""), true, 0},
      {"wrong colour tag", Framed(one, "color:#001"), true, std::nullopt},
      {"not signed in", Framed(one), false, std::nullopt},
      {"empty", "", true, std::nullopt},
      {"one record", Framed(one), true, 1},
      {"several records", Framed(one + Record("Bo", "1", "2", "2") + Record("Cy", "0", "9", "3")), true, 3},
      {"text after the last record", Framed(one + "trailing"), true, 1},
  };
  for (const Case& c : cases) {
    auto records = stats::SplitFriendsReply(c.body, c.connected);
    // Once both sides agree on having a value, the expected count can be dereferenced inside the
    // if.
    ASSERT_EQ(records.has_value(), c.records.has_value()) << c.what;
    if (records) {
      EXPECT_EQ(records->size(), *c.records) << c.what;
    }
  }
  // 70 characters in front and 24 behind, with nothing between.
  EXPECT_EQ(Framed("").size(), 94u);
  // A split record no longer carries its closing ";".
  EXPECT_EQ(stats::SplitFriendsReply(Framed(one), true)->front(), one.substr(0, one.size() - 1));
}

TEST(FriendsReply, RecordsAreReadByKeyAndBadNumbersAreSkipped) {
  // The keys come in another order than Record writes them, so reading by position would fail. The
  // name is present but empty.
  auto r = stats::ReadFriendRecord(
      "Friend fbid:55|Friend time:7.25|Friend FbName:Dee Social|Friend score:-3|Friend name:");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Name, "Dee Social");  // no game name: the social-network name
  EXPECT_EQ(r->HighScore, -3);
  EXPECT_FLOAT_EQ(r->BestTime, 7.25f);
  EXPECT_EQ(r->FbId, "55");
  // A value ends at the next "|" or, as here, at the end of the text. A missing key gives an empty
  // string.
  EXPECT_EQ(stats::GetStatsValue("Friend name:Eve|Friend score:9", "Friend score:"), "9");
  EXPECT_EQ(stats::GetStatsValue("Friend name:Eve", "Friend fbid:"), "");
  // 9000000000 is above 4294967295, so a score kept in 32 bits would not survive.
  EXPECT_EQ(stats::ReadFriendRecord("Friend name:Big|Friend score:9000000000|Friend time:1")->HighScore,
            9000000000);

  tv::LogCapture log;
  log.set_quiet(true);
  // One bad field spoils the whole record: digits followed by a letter, a word for the time,
  // "nan", which common number parsers accept, and a missing score. Each adds one "skipped" line
  // to the log.
  for (const char* bad :
       {"Friend name:A|Friend score:12x|Friend time:1.5", "Friend name:B|Friend score:1|Friend time:fast",
        "Friend name:C|Friend score:1|Friend time:nan", "Friend name:D|Friend time:2"})
    EXPECT_FALSE(stats::ReadFriendRecord(bad)) << bad;
  EXPECT_EQ(log.count("skipped"), 4);
}

TEST(StatsText, NumbersDatesAndPlatformsAsTheServerReadsThem) {
  EXPECT_EQ(stats::GeneralNumber(12.5f), "12.5");
  // The nearest float to 3.92 is slightly off, and printing more digits than it holds would show
  // the error.
  EXPECT_EQ(stats::GeneralNumber(3.92f), "3.92");
  // Seven significant digits remain: 123.456789 is rounded to 123.4568.
  EXPECT_EQ(stats::GeneralNumber(123.456789f), "123.4568");
  EXPECT_EQ(stats::GeneralNumber(7.0f), "7");
  // Small values switch to an exponent with a capital E and at least two digits.
  EXPECT_EQ(stats::GeneralNumber(0.00001f), "1E-05");
  // 3 March 2021, 04:05:06 UTC.
  EXPECT_EQ(stats::DateTimeText(std::chrono::system_clock::from_time_t(1614744306)), "03/03/2021 04:05:06");
  EXPECT_EQ(stats::PlatformName("android"), "Android");
  EXPECT_EQ(stats::PlatformName("ios"), "IPhonePlayer");
  // The id and the salt are joined with nothing between them.
  EXPECT_EQ(stats::Hash("id", "salt"), tv::md5_hex("idsalt"));
}

}  // namespace
}  // namespace tolvane
