// The four save files against the independent .NET peer (BinaryFormatter on mono): its files load
// with exactly their content, ours are its bytes and load in it; damaged files are set aside.
#include "game/save_files.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>

#include "game/save_files_json.h"
#include "platform/log.h"
#include "platform/storage.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvane;

// Each name stands for a pair of files, .qz and .json, with the same content. The kind is derived
// from the name, so a new fixture must be named in a way that save_kind_of_file recognises.
const char* const kFixtures[] = {"levels", "levels_reuse", "colors",        "accessories",
                                 "player", "player_blank", "player_unicode"};

fs::path fixtures() {
  return tvtest::shared_folder() / "nrbf" / "fixtures";
}

// A file that cannot be read is recorded as a failure but does not stop the test: the caller goes
// on with an empty string. When a decoding error follows such a failure, the unreadable file is
// the cause.
std::string contents(const fs::path& file) {
  auto bytes = tv::read_whole_file(file);
  EXPECT_TRUE(bytes) << "cannot read " << file;
  return bytes.value_or("");
}

// Dereferences the result unchecked, so it may be called only with names that map to a kind,
// variants such as levels_reuse included.
SaveKind kind_of(const std::string& fixture) {
  return *save_kind_of_file(fixture);
}

TEST(SaveFiles, EveryFixtureLoadsAsItsJsonAndIsWrittenBackByteForByte) {
  for (const char* name : kFixtures) {
    std::string qz = contents(fixtures() / (std::string(name) + ".qz"));
    std::string json = contents(fixtures() / (std::string(name) + ".json"));
    auto read = save_file_to_json(kind_of(name), qz);
    ASSERT_TRUE(read) << name << ": " << read.error().text();
    EXPECT_EQ(read.value(), json) << name;
    // Writing starts from the fixture's JSON and not from the text just read, so a mistake in the
    // reader cannot cancel out one in the writer.
    auto written = save_file_from_json(kind_of(name), json);
    ASSERT_TRUE(written) << name << ": " << written.error().message;
    // The comparison sits inside EXPECT_TRUE, so a failure prints the message and not two binary
    // strings.
    EXPECT_TRUE(written.value() == qz) << name << ": written bytes differ from the fixture";
  }
}

TEST(SaveFiles, NullIsKeptApartFromEmpty) {
  auto levels = decode_levels(contents(fixtures() / "levels.qz"));
  ASSERT_TRUE(levels) << levels.error().text();
  ASSERT_EQ(levels->size(), 3u);
  // An optional holding an empty list and an optional holding nothing are different content. Level
  // 0 has both: empty LevelLines and MaterialInfo, but null ColorsInfo.
  EXPECT_EQ((*levels)[0]->LevelLines, std::vector<std::optional<Line>>{});
  EXPECT_EQ((*levels)[0]->MaterialInfo, std::vector<bool>{});
  EXPECT_FALSE((*levels)[0]->ColorsInfo);
  EXPECT_FALSE((*levels)[2]->LevelLines);
  // 16777216 is 2^24, up to which a float can hold every whole number; its partner is a small
  // negative fraction. Both must come back exactly.
  EXPECT_EQ((*(*levels)[1]->LevelLines)[1]->LinePositions->at(4), tv::Vec2(16777216.0f, -1e-5f));

  auto reuse = decode_levels(contents(fixtures() / "levels_reuse.qz"));
  ASSERT_TRUE(reuse) << reuse.error().text();
  // The two null levels in the middle keep their places, so the last level is still found at index
  // 3 and not moved up to 1.
  EXPECT_TRUE((*reuse)[0] && !(*reuse)[1] && !(*reuse)[2] && (*reuse)[3]);

  auto player = decode_player(contents(fixtures() / "player_unicode.qz"));
  ASSERT_TRUE(player) << player.error().text();
  EXPECT_EQ(player->PlayerName, "Zoë ✓");
  EXPECT_FALSE(player->PlayerAccessories);
  auto blank = decode_player(contents(fixtures() / "player_blank.qz"));
  ASSERT_TRUE(blank) << blank.error().text();
  // A name of one space is not trimmed, and an empty colour is an empty string, not null:
  // comparing with "" fails for an optional that holds nothing.
  EXPECT_EQ(blank->PlayerName, " ");
  EXPECT_EQ(blank->AccessoriesColor, "");
}

