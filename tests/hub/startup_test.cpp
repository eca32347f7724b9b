// Start-up, the loading screen and the hub's reaction to scene loads, on the whole game headless.
#include <gtest/gtest.h>

#include <map>

#include "app/hub_template.h"
#include "game/preference_keys.h"
#include "game/save_files.h"
#include "hub/game_manager.h"
#include "hub/loading_screen_manager.h"
#include "levels/levels_manager.h"
#include "platform/log.h"
#include "platform/render/graphics.h"
#include "platform/render/sprites.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "screens/level_ui.h"
#include "screens/save_notice.h"
#include "support/fake_services.h"
#include "support/game.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/player_manager.h"

namespace tolvane {
namespace {

using tvtest::Game;
using tvtest::GameOptions;

// Prepares a data folder's preferences before the game starts.
void with_prefs(const std::filesystem::path& dir, const std::function<void(tv::Preferences&)>& edit) {
  tv::Preferences p(dir / "preferences.json");
  edit(p);
  // Puts the edits in the file before the function returns, so a Game opened on this folder
  // afterwards reads them.
  p.flush();
}

// A player who has made a character with this version of the game.
void returning_player(const std::filesystem::path& dir, int last_level_opened = 0) {
  // last_level_opened is a scene number, not a level number: level 1 is scene 3, so level n is
  // scene n + 2, and 0 means that no level was opened yet.
  with_prefs(dir, [&](tv::Preferences& p) {
    Set(p, keys::NewVersion, 20);
    Set(p, keys::CharacterCreated, 1);
    Set(p, keys::LastLevelOpened, last_level_opened);
  });
}

// Scene 7 is level 5, which opens only with four levels done; with three done the start falls back
// to level 4, the first one not completed. Numbers that belong to no level, such as -4, 2, 33 or
// 999, lead to that first open level too. A stored version other than 20 goes to the character
// creator instead.
TEST(StartUp, ChoosesTheFirstSceneByTheStoredKeys) {
  struct Case {
    const char* name;
    int new_version, created, last_opened;
    const char* scene;
    int current_level;  // the hub's CurrentLevel when the scene arrives
    int completed = 0;  // levels completed, from the first
  } cases[] = {
      {"first launch", 0, 0, 0, "CharacterCreator", 0},
      {"other data version erases progress", 19, 1, 7, "CharacterCreator", 0},
      {"back to the last level", 20, 1, 7, "level 5", 4, 4},
      {"the last level is locked now (a damaged save)", 20, 1, 7, "level 4", 3, 3},
      {"the last level is locked, none done", 20, 1, 7, "level 1", 0},
      {"no level yet", 20, 1, 0, "level 1", 0},
      {"below the levels", 20, 1, -4, "level 1", 0},
      {"the loading screen", 20, 1, 2, "level 1", 0},
      {"far beyond the levels", 20, 1, 999, "level 1", 0},
      {"beyond the levels, three done", 20, 1, 999, "level 4", 3, 3},
      {"the title itself", 20, 1, 33, "level 3", 2, 2},
      {"the last level", 20, 1, 32, "level 30", 29, 29},
  };
  for (const Case& c : cases) {
    tvtest::TempFolder dir;
    if (c.completed) {
      LevelData done;
      done.Completed = true;
      // Makes that many completed levels in a row, so the one after them is open: four done open
      // level 5.
      save_levels(tv::DataFolder(dir.path()), SavedLevels(c.completed, done));
    }
    with_prefs(dir.path(), [&](tv::Preferences& p) {
      // A first launch has no version key at all, so 0 leaves it out, while the other keys are
      // written even when they are 0.
      if (c.new_version) Set(p, keys::NewVersion, c.new_version);
      Set(p, keys::CharacterCreated, c.created);
      Set(p, keys::LastLevelOpened, c.last_opened);
      Set(p, keys::MusicMuted, 1);
    });
    Game game(dir.path(), {});
    // The limit of 200 frames makes a start that never arrives a failure and not an endless loop.
    // It has to be an ASSERT, as the checks below rely on the scene being there.
    ASSERT_TRUE(game.frames_until([&] { return game.scene() == c.scene; }, 200))
        << c.name << ": at " << game.scene();
    auto& p = game.engine().prefs();
    EXPECT_EQ(Get(p, keys::NewVersion), 20) << c.name;
    EXPECT_EQ(Get(p, keys::FirstGoogleAutoLogin), 1) << c.name;
    EXPECT_EQ(Get(p, keys::GoogleAutoLogin), 1) << c.name;
    EXPECT_EQ(Get(p, keys::MusicMuted), 1) << c.name << ": a reset keeps the mute settings";
    ASSERT_NE(game.hub(), nullptr) << c.name;
    // CurrentLevel counts from 0, so level 5 is expected as 4.
    EXPECT_EQ(game.hub()->CurrentLevel, c.current_level) << c.name;
  }
}

// The four save files of a player with progress, as bytes by file name.
std::map<std::string, std::string> write_progress(const std::filesystem::path& dir) {
  // Saves a little progress through the game's own writers, then returns what is really on disk.
  // Callers compare these bytes later to prove that a file was left alone or moved whole.
  tv::DataFolder folder(dir);
  LevelData level;
  level.BestScore = 1234;
  level.Completed = true;
  // emplace() makes the list present and returns it, so the line can be added at once.
  level.LevelLines.emplace().push_back(Line{std::vector<tv::Vec2>{{1, 2}, {3, 4}}, 2});
  save_levels(folder, SavedLevels{level});
  // One flag for each colour in the catalogue, so the list already has the length the game
  // expects.
  save_colors(folder, std::vector<bool>(Colors::ColorsInfo.size(), true));
  save_accessories(folder, AccessorySave{std::vector<bool>(3, true), std::vector<bool>(3, false)});
  PlayerData player;
  player.PlayerName = "Ada";
  save_player(folder, player);
  std::map<std::string, std::string> bytes;
  for (std::string_view f : {kLevelsFile, kColorsFile, kAccessoriesFile, kPlayerFile})
    bytes[std::string(f.substr(1))] = folder.open(f).value_or("");
  return bytes;
}

TEST(StartUp, ALostOrDamagedPreferencesFileNeverCostsTheSaves) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    // Called with the path of a good preferences file, which it removes, cuts or replaces before
    // the game starts.
    std::function<void(const fs::path& prefs)> damage;
  } cases[] = {
      {"missing", [](const fs::path& f) { fs::remove(f); }},
      {"cut after 100 bytes",
       [](const fs::path& f) {
         std::string text = tv::read_whole_file(f).value_or("");
         ASSERT_GT(text.size(), 100u);
         tv::write_file_atomically(f, text.substr(0, 100));
       }},
      {"an empty object", [](const fs::path& f) { tv::write_file_atomically(f, "{}"); }},
      {"a float beyond a float",
       [](const fs::path& f) {
         tv::write_file_atomically(
             f, R"({"int": {"NewVersion": 20, "CharacterCreated": 1}, "float": {"TotalAirTime": 1e39}})");
       }},
      {"a folder", [](const fs::path& f) { fs::remove(f), fs::create_directories(f / "inside"); }},
  };
  // In most cases the version key is lost with the file. It must not be taken for a first launch
  // or for another data version, which would lead to the character creator; the saved progress has
  // to bring the player to level 1.
  for (const Case& c : cases) {
    tvtest::TempFolder dir;
    with_prefs(dir.path(), [&](tv::Preferences& p) {
      Set(p, keys::NewVersion, 20);
      Set(p, keys::CharacterCreated, 1);
      Set(p, keys::LastLevelOpened, 3);
      Set(p, keys::TotalScore, 1234);
      Set(p, keys::VantleID, "0f8fad5b-d9cb-469f-a165-70867728950e");
    });
    // Taken before the damage is done and compared after the game has closed.
    auto saved = write_progress(dir.path());
    c.damage(dir.path() / "preferences.json");
    {
      // The game lives only in this block, so whatever it writes while closing is on disk before
      // the files are read back.
      tv::LogCapture log;
      Game game(dir.path(), {});
      ASSERT_TRUE(game.frames_until([&] { return game.scene() == "level 1"; }, 200))
          << c.name << ": at " << game.scene();
      EXPECT_EQ(Get(game.engine().prefs(), keys::NewVersion), 20) << c.name;
      EXPECT_EQ(game.hub()->_lms->AllLevels[0].BestScore, 1234) << c.name;
    }
    for (const auto& [file, bytes] : saved)
      EXPECT_EQ(tv::read_whole_file(dir.path() / file), bytes) << c.name << ": " << file;
    // The next start reads the preferences written by this one.
    tv::Preferences after(dir.path() / "preferences.json");
    // Even where preferences.json had become a folder, the game must leave a file there that reads
    // without trouble.
    EXPECT_EQ(after.source(), tv::Preferences::Source::Read) << c.name;
    EXPECT_EQ(after.find_int(keys::NewVersion.name), 20) << c.name;
  }
}

