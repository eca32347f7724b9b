// The tolvane program as a player or a script runs it.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "platform/storage.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  // Outside the range of real exit statuses (0 to 255), so a program that did not exit normally
  // cannot pass for one that did.
  int status = -1;
  std::string output;
};

// The command goes through the shell, which splits the arguments at spaces, so paths in them must
// contain none. The error stream is sent to the same file as the normal output, so warnings can be
// searched for in one text.
ProgramRun run_program(const std::string& args) {
  tvtest::TempFolder out;
  std::string command = std::string(TOLVANE_BINARY_DIR) + "/tolvane " + args + " > " +
                        (out.path() / "out.txt").string() + " 2>&1";
  int raw = std::system(command.c_str());
  ProgramRun r;
  // std::system gives a wait status, not an exit status, and WEXITSTATUS means something only when
  // WIFEXITED holds.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // Must be read before the function returns, as the temporary folder lives only that long.
  r.output = tv::read_whole_file(out.path() / "out.txt").value_or("");
  return r;
}

TEST(Program, HeadlessRunForNFramesStaysInItsDataFolder) {
  tvtest::TempFolder home;
  fs::path data = home.path() / "data";
  // Empty XDG variables count as unset, so default places fall back to folders under HOME. A stray
  // write would thus land in the temporary home, where the last loop of the test finds it.
  std::string env = "HOME=" + home.path().string() + " XDG_DATA_HOME= XDG_CACHE_HOME= XDG_CONFIG_HOME= ";
  std::string command = env + std::string(TOLVANE_BINARY_DIR) +
                        "/tolvane --headless --frames 120 --data-dir " + data.string() +
                        " --screenshot 5:" + (data / "shot.png").string();
  // Asserted, because the checks after it read files that only a completed run leaves behind.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_NE(tv::read_whole_file(data / "tolvane.log").value_or("").find("Ran 120 frames"), std::string::npos);
  EXPECT_TRUE(fs::exists(data / "shot.png"));
  for (auto& entry : fs::directory_iterator(home.path())) EXPECT_EQ(entry.path().filename(), "data");
}

TEST(Program, ScriptCanEndTheRunEarly) {
  tvtest::TempFolder dir;
  fs::path script = dir.path() / "run.txt";
  // Each script line starts with the frame it acts on, and the line starting with # is a comment.
  std::ofstream(script) << "# press, drag, then stop\n2 press Continue\n3 drag 10 10 400 300 5\n30 quit\n";
  ProgramRun r = run_program("--headless --frames 500 --fixed-dt 0.02 --script " + script.string() +
                             " --data-dir " + (dir.path() / "d").string());
  EXPECT_EQ(r.status, 0) << r.output;
  // Frames count from 0, so quitting at frame 30 makes 31 frames, far short of the 500 allowed.
  EXPECT_NE(tv::read_whole_file(dir.path() / "d" / "tolvane.log").value_or("").find("Ran 31 frames"),
            std::string::npos);
}

TEST(Program, AFolderWhereADataFileBelongsGivesAWarningAndDefaults) {
  tvtest::TempFolder dir;
  fs::path data = dir.path() / "d";
  // The inner folder makes each one non-empty, so not even a plain remove could clear the way for
  // the file.
  for (const char* name : {"preferences.json", "settings.json"})
    fs::create_directories(data / name / "inside");
  ProgramRun r = run_program("--headless --frames 30 --data-dir " + data.string());
  // The unreadable files must cost only a warning: the run still completes normally.
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("preferences.json cannot be read (it is a folder, not a file)"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("settings.json cannot be read (it is a folder, not a file)"), std::string::npos)
      << r.output;
}

// The level is opened past the character creator, and the game remembers it as the one last opened.
TEST(Program, LevelOptionStartsStraightInThatLevel) {
  tvtest::TempFolder dir;
  fs::path data = dir.path() / "d";
  ProgramRun r = run_program("--headless --frames 200 --fixed-dt 0.02 --level 5 --data-dir " + data.string());
  ASSERT_EQ(r.status, 0) << r.output;
  std::string prefs = tv::read_whole_file(data / "preferences.json").value_or("");
  // The number stored is not the one given: --level 5 must leave 7 here.
  EXPECT_NE(prefs.find("\"LastLevelOpened\": 7"), std::string::npos) << prefs;
}