// ------------------------------------------------------------------------------------------
// Edge contents, checked against the peer and in our own round trip.

const float kDotNetNaN = std::bit_cast<float>(0xffc00000u);  // float.NaN
const float kInf = std::numeric_limits<float>::infinity();

// Builds a level list that strains the format: null against empty lists, the limits of int and
// float, and long runs of null levels. It contains NaN, which is unequal to itself, so compare
// such lists by their encoded bytes and not by value.
SavedLevels edge_levels() {
  LevelData untouched;
  // emplace() without arguments makes the optional hold an empty list, which is saved differently
  // from null.
  untouched.LevelLines.emplace();
  untouched.MaterialInfo.emplace();
  LevelData extremes;
  extremes.BestScore = std::numeric_limits<std::int32_t>::min();
  extremes.ConfirmedPickups = std::numeric_limits<std::int32_t>::max();
  extremes.BestTime = -0.0f;
  extremes.Completed = true;
  extremes.ColorsInfo = std::vector<bool>{false, true};
  // Lines come in three forms here: a null point list, an empty one, and one with seven points.
  // The negative distance checks that the number is kept as it is.
  Line no_points{std::nullopt, -5};
  Line empty{std::vector<tv::Vec2>{}, 0};
  // Covers the smallest denormal, the largest values, both infinities, NaN and fractions with no
  // exact binary form. 1089946.125 needs all 24 bits of a float's significand, while 16777217
  // needs 25 and is rounded to 16777216 before it is ever saved.
  Line odd{
      std::vector<tv::Vec2>{{std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()},
                            {-std::numeric_limits<float>::max(), std::numeric_limits<float>::min()},
                            {-kInf, kInf},
                            {kDotNetNaN, -0.0f},
                            {0.1f, 1.0f / 3.0f},
                            {1089946.125f, 1234567.5f},
                            {16777217.0f, -1e-5f}},
      1000};
  // Nulls at the front and a run of two at the end try null runs inside a level's own list, as
  // well as those between levels.
  extremes.LevelLines =
      std::vector<std::optional<Line>>{std::nullopt, no_points, empty, odd, std::nullopt, std::nullopt};
  LevelData nan_time;
  nan_time.BestTime = kDotNetNaN;
  nan_time.MaterialInfo = std::vector<bool>(300, true);
  LevelData inf_time;
  inf_time.BestTime = kInf;
  inf_time.LevelLines = std::vector<std::optional<Line>>{odd, empty, odd};

  // Null runs of every length class: 1, 2, 255, 256, and at the end.
  SavedLevels levels{untouched, std::nullopt, extremes, std::nullopt, std::nullopt, nan_time};
  // The list starts with 6 entries and grows to 261, 262, 518, 519 and finally 522. A present
  // level has to stand between two runs, or they would merge into one. 255 is the largest count
  // that fits in a byte and 256 the first that does not.
  levels.insert(levels.end(), 255, std::nullopt);
  levels.push_back(inf_time);
  levels.insert(levels.end(), 256, std::nullopt);
  levels.push_back(untouched);
  levels.insert(levels.end(), 3, std::nullopt);
  return levels;
}