TEST(StartUp, AStoredValueOfTheWrongTypeOrRangeIsNamedOnceAndReadsItsDefault) {
  // One value for each kind of mistake: out of range, text where a number belongs, a number where
  // a text belongs, and a key outside the tables. TotalScore is sound and shows that its
  // neighbours' mistakes do not cost it.
  tvtest::TempFolder dir;
  tv::write_file_atomically(dir.path() / "preferences.json", R"({
    "int": {"NewVersion": 20, "CharacterCreated": 1, "DaysInRow": -5, "SoundMuted": 2, "TotalScore": 40},
    "text": {"MusicMuted": "abc"},
    "float": {"VantleID": 1.5},
    "GhostOff": 1
  })");
  const char* told[] = {
      "The preference DaysInRow is -5, not 0 to 5; the default 0 is used",
      "The preference SoundMuted is 2, not 0 to 1; the default 0 is used",
      "The preference MusicMuted is not a whole number; the default 0 is used",
      "The preference VantleID is not a text",
      "preferences.json: \"GhostOff\" stands outside the int, float and text tables; it is ignored",
  };
  {
    tv::LogCapture log;
    log.set_quiet(true);
    Game game(dir.path(), {});
    // rfind with position 0 can match only at the start, so this waits for any scene whose name
    // begins with "level".
    ASSERT_TRUE(game.frames_until([&] { return game.scene().rfind("level", 0) == 0; }, 300)) << game.scene();
    // Exactly one line each, however often the game reads the key while it runs.
    for (const char* line : told) EXPECT_EQ(log.count(line), 1) << line;
    const tv::Preferences& p = game.engine().prefs();
    EXPECT_EQ(Get(p, keys::TotalScore), 40) << "the sound values are kept";
    // The text stood under a key meant for a number, so the bad entry itself must be gone and not
    // merely skipped when read.
    EXPECT_FALSE(p.has_key("MusicMuted"));
    EXPECT_TRUE(!p.has_key("VantleID") || p.find_string("VantleID")) << "a text again, or none";
    // Counted afresh (the level's daily reward may have begun its first day).
    EXPECT_GE(Get(p, keys::DaysInRow), 0);
    EXPECT_LE(Get(p, keys::DaysInRow), 1);
    EXPECT_EQ(Get(p, keys::SoundMuted), 0);
  }
  // Said once: the next start finds the defaults written.
  tv::LogCapture log;
  log.set_quiet(true);
  Game again(dir.path(), {});
  ASSERT_TRUE(again.frames_until([&] { return again.scene().rfind("level", 0) == 0; }, 300));
  // Looks for the opening words shared by the four warnings about values; the one about GhostOff
  // starts differently and is not covered here.
  EXPECT_EQ(log.count("The preference "), 0);
}

