// The tolvane program as a player or a script runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "platform/storage.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string output;
};

ProgramRun run_program(const std::string& args) {
  tvtest::TempFolder out;
  std::string command = std::string(TOLVANE_BINARY_DIR) + "/tolvane " + args + " > " +
                        (out.path() / "out.txt").string() + " 2>&1";
  int raw = std::system(command.c_str());
  ProgramRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.output = tv::read_whole_file(out.path() / "out.txt").value_or("");
  return r;
}

TEST(Program, HeadlessRunForNFramesStaysInItsDataFolder) {
  tvtest::TempFolder home;
  fs::path data = home.path() / "data";
  std::string env = "HOME=" + home.path().string() + " XDG_DATA_HOME= XDG_CACHE_HOME= XDG_CONFIG_HOME= ";
  std::string command = env + std::string(TOLVANE_BINARY_DIR) + "/tolvane --headless --frames 120 --data-dir " +
                        data.string() + " --screenshot 5:" + (data / "shot.png").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_NE(tv::read_whole_file(data / "tolvane.log").value_or("").find("Ran 120 frames"), std::string::npos);
  EXPECT_TRUE(fs::exists(data / "shot.png"));
  for (auto& entry : fs::directory_iterator(home.path())) EXPECT_EQ(entry.path().filename(), "data");
}

TEST(Program, ScriptCanEndTheRunEarly) {
  tvtest::TempFolder dir;
  fs::path script = dir.path() / "run.txt";
  std::ofstream(script) << "# press, drag, then stop\n2 press Continue\n3 drag 10 10 400 300 5\n30 quit\n";
  ProgramRun r = run_program("--headless --frames 500 --fixed-dt 0.02 --script " + script.string() + " --data-dir " +
                      (dir.path() / "d").string());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(tv::read_whole_file(dir.path() / "d" / "tolvane.log").value_or("").find("Ran 31 frames"),
            std::string::npos);
}

TEST(Program, BadCommandLinesAndFilesExitWithStatusTwo) {
  tvtest::TempFolder dir;
  fs::path script = dir.path() / "bad.txt";
  std::ofstream(script) << "1 down 1 2\n2 wiggle\n";
  fs::path keys = dir.path() / "keys.txt";
  std::ofstream(keys) << "Jump = space\n";
  std::string data = " --data-dir " + (dir.path() / "d").string();
  struct Case {
    std::string args;
    std::string message;
  } cases[] = {
      {"--frobnicate", "unknown option \"--frobnicate\""},
      {"--frames", "--frames needs a value"},
      {"--frames ten", "--frames needs a whole number"},
      {"--fixed-dt 0", "--fixed-dt needs seconds"},
      {"--platform amiga", "--platform must be"},
      {"--renderer fast", "--renderer must be auto, gpu or software, not \"fast\""},
      {"--headless --script " + script.string() + data, "bad.txt:2: unknown command \"wiggle\""},
      {"--headless --script " + (dir.path() / "missing.txt").string() + data, "missing.txt: cannot be read"},
      {"--headless --bindings " + keys.string() + data, "keys.txt:1: unknown button \"Jump\""},
  };
  for (const Case& c : cases) {
    ProgramRun r = run_program(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << " said: " << r.output;
  }
  ProgramRun help = run_program("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--fixed-dt S"), std::string::npos);
}

}  // namespace