// Callers pick element 2, the player with repeated strings, by its index, so add new players at
// the end.
std::vector<PlayerData> edge_players() {
  // The quote, backslash, tab, newline and control byte must be escaped in JSON text; 0x7f and the
  // slash need not be.
  const std::string quoted = "a\"b\\c\t\n\x01\x7f/";
  PlayerData all_empty{"", PlayerGender::male, "", "", "", std::vector<bool>{}};
  PlayerData all_null{std::nullopt, PlayerGender::female, std::nullopt,
                      std::nullopt, std::nullopt,         std::nullopt};
  // Equal strings next to each other, across the enumeration and apart.
  PlayerData repeats{"Zoë ✓😀", static_cast<PlayerGender>(7), quoted, quoted,
                     "Zoë ✓😀", std::vector<bool>(40, true)};
  // Here x and y each return after another string, so a repeat is not always next to its first
  // use. Gender -1, like the 7 above, has no name and has to pass through JSON as an integer.
  PlayerData apart{"x", static_cast<PlayerGender>(-1), "y", "x", "y", std::vector<bool>{false}};
  // 300 characters are more than the 127 that a single length byte of the format can express, so
  // the length takes two bytes.
  PlayerData long_name{std::string(300, 'n'), PlayerGender::male, "red1", "blue1", "grey1",
                       std::vector<bool>(17)};
  return {all_empty, all_null, repeats, apart, long_name};
}

// Sets the flags whose index divides by 3 or 7: for n = 10 these are 0, 3, 6, 7 and 9. The pattern
// repeats only every 21 entries, so flags shifted by a whole byte would not look right by chance.
std::vector<bool> pattern(std::size_t n) {
  std::vector<bool> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = i % 3 == 0 || i % 7 == 0;
  return v;
}

struct Content {
  std::string label;
  SaveKind kind;
  std::string bytes;  // as our writer writes it
};

// Both the round trip and the comparison with the peer run over this list, so a case added here is
// checked in both.
std::vector<Content> edge_contents() {
  std::vector<Content> out;
  out.push_back({"edge levels", SaveKind::levels, encode_levels(edge_levels())});
  out.push_back({"no levels", SaveKind::levels, encode_levels({})});
  // Four default-made optionals, that is, a list of four null levels, as opposed to the empty list
  // before it.
  out.push_back({"all null levels", SaveKind::levels, encode_levels(SavedLevels(4))});
  out.push_back({"no colors", SaveKind::colors, encode_colors({})});
  out.push_back({"300 colors", SaveKind::colors, encode_colors(pattern(300))});
  // The braces leave both members null, while the next case gives both an empty array.
  out.push_back({"null accessories", SaveKind::accessories, encode_accessories({})});
  out.push_back({"empty accessories", SaveKind::accessories,
                 encode_accessories({std::vector<bool>{}, std::vector<bool>{}})});
  out.push_back(
      {"1000 accessories", SaveKind::accessories, encode_accessories({pattern(1000), std::nullopt})});
  int i = 0;
  for (const PlayerData& p : edge_players())
    out.push_back({fmt::format("player {}", i++), SaveKind::player, encode_player(p)});
  return out;
}

// Goes from bytes to JSON and back to bytes. A loss in either direction shows up as different
// bytes; a mistake the two directions share does not, and only the peer can reveal that.
TEST(SaveFiles, EdgeValuesSurviveOurOwnRoundTrip) {
  for (const Content& c : edge_contents()) {
    auto json = save_file_to_json(c.kind, c.bytes);
    ASSERT_TRUE(json) << c.label << ": " << json.error().text();
    auto again = save_file_from_json(c.kind, json.value());
    ASSERT_TRUE(again) << c.label << ": " << again.error().message;
    EXPECT_TRUE(again.value() == c.bytes) << c.label << ": JSON and back gives other bytes";
  }
  // Bits the JSON text cannot show: the sign of zero, a NaN's payload.
  LevelData level;
  level.BestTime = std::bit_cast<float>(0x7fc00001u);
  level.LevelLines = std::vector<std::optional<Line>>{Line{std::vector<tv::Vec2>{{-0.0f, 0.0f}}, 1}};
  auto back = decode_levels(encode_levels({level}));
  ASSERT_TRUE(back) << back.error().text();
  // NaN never equals NaN, so the bit patterns are compared.
  EXPECT_EQ(std::bit_cast<std::uint32_t>((*back)[0]->BestTime), 0x7fc00001u);
  const tv::Vec2 p = (*(*back)[0]->LevelLines)[0]->LinePositions->at(0);
  // -0.0f == 0.0f is true, so only the sign bit tells the two coordinates apart.
  EXPECT_TRUE(std::signbit(p.x));
  EXPECT_FALSE(std::signbit(p.y));
  auto player = decode_player(encode_player(edge_players()[2]));
  ASSERT_TRUE(player) << player.error().text();
  EXPECT_EQ(*player, edge_players()[2]);
}