// Damages files of a player with progress, then follows the notice through its whole life: it
// appears, names the files, outlasts its time, goes away with a tap and stays away at the next
// start. Two damaged files share a single notice that names both.
TEST(StartUp, AnUnreadableFileIsToldOnceWithTheNameOfItsCopy) {
  namespace fs = std::filesystem;
  struct Case {
    std::vector<std::string> damaged;  // in the data folder
    std::vector<const char*> told;
  } cases[] = {
      {{"LevelsData.qz"}, {"LevelsData.qz could not be read", "LevelsData.qz.damaged"}},
      {{"LevelsData.qz", "PlayerData.qz"}, {"LevelsData.qz", "PlayerData.qz", ".damaged files"}},
      {{"preferences.json"}, {"preferences.json could not be read", "preferences.json.damaged"}},
      // The level the game opens looks for the ghost of its best run.
      {{"replays/level1.tvreplay"}, {"replays/level1.tvreplay could not be read", "level1.tvreplay.damaged"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damaged.front());
    tvtest::TempFolder dir;
    returning_player(dir.path(), 3);
    write_progress(dir.path());
    for (const std::string& f : c.damaged) {
      fs::path file = dir.path() / f;
      // The replay does not exist yet, so its text comes from the fallback, the beginning of a
      // JSON object. Every file is then cut to half its length.
      std::string bytes = tv::read_whole_file(file).value_or("{\"format\": 1, \"game\": \"Tolvane\"");
      // The replay's folder has to be made before the file can be written; for files directly in
      // the data folder this changes nothing.
      fs::create_directories(file.parent_path());
      ASSERT_TRUE(tv::write_file_atomically(file, bytes.substr(0, bytes.size() / 2)));
    }
    {
      Game game(dir.path(), {});
      SaveNotice* notice = nullptr;
      ASSERT_TRUE(game.frames_until(
          [&] {
            // Each part guards the next: in the first frames there may be no hub, then no notice
            // on it, then no text. The pointer found here is used after the wait.
            return game.hub() && (notice = game.hub()->node().get<SaveNotice>()) && !notice->Shown().empty();
          },
          300));
      // Kept as a copy, so that the text can be compared with what is shown many frames later.
      std::string told = notice->Shown();
      for (const char* part : c.told) EXPECT_NE(told.find(part), std::string::npos) << told;
      EXPECT_EQ(told.find(dir.path().string()), std::string::npos) << "no machine path: " << told;
      for (const std::string& f : c.damaged) EXPECT_TRUE(fs::exists(dir.path() / (f + ".damaged")));
      // Left alone it waits for the player; their first tap after its time sends it away. (Its time
      // runs while a screen is up, not while the title's Play loads the level.)
      game.frames(int(notice->ShowSeconds * 2 * 60) + 120);
      EXPECT_EQ(notice->Shown(), told) << "waits to be seen";
      // Press and release fall in different frames, so the game sees a complete tap.
      game.engine().input().pointer_down({960, 900});
      game.frames(1);
      game.engine().input().pointer_up({960, 900});
      game.frames(1);
      EXPECT_EQ(notice->Shown(), "") << "once";
    }
    // Not again at the next start: the copy is kept aside, and what replaced it reads well.
    Game again(dir.path(), {});
    ASSERT_TRUE(again.frames_until([&] { return again.scene().rfind("level", 0) == 0; }, 300))
        << again.scene();
    // Another second at 60 frames a second gives a late notice time to appear before its absence
    // is checked.
    again.frames(60);
    EXPECT_EQ(again.hub()->node().get<SaveNotice>()->Shown(), "");
  }
}

// The stored version, 19, differs from the game's 20, so the start begins afresh. The four saves
// must leave the data folder but turn up unchanged in a folder named after the old version.
TEST(StartUp, ProgressOfAnotherVersionIsSetAsideNotDeleted) {
  namespace fs = std::filesystem;
  tvtest::TempFolder dir;
  with_prefs(dir.path(), [&](tv::Preferences& p) {
    Set(p, keys::NewVersion, 19);
    Set(p, keys::CharacterCreated, 1);
  });
  auto saved = write_progress(dir.path());
  tv::LogCapture log;
  Game game(dir.path(), {});
  ASSERT_TRUE(game.frames_until([&] { return game.scene() == "CharacterCreator"; }, 200)) << game.scene();
  EXPECT_EQ(log.count("written by data version 19"), 1);
  std::vector<fs::path> folders;
  // Only the beginning of the folder's name is known here, so it is found by its prefix. Exactly
  // one must match.
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.is_directory() && e.path().filename().string().starts_with("saves-of-version-19-"))
      folders.push_back(e.path());
  ASSERT_EQ(folders.size(), 1u);
  // Gone from the old place and identical in the new one: together these show a move, neither a
  // copy nor a loss.
  for (const auto& [file, bytes] : saved) {
    EXPECT_FALSE(fs::exists(dir.path() / file)) << file;
    EXPECT_EQ(tv::read_whole_file(folders[0] / file), bytes) << file;
  }
  EXPECT_EQ(Get(game.engine().prefs(), keys::NewVersion), 20);
}