TEST(Program, BadCommandLinesAndFilesExitWithStatusTwo) {
  tvtest::TempFolder dir;
  fs::path script = dir.path() / "bad.txt";
  // The first line is valid, so the ":2:" expected in the message shows that lines are counted and
  // not just the first one blamed.
  std::ofstream(script) << "1 down 1 2\n2 wiggle\n";
  fs::path keys = dir.path() / "keys.txt";
  std::ofstream(keys) << "Jump = space\n";
  fs::path huge_frame = dir.path() / "huge_frame.txt";
  // The largest signed 64-bit number: it can still be read as a number, but adding even one frame
  // to it would overflow.
  std::ofstream(huge_frame) << "1 tap 5 5\n9223372036854775807 press Continue\n";
  fs::path long_drag = dir.path() / "long_drag.txt";
  std::ofstream(long_drag) << "0 drag 0 0 1 1 100000000\n";
  // Rows that end with this keep the run's data in the temporary folder.
  std::string data = " --data-dir " + (dir.path() / "d").string();
  struct Case {
    std::string args;
    // Only a piece of the output is compared, so the temporary path in front of a file name does
    // not matter.
    std::string message;
  } cases[] = {
      {"--frobnicate", "unknown option \"--frobnicate\""},
      {"--frames", "--frames needs a value"},
      {"--frames ten", "--frames needs a whole number"},
      {"--fixed-dt 0", "--fixed-dt needs seconds"},
      {"--platform amiga", "--platform must be"},
      {"--renderer fast", "--renderer must be auto, gpu or software, not \"fast\""},
      {"--level 0", "--level needs a level number from 1, not \"0\""},
      {"--headless --level 31" + data, "--level 31: the game has levels 1 to 30"},
      {"--headless --script " + script.string() + data, "bad.txt:2: unknown command \"wiggle\""},
      {"--headless --script " + (dir.path() / "missing.txt").string() + data, "missing.txt: cannot be read"},
      {"--headless --bindings " + keys.string() + data, "keys.txt:1: unknown button \"Jump\""},
      {"--headless --script " + dir.path().string() + data, ": cannot be read: it is a folder, not a file"},
      {"--headless --bindings " + dir.path().string() + data, ": cannot be read: it is a folder, not a file"},
      {"--headless --script " + huge_frame.string() + data,
       "huge_frame.txt:2: frame 9223372036854775807 is beyond the last frame a script may use"},
      {"--headless --script " + long_drag.string() + data,
       "long_drag.txt:1: a drag lasts at most 100000 frames"},
  };
  for (const Case& c : cases) {
    ProgramRun r = run_program(c.args);
    // Expected, not asserted, so that one failing row does not hide the rows after it.
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << " said: " << r.output;
  }
  // The counterpart to the rows above: asking for help is no error and exits with 0.
  ProgramRun help = run_program("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--fixed-dt S"), std::string::npos);
}

TEST(Program, AWindowLeftFullscreenComesBackSoUnlessASizeIsAsked) {
  struct Case {
    const char* stored;  // the preference file's int table
    const char* args;
    bool fullscreen;
    // Null where the row makes no demand about warnings.
    const char* warning;
  } cases[] = {
      {R"("Fullscreen": 1)", "", true, nullptr},
      {R"("Fullscreen": 1)", "--size 640x360", false, nullptr},
      {R"("Fullscreen": 0)", "", false, nullptr},
      {R"("Fullscreen": 7)", "", false, "The preference Fullscreen is 7, not 0 to 1; the default 0 is used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " " + c.args);
    // A new folder for each row, so that nothing one run saves can reach the next.
    tvtest::TempFolder dir;
    fs::path data = dir.path() / "d";
    fs::create_directories(data);
    // Written before the program starts, as if an earlier run had left it. The first row gives
    // {"int": {"Fullscreen": 1}}.
    std::ofstream(data / "preferences.json") << "{\"int\": {" << c.stored << "}}";
    // A window on SDL's dummy video driver.
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + std::string(TOLVANE_BINARY_DIR) +
                          "/tolvane --frames 5 --data-dir " + data.string() + " " + c.args +
                          " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string log = tv::read_whole_file(data / "tolvane.log").value_or("");
    // Compares presence with expectation, so a row with false also fails when the line does
    // appear.
    EXPECT_EQ(log.find("Fullscreen, as the game was left") != std::string::npos, c.fullscreen) << log;
    if (c.warning) {
      EXPECT_NE(log.find(c.warning), std::string::npos) << log;
    }
  }
}

TEST(Program, StopSignalsEndARideAtOnceTheNormalWay) {
  using namespace std::chrono;
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    tvtest::TempFolder dir;
    // Straight into the first level, then Play: 0.8 s into the ride at 150.
    fs::path script = dir.path() / "ride.txt";
    // The picture asked for at frame 150 comes 50 frames after this press, and 50 times 0.0166667
    // s is the 0.8 s above.
    std::ofstream(script) << "100 press Continue\n";
    fs::path data = dir.path() / "d", riding = dir.path() / "riding.png";
    // Started without a shell, so the process number is the program's own and the signal reaches
    // it directly.
    std::vector<std::string> args = {std::string(TOLVANE_BINARY_DIR) + "/tolvane",
                                     "--headless",
                                     "--size",
                                     "640x360",
                                     "--level",
                                     "1",
                                     "--fixed-dt",
                                     "0.0166667",
                                     "--script",
                                     script.string(),
                                     "--data-dir",
                                     data.string(),
                                     "--screenshot",
                                     "150:" + riding.string()};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until the program is
    // started. The null added after them ends the list, as posix_spawn requires.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    auto waited = steady_clock::now();
    // The picture's file doubles as the sign that the ride has reached frame 150; no other message
    // comes from the program. Up to 60 s allows for a slow machine.
    while (!fs::exists(riding) && steady_clock::now() - waited < seconds(60))
      std::this_thread::sleep_for(milliseconds(10));
    // The child is killed and waited for before FAIL, which leaves the test at once and would
    // otherwise leave it running.
    if (!fs::exists(riding)) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      FAIL() << "the ride never started";
    }

    auto sent = steady_clock::now();
    EXPECT_EQ(::kill(child, sig), 0);
    int status = 0;
    pid_t done = 0;
    // With WNOHANG, waitpid returns 0 while the child runs and its number once it has ended. The
    // limit of 5 s keeps a hanging program from blocking the test.
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && steady_clock::now() - sent < seconds(5))
      std::this_thread::sleep_for(milliseconds(2));
    if (done == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      FAIL() << "still running 5 s after the signal";
    }
    // The time includes up to one sleep of about 2 ms between polls, small against the half second
    // allowed.
    EXPECT_LT(duration<double>(steady_clock::now() - sent).count(), 0.5);
    // A signal that is not handled kills the process, and WIFEXITED is then false; this tells a
    // normal way out from a sudden end.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string log = tv::read_whole_file(data / "tolvane.log").value_or("");
    EXPECT_NE(log.find("Signal " + std::to_string(sig) + ": quitting"), std::string::npos) << log;
    EXPECT_NE(log.find("Ran "), std::string::npos) << "the normal way out writes its last line";
    EXPECT_TRUE(fs::exists(data / "replays" / "level1-last.tvreplay")) << "the run cut short is kept";
  }
}