// ------------------------------------------------------------------------------------------
// The peer. Without mono these tests fail: they are how we know real .NET reads our files.

class Peer {
 public:
  // The peer is built on the first call and shared for the rest of the process. A failed build is
  // remembered too, so callers must check problem() before run(), which would otherwise have no
  // launcher to start.
  static Peer& get() {
    static Peer peer;
    return peer;
  }
  const std::string& problem() const { return problem_; }

  // Runs the peer; stdout in `out`, stderr in the returned message when it fails.
  bool run(const std::string& args, std::string& out, std::string& error) {
    // The pipe carries only stdout, so stderr goes to a file. args reaches the shell as it stands;
    // callers put quotes round the paths in it.
    std::string command =
        "'" + launcher_.string() + "' " + args + " 2>'" + (dir_.path() / "stderr").string() + "'";
    out.clear();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return error = "cannot start the peer", false;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    // pclose waits for the peer to end, so its stderr file is complete when it is read. The status
    // is 0 only for a normal exit with code 0.
    int status = ::pclose(pipe);
    error = tv::read_whole_file(dir_.path() / "stderr").value_or("");
    return status == 0;
  }

  fs::path file(const std::string& name) const { return dir_.path() / name; }

 private:
  // Needs both mono, to run the peer, and mcs, to compile it. Each failure fills problem_ and
  // returns early, so launcher_ is set only after a successful build.
  Peer() {
    if (std::system("command -v mono >/dev/null 2>&1 && command -v mcs >/dev/null 2>&1") != 0) {
      problem_ =
          "mono is not installed, so the save files cannot be checked against .NET's BinaryFormatter: "
          "run scripts/install-deps (it installs mono-mcs mono-runtime libmono-corlib4.5-cil)";
      return;
    }
    fs::path build = tvtest::shared_folder() / "nrbf" / "tools" / "build.sh";
    std::string command = "sh '" + build.string() + "' '" + (dir_.path() / "peer").string() + "' >'" +
                          (dir_.path() / "build.log").string() + "' 2>&1";
    if (std::system(command.c_str()) != 0) {
      problem_ = "the peer did not build: " + tv::read_whole_file(dir_.path() / "build.log").value_or("");
      return;
    }
    launcher_ = dir_.path() / "peer" / "nrbfpeer";
  }

  // Holds the build, its log and stderr as well as the files exchanged, whose names are used again
  // for each content.
  tvtest::TempFolder dir_;
  fs::path launcher_;
  std::string problem_;
};