TEST(StartUp, LoadingALevelSetsTheLevelStateAndRemembersIt) {
  tvtest::TempFolder dir;
  returning_player(dir.path());
  Game game(dir.path(), {});
  ASSERT_TRUE(game.frames_until([&] { return game.scene() == "level 1"; }));
  // Stays valid through the scene load further down, because the hub is not rebuilt with the
  // level.
  GameManager& gm = *game.hub();
  EXPECT_EQ(gm.CurrentLevel, 0);
  EXPECT_EQ(gm.LevelState, "drawing");
  EXPECT_TRUE(gm.LevelLoaded);
  EXPECT_TRUE(gm.DrawingCanvas->active_self());
  // The scene number is stored, not the level's index: level 1 has index 0 and scene 3, level 2
  // has index 1 and scene 4.
  EXPECT_EQ(Get(game.engine().prefs(), keys::LastLevelOpened), 3);
  EXPECT_EQ(game.engine().count_by_tag("GameManager"), 1);
  EXPECT_TRUE(gm.AdsDisabled) << "no adverts on the desktop";

  // -1 asks for the level after the current one; other calls pass a level's index, counted from 0.
  gm._lui->LoadLevel(-1);
  EXPECT_TRUE(game.frames_until([&] { return game.scene() == "level 2"; }));
  EXPECT_EQ(gm.CurrentLevel, 1);
  EXPECT_EQ(Get(game.engine().prefs(), keys::LastLevelOpened), 4);
  EXPECT_EQ(game.engine().count_by_tag("GameManager"), 1) << "the hub survives scene loads, alone";
}

