// The program's command line: what each option sets, repeated options, and the one error line.
#include <gtest/gtest.h>

#include "platform/options.h"

namespace {

// Every call also checks that options and error exclude each other: a result comes with an empty
// error, a refusal with a text. Tests that expect success can therefore leave out the error
// pointer.
std::optional<tv::Options> parse(std::vector<std::string> args, std::string* error = nullptr) {
  std::string e;
  auto o = tv::parse_options(args, e);
  if (error) *error = e;
  EXPECT_EQ(o.has_value(), e.empty()) << e;
  return o;
}

TEST(Options, EveryOptionLandsInItsField) {
  // The seed is the largest 32-bit value, which a signed parse would spoil.
  auto o = parse({"--headless", "--frames",   "12",       "--fixed-dt",   "0.02",       "--script",
                  "s.txt",      "--bindings", "b.txt",    "--screenshot", "3:a.png",    "--data-dir",
                  "d",          "--platform", "ios",      "--size",       "640x360",    "--seed",
                  "4294967295", "--renderer", "software", "--replay",     "r.tvreplay", "--benchmark"});
  ASSERT_TRUE(o);
  const tv::EngineConfig& c = o->engine;
  EXPECT_TRUE(c.headless);
  EXPECT_EQ(c.frames, 12);
  EXPECT_DOUBLE_EQ(c.fixed_dt, 0.02);
  EXPECT_EQ(c.script, "s.txt");
  EXPECT_EQ(c.bindings, "b.txt");
  ASSERT_EQ(c.screenshots.size(), 1u);
  // "3:a.png" is split at the colon into frame 3 and the file name.
  EXPECT_EQ(c.screenshots[0].frame, 3);
  EXPECT_EQ(c.screenshots[0].file, "a.png");
  EXPECT_EQ(c.data_dir, "d");
  EXPECT_EQ(c.platform, "ios");
  EXPECT_EQ(c.width, 640);
  EXPECT_EQ(c.height, 360);
  EXPECT_EQ(c.seed, 4294967295u);
  EXPECT_TRUE(c.seed_given);
  EXPECT_EQ(c.renderer, "software");
  EXPECT_EQ(o->replay, "r.tvreplay");
  EXPECT_TRUE(o->benchmark);
  EXPECT_FALSE(o->help || o->version);
}

TEST(Options, RepeatsAddScreenshotsAndTheLastValueWins) {
  // Mixes the two spellings, "--name value" and "--name=value", which must act alike. Screenshots
  // pile up in order, while the second seed replaces the first.
  auto o = parse({"--screenshot", "1:a.png", "--seed", "5", "--screenshot=2:b.png", "--seed", "6",
                  "--size=800x600", "--headless"});
  ASSERT_TRUE(o);
  ASSERT_EQ(o->engine.screenshots.size(), 2u);
  EXPECT_EQ(o->engine.screenshots[1].file, "b.png");
  EXPECT_EQ(o->engine.seed, 6u);
  EXPECT_EQ(o->engine.width, 800);  // --size holds in headless runs too

  auto plain = parse({"--headless"});
  ASSERT_TRUE(plain);
  // With no --size, a headless run gets this fixed size.
  EXPECT_EQ(plain->engine.width, 1920);
  EXPECT_EQ(plain->engine.height, 1080);
  auto nothing = parse({});
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(nothing->engine.headless);
  EXPECT_TRUE(parse({"-h"})->help);
  EXPECT_TRUE(parse({"--version"})->version);
}

TEST(Options, ABadCommandLineGivesOneLineSayingWhatIsWrong) {
  // The expected error is the whole line, compared exactly, so a change of wording in the parser
  // has to be made here too.
  struct Case {
    // Several values sit just past a limit: 4294967296 is one more than 32 bits hold, and 100x100
    // is tall enough but narrower than 160. "nan" needs care because comparisons with it are
    // false, so a check for "too small or too large" would let it through. An empty argument still
    // counts as a value, which is why --data-dir "" gets its own message rather than "needs a
    // value".
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--frobnicate"}, "unknown option \"--frobnicate\" (see --help)"},
      {{"--frames", "3", "stray"}, "unknown option \"stray\" (see --help)"},
      {{"-x"}, "unknown option \"-x\" (see --help)"},
      {{"--headless", "--frames"}, "--frames needs a value"},
      {{"--frames", "-1"}, "--frames needs a whole number of frames, not \"-1\""},
      {{"--frames=1.5"}, "--frames needs a whole number of frames, not \"1.5\""},
      {{"--fixed-dt", "2"}, "--fixed-dt needs seconds above 0 and at most 1, not \"2\""},
      {{"--fixed-dt", "nan"}, "--fixed-dt needs seconds above 0 and at most 1, not \"nan\""},
      {{"--screenshot", "x.png"}, "--screenshot needs FRAME:FILE.png, not \"x.png\""},
      {{"--screenshot", "4:"}, "--screenshot needs FRAME:FILE.png, not \"4:\""},
      {{"--data-dir", ""}, "--data-dir needs a folder"},
      {{"--size", "100x100"}, "--size needs WIDTHxHEIGHT between 160x90 and 8192x8192, not \"100x100\""},
      {{"--seed", "4294967296"}, "--seed needs a whole number, not \"4294967296\""},
      {{"--replay", ""}, "--replay needs a replay file"},
      {{"--benchmark"}, "--benchmark needs a replay to play (--replay FILE)"},
      {{"--headless=no"}, "--headless takes no value, not \"no\""},
      // The first fault is the one reported.
      {{"--platform", "amiga", "--seed", "x"},
       "--platform must be linux, android, ios or webgl, not \"amiga\""},
  };
  // In the last case both options are bad, and the platform has to be named because it comes
  // first.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse(c.args, &error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(Options, HelpNamesEveryOptionWithItsValue) {
  std::string help = tv::usage_text();
  // A new option belongs in this list as well, with its value placeholder, since the search covers
  // both together.
  for (const char* option :
       {"--headless", "--frames N", "--fixed-dt S", "--script FILE", "--bindings FILE", "--screenshot F:FILE",
        "--data-dir DIR", "--platform NAME", "--size WxH", "--seed N", "--renderer NAME", "--replay FILE",
        "--benchmark", "--help", "--version"})
    EXPECT_NE(help.find(option), std::string::npos) << option << " is missing from:\n" << help;
  EXPECT_NE(help.find("Usage: tolvane [OPTIONS]"), std::string::npos) << help;
}

}  // namespace