TEST(SaveFilesPeer, OurFilesAreThePeersBytesAndLoadInIt) {
  Peer& peer = Peer::get();
  ASSERT_TRUE(peer.problem().empty()) << peer.problem();
  std::vector<Content> all = edge_contents();
  // And the fixtures' content once more, through our writer into the peer's reader.
  for (const char* name : kFixtures)
    all.push_back(
        {name, kind_of(name),
         save_file_from_json(kind_of(name), contents(fixtures() / (std::string(name) + ".json"))).value()});
  // Each content is checked in both directions: the peer reads our file and must print our JSON,
  // then writes a file from that JSON and must arrive at our bytes.
  for (const Content& c : all) {
    const std::string k(save_kind_name(c.kind));
    auto json = save_file_to_json(c.kind, c.bytes);
    ASSERT_TRUE(json) << c.label << ": " << json.error().text();
    ASSERT_TRUE(tv::write_file_atomically(peer.file("ours.qz"), c.bytes));
    ASSERT_TRUE(tv::write_file_atomically(peer.file("content.json"), json.value()));

    std::string out, error;
    ASSERT_TRUE(peer.run("read " + k + " '" + peer.file("ours.qz").string() + "'", out, error))
        << c.label << ": the peer cannot load our file: " << error;
    // The texts are compared as they stand, so both sides must also agree on layout and on how
    // floats are printed.
    EXPECT_EQ(out, json.value()) << c.label << ": the peer reads other content from our file";

    ASSERT_TRUE(peer.run("write " + k + " '" + peer.file("content.json").string() + "' '" +
                             peer.file("theirs.qz").string() + "'",
                         out, error))
        << c.label << ": " << error;
    EXPECT_TRUE(contents(peer.file("theirs.qz")) == c.bytes) << c.label << ": the peer writes other bytes";
  }
}

// ------------------------------------------------------------------------------------------
// Files that are not these records.

std::string patched(const std::string& name, const std::string& from, const std::string& to) {
  // Replaces only the first match, so a pattern must be specific enough to meet the intended place
  // first. If it is not found, the failure is recorded and the file comes back unchanged.
  std::string s = contents(fixtures() / (name + ".qz"));
  std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << "pattern not in " << name;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// Gives the four bytes of a 32-bit integer, lowest first, as the format stores them: -17 becomes
// EF FF FF FF.
std::string le32(std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  return {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
          static_cast<char>(u >> 24)};
}

// The renamed members and classes keep their length, as ColorsInfX does, so the length bytes in
// front stay right and it is the name check that refuses the file. The messages start from $, the
// root, and lead to the exact place.
TEST(SaveFiles, ForeignRecordsAreRefusedWithThePlace) {
  struct Case {
    const char* what;
    SaveKind kind;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"levels read as a player", SaveKind::player, contents(fixtures() / "levels.qz"),
       "$: expected a PlayerData, found an array of \"LevelData\""},
      {"a player read as colours", SaveKind::colors, contents(fixtures() / "player.qz"),
       "$: expected an array of Boolean"},
      {"a member renamed", SaveKind::levels, patched("levels", "ColorsInfo", "ColorsInfX"),
       "$[0]: class \"LevelData\" has no member \"ColorsInfo\""},
      {"a member of another type", SaveKind::levels,
       patched("levels", "\x08\x0b\x01\x01\x08", "\x08\x08\x01\x01\x08"),
       "member \"BestTime\" of class \"LevelData\" has another type"},
      {"a vector without y", SaveKind::levels, patched("levels", "\x01x\x01y", "\x01x\x01z"),
       "$[1].LevelLines[0].LinePositions[0]: class \"Vector2\" has no member \"y\""},
      {"a null point", SaveKind::levels,
       patched("levels", "\x01" + le32(-17) + le32(-16) + std::string("\x00\x00\x60\x40\x00\x00\x80\x3f", 8),
               "\x0a"),
       "$[1].LevelLines[0].LinePositions[1]: expected a 2D vector (x, y: Single), found null"},
      {"one array for two levels", SaveKind::levels,
       patched("levels", "\x09\x09\x00\x00\x00", "\x09\x07\x00\x00\x00"),
       "$[1].MaterialInfo: an array of Boolean that is used twice"},
      {"lines of another class", SaveKind::levels, patched("levels", "\x04Line\x02", "\x04Lime\x02"),
       "$[0].LevelLines: expected an array of Line, found an array of \"Lime\""},
  };
  for (const Case& c : cases) {
    auto json = save_file_to_json(c.kind, c.bytes);
    // Stops at the first accepted case, since a result without an error has no message to compare.
    ASSERT_FALSE(json) << c.what << " was accepted";
    EXPECT_NE(json.error().message.find(c.message), std::string::npos)
        << c.what << ": " << json.error().text();
  }
}