TEST(Hub, RiderAndLevelControllerReadEmptyOnceTheirLevelHasGone) {
  tvtest::TempFolder dir;
  returning_player(dir.path());
  Game game(dir.path(), {});
  GameManager* gm = nullptr;
  ASSERT_TRUE(game.frames_until([&] {
    gm = game.hub();
    // Both handles must have been filled first, or finding them empty later would prove nothing.
    return game.scene() == "level 1" && gm && gm->_m && gm->_lm;
  }));
  // The character creator's scene holds no level: the old level's rider and controller are freed.
  ASSERT_TRUE(LoadingScreenManager::LoadScene(game.engine(), 1));
  ASSERT_TRUE(game.frames_until([&] { return game.scene() == "CharacterCreator"; }));
  game.frames(2);
  // gm is a plain pointer taken before the load. If the hub had been replaced, the reads below
  // would go through a pointer to a freed object, so the test stops here.
  ASSERT_EQ(game.hub(), gm) << "the hub outlives the level";
  EXPECT_FALSE(gm->_m);
  EXPECT_FALSE(gm->_lm);
  EXPECT_EQ(gm->_m.get(), nullptr);
  EXPECT_EQ(gm->_lm.get(), nullptr);
  EXPECT_TRUE(gm->_m.expired()) << "the handle knew a rider, and knows it is gone";

  // A new level fills them again with its own.
  ASSERT_TRUE(LoadingScreenManager::LoadScene(game.engine(), 4));
  EXPECT_TRUE(game.frames_until([&] { return game.scene() == "level 2" && gm->_m && gm->_lm; }));
}

TEST(StartUp, TheFinalLevelHidesTheScore) {
  tvtest::TempFolder dir;
  returning_player(dir.path());
  Game game(dir.path(), {});
  ASSERT_TRUE(game.frames_until([&] { return game.scene() == "level 1"; }));
  GameManager& gm = *game.hub();
  // The node belongs to the hub's own canvas, so the pointer can still be used after the next
  // level has loaded.
  tv::Node* score = gm.GameplayCanvas->find("Score");
  EXPECT_TRUE(score->active_self());
  // With 30 levels this is index 29, the last one.
  gm._lui->LoadLevel(gm.LevelCount() - 1);
  ASSERT_TRUE(game.frames_until([&] { return game.scene() == "level 30"; }));
  EXPECT_FALSE(score->active_self());
  EXPECT_EQ(gm.CurrentLevel, 29);
}

