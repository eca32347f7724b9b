#pragma once
// Text with SDL2_ttf: DejaVu fonts by weight and pixel size, every glyph rendered once into shared
// atlas images, and layout (rich-text runs, wrapping at spaces, lines for alignment). A counter
// that changes every frame costs a few map lookups per character and no rendering at all.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/math.h"
#include "platform/render/image.h"

typedef struct _TTF_Font TTF_Font;

namespace tv {

struct TextStyle;

struct PlacedGlyph {
  const Image* atlas = nullptr;
  UvRect uv;
  SDL_FRect dest{};  // relative to the top-left corner of the text
  Color color;
};

struct TextLine {
  int first = 0, count = 0;  // glyphs of the line in TextLayout::glyphs
  float width = 0;
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;
  std::vector<TextLine> lines;
  Vec2 size;  // widest line, and the height of all lines
  float line_height = 0;
};

class TextEngine {
 public:
  explicit TextEngine(PixelOrder order);
  ~TextEngine();
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  // False (one warning for the run) when no font file could be found or opened.
  bool available();
  // Lays out text left-aligned from the origin; lines break at spaces before `max_width`
  // (0: only at line breaks). Empty text is one empty line.
  void layout(std::string_view text, const TextStyle& style, float max_width, TextLayout& out);

  void set_pixel_order(PixelOrder order);
  // Between frames: when the atlases have grown past what a run needs (text in very many sizes),
  // everything is dropped and made again as it is drawn.
  void trim(size_t max_pages = 16);
  size_t glyph_count() const;
  size_t atlas_count() const { return pages_.size(); }

  // The places where the regular and bold DejaVu faces are looked for, first match wins.
  static std::vector<std::string> font_candidates(bool bold);

 private:
  struct Glyph {
    int page = -1;  // -1: nothing to draw (a space)
    SDL_Rect rect{};
    int offset_x = 0, offset_y = 0;  // of the bitmap from the pen position on the baseline
    int advance = 0;
  };
  struct Face {
    TTF_Font* font = nullptr;  // the file's one font, set to `pixels` by sized() before use
    int pixels = 0;
    bool bold = false;
    int ascent = 0, height = 0, skip = 0;
    std::unordered_map<char32_t, Glyph> glyphs;
    std::unordered_map<std::uint64_t, int> kerning;
  };
  struct Page {
    std::unique_ptr<Image> image;
    int shelf_x = 0, shelf_y = 0, shelf_height = 0;
  };

  Face* face(bool bold, int pixels);
  // The face's font at its size (one font per file serves every size, each of them costing a
  // FreeType face and its shaping tables).
  TTF_Font* sized(Face& face);
  const Glyph& glyph(Face& face, char32_t code);
  int kerning(Face& face, char32_t left, char32_t right);
  bool place(int w, int h, int& page, SDL_Rect& rect);

  PixelOrder order_;
  bool started_ = false;
  bool searched_ = false;
  std::string regular_file_, bold_file_;
  bool synthetic_bold_ = false;
  std::unordered_map<int, std::unique_ptr<Face>> faces_;  // key: pixels * 2 + bold
  TTF_Font* fonts_[2] = {nullptr, nullptr};               // regular, bold
  int font_pixels_[2] = {0, 0};
  std::vector<Page> pages_;
};

// The next code point of UTF-8 text from `i` (advanced past it); U+FFFD for a malformed sequence.
char32_t next_code_point(std::string_view text, size_t& i);

}  // namespace tv
