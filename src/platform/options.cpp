#include "platform/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tv {

namespace {

bool parse_long(const std::string& text, long& out) {
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

bool parse_double(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(out);
}

}  // namespace

std::string usage_text() {
  return R"(Usage: tolvane [OPTIONS]

Draw lines, then ride a scooter over them to the treasure chest.

Options:
  --headless             no window and no sound device; draws into an offscreen surface
  --frames N             quit after N frames
  --fixed-dt S           every frame lasts exactly S seconds (deterministic runs)
  --script FILE          replay a timeline of pointer and button events (see README)
  --bindings FILE        key and gamepad bindings of the named buttons (see README)
  --screenshot F:FILE    save frame F (counted from 0) as a PNG; may be given several times
  --data-dir DIR         keep saves, preferences and the log in DIR
  --platform NAME        the platform the game believes it runs on: linux (default), android,
                         ios or webgl
  --size WxH             window (or offscreen) size in pixels
  --seed N               seed of the random numbers
  --renderer NAME        how a window is drawn: auto (default; the software canvas when the GL
                         driver draws on the CPU), gpu or software
  --replay FILE          play a replay file (.tvreplay), then quit
  --benchmark            with --replay: play it as fast as possible and print the frame rate
  --level N              start straight in level N (1 is the first) with the saved progress
  --help                 show this text
  --version              show the version
)";
}

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
  Options o;
  bool size_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--headless") {
      o.engine.headless = true;
    } else if (a == "--frames") {
      long n = 0;
      if (!value(v)) return std::nullopt;
      if (!parse_long(v, n) || n < 0) {
        error = "--frames needs a whole number of frames, not \"" + v + "\"";
        return std::nullopt;
      }
      o.engine.frames = n;
    } else if (a == "--fixed-dt") {
      double s = 0;
      if (!value(v)) return std::nullopt;
      if (!parse_double(v, s) || s <= 0 || s > 1) {
        error = "--fixed-dt needs seconds above 0 and at most 1, not \"" + v + "\"";
        return std::nullopt;
      }
      o.engine.fixed_dt = s;
    } else if (a == "--script") {
      if (!value(v)) return std::nullopt;
      o.engine.script = v;
    } else if (a == "--bindings") {
      if (!value(v)) return std::nullopt;
      o.engine.bindings = v;
    } else if (a == "--data-dir") {
      if (!value(v)) return std::nullopt;
      if (v.empty()) {
        error = "--data-dir needs a folder";
        return std::nullopt;
      }
      o.engine.data_dir = v;
    } else if (a == "--platform") {
      if (!value(v)) return std::nullopt;
      if (v != "linux" && v != "android" && v != "ios" && v != "webgl") {
        error = "--platform must be linux, android, ios or webgl, not \"" + v + "\"";
        return std::nullopt;
      }
      o.engine.platform = v;
    } else if (a == "--screenshot") {
      if (!value(v)) return std::nullopt;
      size_t colon = v.find(':');
      long frame = -1;
      if (colon == std::string::npos || !parse_long(v.substr(0, colon), frame) || frame < 0 ||
          colon + 1 >= v.size()) {
        error = "--screenshot needs FRAME:FILE.png, not \"" + v + "\"";
        return std::nullopt;
      }
      o.engine.screenshots.push_back({frame, v.substr(colon + 1)});
    } else if (a == "--size") {
      if (!value(v)) return std::nullopt;
      size_t x = v.find('x');
      long w = 0, h = 0;
      if (x == std::string::npos || !parse_long(v.substr(0, x), w) || !parse_long(v.substr(x + 1), h) ||
          w < 160 || h < 90 || w > 8192 || h > 8192) {
        error = "--size needs WIDTHxHEIGHT between 160x90 and 8192x8192, not \"" + v + "\"";
        return std::nullopt;
      }
      o.engine.width = static_cast<int>(w);
      o.engine.height = static_cast<int>(h);
      size_given = true;
    } else if (a == "--renderer") {
      if (!value(v)) return std::nullopt;
      if (!parse_renderer_choice(v)) {
        error = "--renderer must be auto, gpu or software, not \"" + v + "\"";
        return std::nullopt;
      }
      o.engine.renderer = v;
    } else if (a == "--seed") {
      long n = 0;
      if (!value(v)) return std::nullopt;
      if (!parse_long(v, n) || n < 0 || n > 0xFFFFFFFFL) {
        error = "--seed needs a whole number, not \"" + v + "\"";
        return std::nullopt;
      }
      o.engine.seed = static_cast<std::uint32_t>(n);
      o.engine.seed_given = true;
    } else if (a == "--replay") {
      if (!value(v)) return std::nullopt;
      if (v.empty()) {
        error = "--replay needs a replay file";
        return std::nullopt;
      }
      o.replay = v;
    } else if (a == "--benchmark") {
      o.benchmark = true;
    } else if (a == "--level") {
      long n = 0;
      if (!value(v)) return std::nullopt;
      if (!parse_long(v, n) || n < 1 || n > 100000) {
        error = "--level needs a level number from 1, not \"" + v + "\"";
        return std::nullopt;
      }
      o.level = static_cast<int>(n);
    } else {
      error = "unknown option \"" + a + "\" (see --help)";
      return std::nullopt;
    }
  }
  if (o.benchmark && o.replay.empty()) {
    error = "--benchmark needs a replay to play (--replay FILE)";
    return std::nullopt;
  }
  // Headless runs draw at the interface's reference size unless told otherwise.
  if (o.engine.headless && !size_given) {
    o.engine.width = 1920;
    o.engine.height = 1080;
  }
  return o;
}

}  // namespace tv