// Steps through the start one frame at a time, since the completed state is brief. While loading
// the bar may reach at most 0.9; it is full only with the text COMPLETED, when the icons also
// change places.
TEST(StartUp, ProgressBarStopsAtNinetyPercentUntilCompleted) {
  tvtest::TempFolder dir;
  returning_player(dir.path());
  Game game(dir.path(), {});
  LoadingScreenManager* lsm = nullptr;
  bool completed_seen = false;
  double completed_at = -1;
  size_t prepared = 0;
  tv::SpriteLibrary& sprites = game.engine().module<tv::Graphics>()->sprites();
  for (int i = 0; i < 200 && game.scene() != "level 1"; ++i) {
    game.frames(1);
    if (tv::Node* n = game.engine().find_by_name("LoadingScreenManager"))
      lsm = n->get<LoadingScreenManager>();
    // The loading screen may be gone once the scene changes, so its fields are read only while the
    // scene is still Loading.
    if (!lsm || game.scene() != "Loading") continue;
    float fill = lsm->progressBar->fill_amount;
    if (lsm->loadingText->text == "COMPLETED") {
      // Must come before completed_seen is set, so that only the first completed frame gives the
      // time the wait is measured from.
      if (!completed_seen) completed_at = game.engine().clock().game_time();
      // Keeps the highest count seen, because the number falls again once the level draws its
      // pictures.
      prepared = std::max(prepared, sprites.prepared_count());
      completed_seen = true;
      EXPECT_EQ(fill, 1.0f);
      EXPECT_FALSE(lsm->loadingIcon->active_self());
      EXPECT_TRUE(lsm->loadingDoneIcon->active_self());
    } else {
      EXPECT_EQ(lsm->loadingText->text, "LOADING...");
      EXPECT_LE(fill, 0.9f);
    }
  }
  EXPECT_TRUE(completed_seen);
  EXPECT_EQ(game.scene(), "level 1");
  // The level's pictures are made while the completion shows, which still waits its half second.
  EXPECT_GE(game.engine().clock().game_time() - completed_at, 0.5 - 1e-4);
  // Without this the check below would hold for 0 and 0 and show nothing. With 40 pictures
  // prepared, at most 20 may be left after the level's first frame.
  EXPECT_GT(prepared, 0u);
  game.frames(1);
  // A few are of things the level shows later (hints, the target arrow), or never.
  EXPECT_LE(sprites.prepared_count(), prepared / 2) << "the level's first frame drew what was made for it";
}

// A report needs both an android platform and a signed-in player; with either one lacking there
// must be none.
TEST(Hub, ProgressAchievementIsReportedOnceOnASignedInPhone) {
  struct Case {
    const char* platform;
    bool signed_in;
    int reports;
  } cases[] = {{"android", true, 1}, {"android", false, 0}, {"linux", true, 0}};
  for (const Case& c : cases) {
    tvtest::TempFolder dir;
    // Level 1 is scene 3, so six further on is scene 9, level 7.
    returning_player(dir.path(), 3 + 6);
    LevelData done;
    done.Completed = true;
    save_levels(tv::DataFolder(dir.path()), SavedLevels(6, done));  // level 7 is open
    Game game(dir.path(), {.platform = c.platform});
    auto& service = game.engine().add_module<tvtest::FakeGameService>();
    // Set before the frames that lead to the level, so the sign-in state is already known when the
    // level loads.
    service.signed_in_ = c.signed_in;
    game.engine().settings().set("achievement_rookie", "rookie-id");
    ASSERT_TRUE(game.frames_until([&] { return game.scene() == "level 7"; })) << c.platform;
    // Loads the same level a second time, which must not report the achievement again.
    game.hub()->_lui->Restart();
    // Right after Restart the scene can still be the old level 7, so the loading screen is awaited
    // first; otherwise the next wait could end at once.
    ASSERT_TRUE(game.frames_until([&] { return game.scene() == "Loading"; }));
    ASSERT_TRUE(game.frames_until([&] { return game.scene() == "level 7"; }));
    EXPECT_EQ(service.completed.size(), static_cast<size_t>(c.reports)) << c.platform << " " << c.signed_in;
    if (c.reports) {
      EXPECT_EQ(service.completed[0], "rookie-id");
    }
    // The key stays 0 when nothing was reported, so a player who was not signed in is not marked
    // as having the achievement.
    EXPECT_EQ(Get(game.engine().prefs(), keys::ach_rookie), c.reports) << c.platform;
  }
}

