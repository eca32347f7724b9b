/*
 * Turns the program's command-line words into an Options value, or into one line of text saying
 * what is wrong. A single function declares the options on a thin wrapper around CLI11, and each
 * declaration carries the action that checks a word and stores it. The help text and the parser
 * both run that function, so it has to come before either is asked for anything. The actions hold
 * references to the caller's Options and write into it during parsing, so after a failure it may
 * be half filled and is dropped. Rules that span several options are applied once parsing has
 * succeeded.
 */
#include "platform/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace tv {

namespace {

// The whole text must be a decimal number: "12x" stops at the x and is refused, as are an empty
// text, a leading space or plus sign, and a number too large for long. `out` may already have
// changed when this returns false.
bool parse_long(const std::string& text, long& out) {
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

bool parse_double(const std::string& text, double& out) {
  // On an empty text strtod stops where it began, which is also the end, so the test below would
  // accept it as 0.
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  // The finite test refuses "inf" and "nan", which strtod reads as numbers, and also "1e999",
  // which overflows to infinity.
  return end == text.c_str() + text.size() && std::isfinite(out);
}

std::string in_quotes(const std::string& v) {
  return "\"" + v + "\"";
}

// CLI11 with our words: options run their action in command-line order (a repeated option acts
// again, so the last value wins and lists grow), and a bad value gives our own error line.
class CommandLine {
 public:
  CommandLine() : app_("Draw lines, then ride a scooter over them to the treasure chest.", "tolvane") {
    app_.set_help_flag();  // --help is an option like the others, so that the caller decides
    app_.allow_extras();   // unknown words are reported in our words, the first one
    app_.get_formatter()->column_width(25);
    app_.footer("Scripts and bindings files are described in the README.");
  }

  void flag(const std::string& names, const std::string& help, std::function<void()> act) {
    // Messages use the last name listed: "-h,--help" gives "--help". Without a comma rfind returns
    // npos, and npos + 1 wraps to 0, so the whole text is taken.
    std::string name = names.substr(names.rfind(',') + 1);
    // The action keeps `this`, so the CommandLine must stay where it is once options are declared.
    CLI::callback_t take = [this, name, act = std::move(act)](const CLI::results_t& values) {
      // CLI11 hands a bare flag over as "true" (or nothing); "--flag=value" as the value.
      if (!values.empty() && !values.back().empty() && values.back() != "true") {
        error_ = name + " takes no value, not " + in_quotes(values.back());
        // False makes CLI11 throw a ParseError, which parse() catches and answers with the line
        // left in error_.
        return false;
      }
      act();
      return true;
    };
    app_.add_option(names, take, help)->expected(0)->trigger_on_parse();
  }

  // `read` takes the value: "" when it is good, else the error line.
  void value(const std::string& name, const std::string& placeholder, const std::string& help,
             std::function<std::string(const std::string&)> read) {
    CLI::callback_t take = [this, read = std::move(read)](const CLI::results_t& values) {
      // An empty error_ means success. A bad value ends the parse at once, so no later option can
      // overwrite its message.
      error_ = read(values.empty() ? std::string() : values.back());
      return error_.empty();
    };
    app_.add_option(name, take, help)->option_text(placeholder)->expected(1)->trigger_on_parse();
  }

  // "" when `args` parsed, else one line saying what is wrong.
  std::string parse(const std::vector<std::string>& args) {
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11's order
    try {
      app_.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
      // ArgumentMismatch derives from ParseError, so its handler has to come first. A message from
      // one of our own actions goes before CLI11's wording.
      if (!error_.empty()) return error_;
      // Only the last word can lack its value.
      if (!args.empty() && app_.get_option_no_throw(args.back())) return args.back() + " needs a value";
      return e.what();
    } catch (const CLI::ParseError& e) {
      return error_.empty() ? std::string(e.what()) : error_;
    }
    if (!error_.empty()) return error_;
    // Unknown words are looked at only after a clean parse, so a bad value is reported first even
    // when the unknown word stands before it.
    if (std::vector<std::string> extra = app_.remaining(); !extra.empty())
      return "unknown option " + in_quotes(extra.front()) + " (see --help)";
    return "";
  }

  std::string help() const { return app_.help(); }

 private:
  CLI::App app_;
  std::string error_;
};

// Every option of the program: the parser and the help text both come from these declarations.
void declare(CommandLine& c, Options& o, bool& size_given) {
  c.flag("--headless", "no window and no sound device; draws into an offscreen surface",
         [&] { o.engine.headless = true; });
  c.value("--frames", "N", "quit after N frames", [&](const std::string& v) -> std::string {
    long n = 0;
    if (!parse_long(v, n) || n < 0) return "--frames needs a whole number of frames, not " + in_quotes(v);
    o.engine.frames = n;
    return "";
  });
  c.value("--fixed-dt", "S", "every frame lasts exactly S seconds (deterministic runs)",
          [&](const std::string& v) -> std::string {
            double s = 0;
            if (!parse_double(v, s) || s <= 0 || s > 1)
              return "--fixed-dt needs seconds above 0 and at most 1, not " + in_quotes(v);
            o.engine.fixed_dt = s;
            return "";
          });
  c.value("--script", "FILE", "replay a timeline of pointer and button events (see README)",
          [&](const std::string& v) {
            o.engine.script = v;
            return "";
          });
  c.value("--bindings", "FILE", "key and gamepad bindings of the named buttons (see README)",
          [&](const std::string& v) {
            o.engine.bindings = v;
            return "";
          });
  c.value("--screenshot", "F:FILE", "save frame F (counted from 0) as a PNG; may be given several times",
          [&](const std::string& v) -> std::string {
            // The first colon splits the value, so "10:a:b.png" means frame 10 and file "a:b.png".
            // "5:" is refused because nothing follows the colon.
            size_t colon = v.find(':');
            long frame = -1;
            if (colon == std::string::npos || !parse_long(v.substr(0, colon), frame) || frame < 0 ||
                colon + 1 >= v.size())
              return "--screenshot needs FRAME:FILE.png, not " + in_quotes(v);
            o.engine.screenshots.push_back({frame, v.substr(colon + 1)});
            return "";
          });
  c.value("--data-dir", "DIR", "keep saves, preferences and the log in DIR",
          [&](const std::string& v) -> std::string {
            if (v.empty()) return "--data-dir needs a folder";
            o.engine.data_dir = v;
            return "";
          });
  c.value("--platform", "NAME",
          "the platform the game believes it runs on: linux (default), android,\nios or webgl",
          [&](const std::string& v) -> std::string {
            if (v != "linux" && v != "android" && v != "ios" && v != "webgl")
              return "--platform must be linux, android, ios or webgl, not " + in_quotes(v);
            o.engine.platform = v;
            return "";
          });
  c.value("--size", "WxH", "window (or offscreen) size in pixels", [&](const std::string& v) -> std::string {
    // "1280x720" splits at the first x into 1280 and 720. A second x stays in the height text and
    // makes it fail to parse. The bounds also keep the casts to int below from losing anything.
    size_t x = v.find('x');
    long w = 0, h = 0;
    if (x == std::string::npos || !parse_long(v.substr(0, x), w) || !parse_long(v.substr(x + 1), h) ||
        w < 160 || h < 90 || w > 8192 || h > 8192)
      return "--size needs WIDTHxHEIGHT between 160x90 and 8192x8192, not " + in_quotes(v);
    o.engine.width = static_cast<int>(w);
    o.engine.height = static_cast<int>(h);
    size_given = true;
    return "";
  });
  c.value("--seed", "N", "seed of the random numbers", [&](const std::string& v) -> std::string {
    long n = 0;
    // The upper bound is the largest 32-bit value, so the cast below keeps the number whole.
    if (!parse_long(v, n) || n < 0 || n > 0xFFFFFFFFL)
      return "--seed needs a whole number, not " + in_quotes(v);
    o.engine.seed = static_cast<std::uint32_t>(n);
    o.engine.seed_given = true;
    return "";
  });
  c.value("--renderer", "NAME",
          "how a window is drawn: auto (default; the software canvas when the GL\n"
          "driver draws on the CPU), gpu or software",
          [&](const std::string& v) -> std::string {
            // The parsed choice is used only as a check here; the text itself is stored.
            if (!parse_renderer_choice(v))
              return "--renderer must be auto, gpu or software, not " + in_quotes(v);
            o.engine.renderer = v;
            return "";
          });
  c.value("--replay", "FILE", "play a replay file (.tvreplay), then quit",
          [&](const std::string& v) -> std::string {
            // An empty path has to be refused because parse_options reads an empty `replay` as
            // none given.
            if (v.empty()) return "--replay needs a replay file";
            o.replay = v;
            return "";
          });
  c.flag("--benchmark", "with --replay: play it as fast as possible and print the frame rate",
         [&] { o.benchmark = true; });
  c.value("--level", "N", "start straight in level N (1 is the first) with the saved progress",
          [&](const std::string& v) -> std::string {
            long n = 0;
            if (!parse_long(v, n) || n < 1 || n > 100000)
              return "--level needs a level number from 1, not " + in_quotes(v);
            o.level = static_cast<int>(n);
            return "";
          });
  // Only sets a mark, and parsing goes on, so a later bad option still gives an error instead of
  // the help.
  c.flag("-h,--help", "show this text", [&] { o.help = true; });
  c.flag("--version", "show the version", [&] { o.version = true; });
}

}  // namespace

// The Options here only satisfies declare(); nothing is parsed, so no action runs.
std::string usage_text() {
  CommandLine c;
  Options o;
  bool size_given = false;
  declare(c, o, size_given);
  return c.help();
}

// On success `error` is left empty; on failure it holds the line to show and the result is
// nullopt.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
  CommandLine c;
  Options o;
  bool size_given = false;
  declare(c, o, size_given);
  if (error = c.parse(args); !error.empty()) return std::nullopt;
  o.size_given = size_given;
  // Checked after the parse so that --benchmark may stand before or after --replay.
  if (o.benchmark && o.replay.empty()) {
    error = "--benchmark needs a replay to play (--replay FILE)";
    return std::nullopt;
  }
  // Headless runs draw at the interface's reference size unless told otherwise.
  if (o.engine.headless && !size_given) {
    // Done last, so --size wins whether it comes before or after --headless.
    o.engine.width = 1920;
    o.engine.height = 1080;
  }
  return o;
}

}  // namespace tv
