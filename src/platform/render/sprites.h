#pragma once
// Sprites by name: SVG files rasterised with librsvg at the size they are drawn.
//
// Rasters are kept per sprite and size bucket (steps of a quarter octave, so a sprite drawn at D
// pixels comes from a raster between D and 1.19 D and the nearest-texel sampling stays clean), and
// dropped once they have not been drawn for a while: a window resize simply makes new ones. Big
// pictures (scenery) that keep their size from one frame to the next get a raster of exactly the
// size they are shown, copied rather than shrunk each frame. All rasters together stay under a
// budget: past it, the least recently drawn go first, and before a new raster is made (the last
// scene's pictures make room for the next's instead of adding to them).
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/math.h"
#include "platform/render/image.h"

typedef struct _RsvgHandle RsvgHandle;

namespace tv {

class SpriteLibrary {
 public:
  explicit SpriteLibrary(PixelOrder order) : order_(order) {}
  ~SpriteLibrary();
  SpriteLibrary(const SpriteLibrary&) = delete;
  SpriteLibrary& operator=(const SpriteLibrary&) = delete;

  // Adds every NAME.svg of a folder; a name already known is replaced. Returns how many were added.
  int add_folder(const std::filesystem::path& folder);
  // A sprite from SVG text; false (one warning) when the text is not a readable SVG.
  bool add_svg(const std::string& name, std::string svg);
  // A sprite from pixels made at run time (a downloaded picture): `width` x `height` pixels,
  // 0xAARRGGBB with straight alpha, row by row from the top. Its natural size is its pixel size.
  // False (one warning) when the sizes and the pixels do not agree.
  bool add_image(const std::string& name, int width, int height, std::vector<std::uint32_t> argb);

  bool has(std::string_view name) const { return entries_.find(name) != entries_.end(); }
  std::vector<std::string> names() const;
  // Natural size in SVG units; {0, 0} for an unknown or unreadable sprite.
  Vec2 natural_size(std::string_view name);
  // The sprite rasterised for drawing at about `width` x `height` pixels. nullptr for an unknown
  // name (one warning per name) or an unreadable file (one warning). With `tint`, a big picture
  // shown at a steady size and opaque tint may come back with the tint already applied: `tint` is
  // then set to white.
  const Image* image(std::string_view name, float width, float height, Color* tint = nullptr);

  // Rasterises now what image(name, width, height, &tint) will want when a scene shows it first, so
  // that its first frame does not wait for librsvg. The raster is kept aside until image() asks for
  // exactly that size and tint (the same pixels it would have drawn then), and dropped unasked after
  // `keep_frames`. False when there is nothing to do (unknown sprite, made already, a run-time
  // picture).
  bool prepare(std::string_view name, float width, float height, Color tint, long keep_frames = 120);
  size_t prepared_count() const;

  // The raster size used for a drawn size: the next quarter-octave step, 1 to 4096.
  static int bucket(float pixels);

  // Called once per frame: rasters unused for `keep_frames` are freed, and the least recently used
  // ones while all of them hold more than the budget.
  void end_frame(long frame, long keep_frames = 600);
  void set_pixel_order(PixelOrder order);
  size_t raster_count() const;
  // Bytes of pixels the rasters hold.
  size_t raster_bytes() const;
  void set_raster_budget(size_t bytes) { budget_ = bytes; }
  // From this many pixels up, a sprite shown at a steady size is rasterised at exactly that size.
  static constexpr double kExactPixels = 256.0 * 256.0;

 private:
  struct Raster {
    std::unique_ptr<Image> image;
    long last_used = 0;
  };
  struct Entry {
    std::filesystem::path file;
    std::string svg;                    // in-memory sprites
    std::vector<std::uint32_t> bitmap;  // run-time pictures (straight 0xAARRGGBB)
    int bitmap_width = 0, bitmap_height = 0;
    RsvgHandle* handle = nullptr;  // only while it is being rasterised
    bool loaded = false;
    bool failed = false;
    Vec2 natural;
    // Keyed by size and tint (premultiplied pixel; white: none); exact rasters of big pictures by
    // the negated size.
    std::map<std::tuple<int, int, std::uint32_t>, Raster> rasters;
    // The exact sizes and tints asked for lately and the frame each was last asked in.
    std::array<std::pair<std::tuple<int, int, std::uint32_t>, long>, 4> asked{};
    // Made ahead by prepare(), by key, tint applied: moved into `rasters` when asked for.
    std::map<std::tuple<int, int, std::uint32_t>, Raster> prepared;
  };
  // Moves a prepared raster into `into`; false when none was made for `key`.
  bool take_prepared(Entry& e, const std::tuple<int, int, std::uint32_t>& key, Raster& into);
  void drop_prepared(Entry& e);
  Entry* load(std::string_view name);
  // Parses the entry's SVG into its handle; false (one warning) when it cannot be read.
  bool open(Entry& e, std::string_view name);
  void release(Entry& e);
  Image* rasterise(Entry& e, std::string_view name, Raster& into, int width, int height);
  // The part of a `width` x `height` drawing of the sprite that holds all its ink, with a margin.
  static SDL_Rect inked_part(Entry& e, int width, int height);
  static void apply_tint(Image& image, std::uint32_t tint);
  // Frees the least recently drawn rasters, none drawn since frame `drawn_since`, until `bytes`
  // more fit in the budget (or nothing else can go).
  void make_room(size_t bytes, long drawn_since);
  // Frees every raster of at least `min_bytes` not drawn since frame `drawn_since`.
  void drop_unused(size_t min_bytes, long drawn_since);
  static constexpr size_t kBackdropBytes = size_t(1) << 20;
  static constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

  PixelOrder order_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::set<std::string, std::less<>> warned_;
  long frame_ = 0;
  size_t bytes_ = 0;
  size_t prepared_ = 0;
  size_t budget_ = size_t(20) << 20;
};

}  // namespace tv