TEST(Hub, NamedButtonsActOnlyWhileTheirTouchAreaIsActive) {
  tvtest::TempFolder dir;
  returning_player(dir.path());
  Game game(dir.path(), {});
  ASSERT_TRUE(game.frames_until([&] { return game.scene() == "level 1"; }));
  GameManager& gm = *game.hub();
  gm.PlayTouchDetect->set_active(false);
  game.engine().input().button_down("Continue");
  game.frames(2);
  EXPECT_EQ(gm.LevelState, "drawing");
  // Released while the area is still off, so that the press that follows is a new one and not the
  // old one held down.
  game.engine().input().button_up("Continue");
  gm.PlayTouchDetect->set_active(true);
  game.frames(1);
  game.engine().input().button_down("Continue");
  game.frames(1);
  EXPECT_EQ(gm.LevelState, "playing");
  EXPECT_TRUE(gm.GameplayCanvas->active_self());
  game.engine().input().button_up("Continue");
  game.frames(1);
  // "Continue" while playing restarts the level, once past the moment of the launch (a second
  // press within it belongs to Play's).
  game.frames(30);
  game.engine().input().button_down("Continue");
  game.frames(1);
  // Five frames are enough only if the restart begins at once.
  EXPECT_TRUE(game.frames_until([&] { return game.scene() == "Loading"; }, 5));
  // The scene's name alone would not do: the state must also be back from playing to drawing.
  EXPECT_TRUE(game.frames_until([&] { return game.scene() == "level 1" && gm.LevelState == "drawing"; }));
}

TEST(Hub, ResetProgressKeepsWhatItMustAndDeletesTheSaves) {
  // No scene is started, so nothing but ResetProgress can change the keys set here.
  Game game({.start = false});
  tv::Engine& e = game.engine();
  auto& p = e.prefs();
  // These 15 keys are the ten that must be erased and the five that must stay, checked in two
  // lists below. 5 differs from 0, which an erased key reads as, so the two outcomes cannot be
  // confused.
  for (IntKey k :
       {keys::mobileAd, keys::Registered, keys::ShowBadge, keys::LastLevelOpened, keys::CharacterCreated,
        keys::rate, keys::social, keys::DaysInRow, keys::BonusDaysInRow, keys::TotalScore, keys::MusicMuted,
        keys::SoundMuted, keys::NewVersion, keys::FirstTimeBonus, keys::ach_rookie})
    Set(p, k, 5);
  Set(p, keys::TotalAirTime, 3.5f);
  Set(p, keys::LastOpened, "638000000000000000");
  Set(p, keys::VantleID, "kept");
  ASSERT_TRUE(save_colors(e.data(), {true, false}));
  // Only two of the four save files exist, so the reset must also cope with the absence of the
  // others.
  ASSERT_TRUE(save_player(e.data(), PlayerData{}));
  GameManager::ResetProgress(e);
  for (IntKey k :
       {keys::mobileAd, keys::Registered, keys::ShowBadge, keys::LastLevelOpened, keys::CharacterCreated,
        keys::rate, keys::social, keys::DaysInRow, keys::BonusDaysInRow, keys::TotalScore})
    EXPECT_EQ(Get(p, k), 0) << k.name;
  for (IntKey k :
       {keys::MusicMuted, keys::SoundMuted, keys::NewVersion, keys::FirstTimeBonus, keys::ach_rookie})
    EXPECT_EQ(Get(p, k), 5) << k.name;
  EXPECT_EQ(Get(p, keys::TotalAirTime), 0.0f);
  EXPECT_EQ(Get(p, keys::LastOpened), "");
  EXPECT_EQ(Get(p, keys::VantleID), "kept");
  for (auto file : {kLevelsFile, kColorsFile, kAccessoriesFile, kPlayerFile})
    EXPECT_FALSE(e.data().exists(file));
}