// The same first-match replacement as patched, but on a copy of a text handed in, so one `levels`
// string can serve many cases.
std::string patched_text(std::string s, const std::string& from, const std::string& to) {
  std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << "pattern not found: " << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// Positions count from 1: in "[7]" the bracket is column 1 and the offending number column 2.
// 2147483648 is one more than a 32-bit integer holds, and 1e39 lies beyond the largest float,
// about 3.4e38.
TEST(SaveFiles, BadJsonIsRefusedWithLineAndPlace) {
  std::string levels = contents(fixtures() / "levels.json");
  struct Case {
    const char* what;
    SaveKind kind;
    std::string json;
    const char* message;
  } cases[] = {
      {"cut", SaveKind::levels, levels.substr(0, levels.find("\"LevelLines\"")),
       "line 8, column 5: JSON syntax error: expected a key"},
      {"wrong type", SaveKind::levels, patched_text(levels, "\"BestTime\": 9.25", "\"BestTime\": true"),
       "line 14, column 17: $[1].BestTime: expected a number"},
      {"unknown key", SaveKind::levels, patched_text(levels, "\"Distance\": 17", "\"Distanc\": 17"),
       "$[1].LevelLines[1]: unknown member \"Distanc\""},
      {"missing key", SaveKind::accessories, "{\"AccessoriesUnlockedData\": null}",
       "$: missing member \"AccessoriesCollectedData\""},
      {"int out of range", SaveKind::levels,
       patched_text(levels, "\"BestScore\": 123", "\"BestScore\": 2147483648"),
       "$[1].BestScore: expected a 32-bit integer"},
      {"float out of range", SaveKind::levels,
       patched_text(levels, "\"BestTime\": 9.25", "\"BestTime\": 1e39"), "$[1].BestTime: not a finite float"},
      {"bad gender", SaveKind::player,
       patched_text(contents(fixtures() / "player.json"), "\"female\"", "\"Female\""),
       "$.PlayerGender: expected \"male\", \"female\" or an integer"},
      {"null point", SaveKind::levels, patched_text(levels, "{\"x\": 0, \"y\": 0}", "null"),
       "$[1].LevelLines[0].LinePositions[0]: expected an object"},
      {"a number for a level", SaveKind::levels, "[7]", "line 1, column 2: $[0]: expected an object or null"},
      {"lone surrogate", SaveKind::player, "{\"PlayerName\": \"\\ud800\"}", "a lone UTF-16 surrogate"},
  };
  for (const Case& c : cases) {
    auto file = save_file_from_json(c.kind, c.json);
    ASSERT_FALSE(file) << c.what << " was accepted";
    EXPECT_NE(file.error().message.find(c.message), std::string::npos)
        << c.what << ": " << file.error().message;
  }
}

// ------------------------------------------------------------------------------------------
// In the data folder.

struct Kind {
  // Has one character in front of the plain file name; the damage test drops it with substr(1) to
  // find the file on disk.
  std::string_view file;
  std::string fixture;
  std::function<bool(const tv::DataFolder&)> load;  // true when something was loaded
};

// Wraps four loaders with different result types as one yes-or-no question, so the tests can loop
// over the files.
std::vector<Kind> kinds() {
  return {{kLevelsFile, "levels", [](const tv::DataFolder& f) { return load_levels(f).has_value(); }},
          {kColorsFile, "colors", [](const tv::DataFolder& f) { return load_colors(f).has_value(); }},
          {kAccessoriesFile, "accessories",
           [](const tv::DataFolder& f) { return load_accessories(f).has_value(); }},
          {kPlayerFile, "player", [](const tv::DataFolder& f) { return load_player(f).has_value(); }}};
}

TEST(SaveFilesInFolder, SavedContentLoadsBackAndAbsentFilesGiveNothing) {
  tvtest::TempFolder dir;
  tv::DataFolder folder(dir.path());
  tv::LogCapture log;
  // The log is already being captured, so the check for an empty log further down also proves that
  // absent files give no warning.
  for (const Kind& k : kinds()) EXPECT_FALSE(k.load(folder)) << k.file;

  SavedLevels levels = edge_levels();
  PlayerData player = edge_players()[2];
  AccessorySave accessories{pattern(17), std::nullopt};
  ASSERT_TRUE(save_levels(folder, levels));
  ASSERT_TRUE(save_colors(folder, pattern(20)));
  ASSERT_TRUE(save_accessories(folder, accessories));
  ASSERT_TRUE(save_player(folder, player));
  // Compared as bytes because these levels contain NaN, which would make equal lists look
  // different.
  EXPECT_EQ(encode_levels(load_levels(folder).value()), encode_levels(levels));
  EXPECT_EQ(load_colors(folder), pattern(20));
  EXPECT_EQ(load_accessories(folder), accessories);
  EXPECT_EQ(load_player(folder), player);
  // The streamed message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
  // Written whole through a temporary file: nothing else is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
}

TEST(SaveFilesInFolder, ADamagedFileIsSetAsideWithOneWarningAndTreatedAsAbsent) {
  for (const Kind& k : kinds()) {
    std::string good = contents(fixtures() / (k.fixture + ".qz"));
    // Covers a file that ends early, one with a byte too many, one with nothing in it, and a sound
    // file of the wrong kind. Levels get the player's file for that last case, the others get the
    // levels' file.
    const std::pair<const char*, std::string> damage[] = {
        {"cut", good.substr(0, good.size() / 2)},
        {"trailing byte", good + '\0'},
        {"empty", ""},
        {"another record", contents(fixtures() / (k.fixture == "levels" ? "player.qz" : "levels.qz"))},
    };
    for (const auto& [what, bytes] : damage) {
      tvtest::TempFolder dir;
      tv::DataFolder folder(dir.path());
      ASSERT_TRUE(folder.create(k.file, bytes));
      tv::LogCapture log;
      EXPECT_FALSE(k.load(folder)) << k.file << " " << what;
      std::string name(k.file.substr(1));
      EXPECT_FALSE(fs::exists(dir.path() / name)) << k.file << " " << what;
      // The copy must hold the damaged bytes exactly, so nothing of the player's file is lost by
      // setting it aside.
      EXPECT_TRUE(contents(dir.path() / (name + ".damaged")) == bytes) << k.file << " " << what;
      ASSERT_EQ(log.lines().size(), 1u) << k.file << " " << what;
      EXPECT_NE(log.lines()[0].find(name), std::string::npos) << log.lines()[0];
      EXPECT_NE(log.lines()[0].find("at offset"), std::string::npos) << log.lines()[0];
      // The game goes on: the next save writes a fresh file and the damaged one stays.
      EXPECT_FALSE(k.load(folder));
      ASSERT_TRUE(folder.create(k.file, good));
      EXPECT_TRUE(k.load(folder));
      EXPECT_TRUE(fs::exists(dir.path() / (name + ".damaged")));
    }
  }
}

// The result has exactly the catalogue's length: null gives all false, a short list is filled up
// with false and a long one is cut. Three flags fitted to 5 become true, false, true, false,
// false.
TEST(SaveFiles, FlagArraysAreFittedToTheirCatalogue) {
  const struct {
    Flags stored;
    std::size_t length;
    std::vector<bool> fitted;
  } cases[] = {
      {std::nullopt, 3, {false, false, false}},
      {std::vector<bool>{}, 2, {false, false}},
      {std::vector<bool>{true, false, true}, 5, {true, false, true, false, false}},
      {std::vector<bool>{true, false, true, true}, 2, {true, false}},
      {std::vector<bool>{false, true}, 2, {false, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(fit_flags(c.stored, c.length), c.fitted);
}

}  // namespace