// Every file of a folder with its content.
std::map<std::string, std::string> folder_content(const fs::path& dir) {
  // Keyed by path, so comparing two maps finds files added, removed or changed. Empty folders do
  // not show, and a file that cannot be read counts as "?".
  std::map<std::string, std::string> files;
  for (auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      files[entry.path().string()] = tv::read_whole_file(entry.path()).value_or("?");
  return files;
}

TEST(Program, ASecondCopyOnTheSameDataFolderLeavesWithoutWritingAndACrashFreesTheFolder) {
  using namespace std::chrono;
  tvtest::TempFolder dir;
  fs::path data = dir.path() / "d";
  // So many frames that the first copy is still running while the second is tried.
  std::vector<std::string> args = {std::string(TOLVANE_BINARY_DIR) + "/tolvane",
                                   "--headless",
                                   "--frames",
                                   "10000000",
                                   "--data-dir",
                                   data.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t first = 0;
  ASSERT_EQ(posix_spawn(&first, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  std::unique_ptr<tv::DataFolderLock> lock;
  std::string why;
  auto waited = steady_clock::now();
  // Waits until the first copy has its log and holds the lock. The log is looked for first, so the
  // test does not try the lock before that file exists.
  while (!(fs::exists(data / "tolvane.log") &&
           tv::DataFolderLock::take(data, lock, why) == tv::DataFolderLock::Outcome::InUse) &&
         steady_clock::now() - waited < seconds(30)) {
    // If the test got the lock itself, it must give it back at once, or the first copy could not
    // take it.
    lock.reset();
    std::this_thread::sleep_for(milliseconds(10));
  }
  // Held still, so that whatever changes in the folder now is the second copy's doing.
  ::kill(first, SIGSTOP);
  // Gives the stop time to take effect, so that the first copy cannot write after the content has
  // been read.
  std::this_thread::sleep_for(milliseconds(100));
  auto before = folder_content(data);
  ProgramRun second = run_program("--headless --frames 30 --data-dir " + data.string());
  // A status of its own, apart from the 2 for bad command lines, so a script can tell the two
  // cases apart.
  EXPECT_EQ(second.status, 3) << second.output;
  EXPECT_NE(second.output.find("already running"), std::string::npos) << second.output;
  EXPECT_EQ(folder_content(data), before) << "the second copy wrote into the folder";

  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);
  // The first copy was killed outright and had no chance to release the folder itself, yet the
  // lock must be free.
  EXPECT_EQ(tv::DataFolderLock::take(data, lock, why), tv::DataFolderLock::Outcome::Taken) << why;
  // The test now holds the lock, and the next run would be turned away like the second copy if it
  // were kept.
  lock.reset();
  ProgramRun after = run_program("--headless --frames 30 --data-dir " + data.string());
  EXPECT_EQ(after.status, 0) << after.output;
}

}  // namespace