// Puts each screen into the opposite of its resting look, calls ResetUI and checks every change.
// Anything a level leaves behind on the hub's screens would otherwise be seen in the next one, as
// the hub is not rebuilt.
TEST(Hub, ResetUIPutsEveryScreenBack) {
  tvtest::TempFolder dir;
  returning_player(dir.path());
  Game game(dir.path(), {});
  ASSERT_TRUE(game.frames_until([&] { return game.scene() == "level 1"; }));
  GameManager& gm = *game.hub();
  tv::Node* completed = gm.CompletedCanvas;
  // Everything in its "after a level" look.
  for (tv::Node* c : {gm.GameplayCanvas, gm.PauseCanvas, completed, gm.EndingCanvas, gm.ShopCanvas,
                      gm.LevelMenuCanvas, gm.SettingsCanvas})
    c->set_active(true);
  gm.DrawingCanvas->find("Menu")->set_active(true);
  gm.DrawingCanvas->find("Clear")->set_active(false);
  gm.GameplayCanvas->find("Dismount/Overlay")->set_active(true);
  gm.GameplayCanvas->find("Retry/TouchDetect")->get<tv::Button>()->interactable = false;
  gm.GameplayCanvas->find("RotateLeft/TouchDetect")->get<tv::PressDetector>()->set_enabled(false);
  for (const char* n : {"LeftSide/ScoreBlock/Info", "LeftSide/ScoreBlock/StarsHolder/Star2",
                        "LeftSide/AccessoriesDrop", "RightSide/Continue/AdIcon"})
    completed->find(n)->set_active(true);
  completed->find("RightSide/Continue/PlayIcon")->set_active(false);
  completed->find("LeftSide/ScoreBlock")->get<tv::RectTransform>()->stretch();
  completed->find("RightSide/PlayersList/Content")->add_child("Row");
  completed->find("LeftSide/AccessoriesDrop/Drop")->add_child("Icon");

  gm._lui->ResetUI();
  game.frames(1);
  EXPECT_FALSE(gm.DrawingCanvas->find("Menu")->active_self());
  EXPECT_TRUE(gm.DrawingCanvas->find("Clear")->active_self());
  EXPECT_FALSE(gm.GameplayCanvas->active_self());
  EXPECT_FALSE(gm.GameplayCanvas->find("Dismount/Overlay")->active_self());
  EXPECT_TRUE(gm.GameplayCanvas->find("Retry/TouchDetect")->get<tv::Button>()->interactable);
  // The two controls are switched off in different ways, the button by interactable and the press
  // detector by its enabled state, so both have to be restored.
  EXPECT_TRUE(gm.GameplayCanvas->find("RotateLeft/TouchDetect")->get<tv::PressDetector>()->enabled());
  for (tv::Node* c :
       {gm.PauseCanvas, completed, gm.EndingCanvas, gm.ShopCanvas, gm.LevelMenuCanvas, gm.SettingsCanvas})
    EXPECT_FALSE(c->active_self()) << c->name();
  for (const char* n : {"LeftSide/ScoreBlock/Info", "LeftSide/ScoreBlock/StarsHolder/Star2",
                        "LeftSide/AccessoriesDrop", "RightSide/Continue/AdIcon"})
    EXPECT_FALSE(completed->find(n)->active_self()) << n;
  EXPECT_TRUE(completed->find("RightSide/Continue/PlayIcon")->active_self());
  auto* block = completed->find("LeftSide/ScoreBlock")->get<tv::RectTransform>();
  // The resting offsets of the block, which ResetUI must bring back whatever stretch() made of
  // them.
  EXPECT_EQ(block->offset_min(), tv::Vec2(0, -240));
  EXPECT_EQ(block->offset_max(), tv::Vec2(0, -240));
  EXPECT_EQ(completed->find("RightSide/PlayersList/Content")->child_count(), 0u);
  EXPECT_EQ(completed->find("LeftSide/AccessoriesDrop/Drop")->child_count(), 0u);
}

// Builds the hub alone in an empty scene, as the lookups by name need no level.
TEST(Hub, HeadsAndAccessorySpritesByName) {
  Game game({.start = false});
  game.headless().empty_scene();
  game.engine().instantiate(BuildHub, nullptr, {}, 0, "GameManager");
  GameManager& gm = *game.hub();
  EXPECT_EQ(gm.CurrentHead(), "Male");
  gm._pm->PlayerGender = PlayerGender::female;
  EXPECT_EQ(gm.CurrentHead(), "Female");
  gm.RemoveHair = true;
  // The head's name is put together from the gender and, with RemoveHair set, the ending NoHair.
  EXPECT_EQ(gm.CurrentHead(), "FemaleNoHair");
  EXPECT_EQ(gm.GetAccessorySprite("fidgetSpinner2"), "fidgetSpinner2");
  // An unknown name gives an empty string, for accessories as for heads, so callers can test for
  // that.
  EXPECT_EQ(gm.GetAccessorySprite("Cap"), "");
  EXPECT_EQ(gm.FindHead("Robot"), "");
  for (const auto& head : gm.CharacterHeads) EXPECT_FALSE(head.Sprite.empty());
}

}  // namespace
}  // namespace tolvane
