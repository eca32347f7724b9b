/*
 * Turns UTF-8 text into positioned quads that point into shared glyph atlases. layout() decodes
 * the runs into items along one unbroken pen line, cuts that line into ranges, then places each
 * range's glyphs from its own left edge. Faces, glyphs and kerning pairs are made on first use and
 * cached, while the atlas pages fill shelf by shelf. Glyph records hold page indices and placed
 * glyphs hold page pointers, so clearing the pages must also clear the glyph maps and makes
 * earlier layouts unusable.
 */
#include "platform/render/text.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/log.h"
#include "platform/render/assets.h"
#include "platform/render/graphics.h"
#include "platform/render/rich_text.h"

namespace tv {

namespace {
constexpr int kPageSize = 1024;
constexpr int kMaxPixels = 512;
}  // namespace

// The caller must pass `i` below the text's size, since the lead byte is read unchecked. A bad
// continuation byte is not consumed, so the next call decodes it as a lead of its own and the text
// resynchronises.
char32_t next_code_point(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i++);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
  if (extra < 0 || c >= 0xF8) return 0xFFFD;
  // The mask keeps the payload bits of the lead byte: 5, 4 or 3 bits for one, two or three
  // continuation bytes. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  char32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (byte(i++) & 0x3F);
  }
  const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

std::vector<std::string> TextEngine::font_candidates(bool bold) {
  const char* file = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
  std::vector<std::string> out;
  for (const char* folder :
       {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/TTF", "/usr/share/fonts/dejavu",
        "/usr/share/fonts/dejavu-sans-fonts", "/usr/local/share/fonts"})
    out.push_back(std::string(folder) + "/" + file);
  if (!assets_folder().empty()) out.push_back((assets_folder() / "fonts" / file).string());
  return out;
}

TextEngine::TextEngine(PixelOrder order) : order_(order) {
  // SDL_ttf counts its users, so every engine can start and stop it on its own.
  started_ = TTF_Init() == 0;
  if (!started_) warningf("Cannot start SDL_ttf: {}", TTF_GetError());
}

// Faces only borrow the font pointers, so they go first. The fonts must be closed before TTF_Quit,
// which is called only to balance a successful TTF_Init.
TextEngine::~TextEngine() {
  faces_.clear();
  for (TTF_Font*& font : fonts_)
    if (font) TTF_CloseFont(font), font = nullptr;
  if (started_) TTF_Quit();
}

bool TextEngine::available() {
  if (!started_) return false;
  // The folders are searched once per engine and the outcome is kept in the file names, so a
  // failed search neither repeats nor warns again.
  if (!searched_) {
    searched_ = true;
    std::error_code ec;
    auto find = [&](bool bold) -> std::string {
      for (const std::string& c : font_candidates(bold))
        if (std::filesystem::is_regular_file(c, ec)) return c;
      return {};
    };
    regular_file_ = find(false);
    bold_file_ = find(true);
    // Either weight can stand in for the other. When only the regular file exists, face() asks
    // SDL_ttf to embolden it.
    if (regular_file_.empty() && !bold_file_.empty()) regular_file_ = bold_file_;
    if (bold_file_.empty()) {
      bold_file_ = regular_file_;
      synthetic_bold_ = true;
    }
    if (regular_file_.empty()) {
      std::string tried;
      for (const std::string& c : font_candidates(false)) tried += (tried.empty() ? "" : ", ") + c;
      warningf("No DejaVu font found, text is not drawn (install fonts-dejavu-core; looked for {})", tried);
    }
  }
  return !regular_file_.empty();
}

TextEngine::Face* TextEngine::face(bool bold, int pixels) {
  const int key = pixels * 2 + (bold ? 1 : 0);
  auto it = faces_.find(key);
  // A face that failed is cached too, with a null font, so asking for it again returns nullptr
  // without another attempt or warning.
  if (it != faces_.end()) return it->second->font ? it->second.get() : nullptr;
  auto f = std::make_unique<Face>();
  f->pixels = pixels;
  f->bold = bold;
  const std::string& file = bold ? bold_file_ : regular_file_;
  TTF_Font*& font = fonts_[bold ? 1 : 0];
  if (!font) {
    font = TTF_OpenFont(file.c_str(), pixels);
    font_pixels_[bold ? 1 : 0] = pixels;
    if (!font)
      warningf("Cannot open the font {} at {} px: {}", file, pixels, TTF_GetError());
    else if (bold && synthetic_bold_)
      TTF_SetFontStyle(font, TTF_STYLE_BOLD);
  }
  f->font = font;
  // The font may already be open at another face's size, so it is set to this one before the
  // metrics below are read.
  if (f->font && !sized(*f)) {
    warningf("Cannot set the font {} to {} px: {}", file, pixels, TTF_GetError());
    f->font = nullptr;
  }
  if (f->font) {
    f->ascent = TTF_FontAscent(f->font);
    f->height = TTF_FontHeight(f->font);
    f->skip = TTF_FontLineSkip(f->font);
  }
  Face* out = f->font ? f.get() : nullptr;
  faces_[key] = std::move(f);
  return out;
}

namespace {

// A page is kPageSize square to its users, but holds only the rows its shelves have reached: the
// rest is a clear margin that grows into stored rows as glyphs arrive.
constexpr int kFirstPageRows = 128;
// Grown in steps of this many rows rather than doubled: rows are only touched once glyphs need them.
constexpr int kPageRowStep = 64;

std::unique_ptr<Image> new_page() {
  auto img = std::make_unique<Image>(kPageSize, kFirstPageRows);
  img->cut_bottom = kPageSize - kFirstPageRows;
  return img;
}

// Makes sure the first `rows` rows are stored, rounded up to a step: 130 rows become 192. The
// width stays the same, so the resize keeps existing pixels in place and only appends clear rows.
// The stored rows and cut_bottom must keep adding up to kPageSize.
void reach_row(Image& img, int rows) {
  if (rows <= img.height) return;
  const int to = std::min(kPageSize, (rows + kPageRowStep - 1) / kPageRowStep * kPageRowStep);
  img.pixels.resize(size_t(img.width) * size_t(to), 0);
  img.cut_bottom = kPageSize - to;
  img.height = to;
  ++img.revision;
}

}  // namespace

// Shelf packing on the last page only; earlier pages are not revisited. A 20 x 30 glyph on an
// empty page lands at (0, 0) and leaves shelf_x at 21 and shelf_height at 31, one clear pixel
// keeping neighbours apart. False means the glyph is too large for any page.
bool TextEngine::place(int w, int h, int& page, SDL_Rect& rect) {
  const int pad = 1;
  if (w + pad > kPageSize || h + pad > kPageSize) return false;
  if (pages_.empty()) pages_.push_back({new_page(), 0, 0, 0});
  Page* p = &pages_.back();
  if (p->shelf_x + w + pad > kPageSize) {  // next shelf
    p->shelf_y += p->shelf_height;
    p->shelf_x = 0;
    p->shelf_height = 0;
  }
  if (p->shelf_y + h + pad > kPageSize) {  // next page
    pages_.push_back({new_page(), 0, 0, 0});
    // push_back may have moved the Page records, so the pointer is taken again. The images sit
    // behind unique_ptr and keep their addresses.
    p = &pages_.back();
  }
  rect = {p->shelf_x, p->shelf_y, w, h};
  reach_row(*p->image, p->shelf_y + h + pad);
  p->shelf_x += w + pad;
  p->shelf_height = std::max(p->shelf_height, h + pad);
  page = static_cast<int>(pages_.size()) - 1;
  return true;
}

// Faces of one weight share a font, so whichever face used it last decides its current size. Call
// this before each measurement or rendering; the size is changed only when it differs. It returns
// nullptr if the change fails.
TTF_Font* TextEngine::sized(Face& f) {
  const int which = f.bold ? 1 : 0;
  if (f.font && font_pixels_[which] != f.pixels) {
    if (TTF_SetFontSize(f.font, f.pixels) != 0) return nullptr;
    font_pixels_[which] = f.pixels;
  }
  return f.font;
}

// Renders in white, so the text colour can be applied per placed glyph. If rendering or placing
// fails, the glyph is still cached with page -1 and whatever advance was measured, so it takes up
// space but draws nothing.
const TextEngine::Glyph& TextEngine::glyph(Face& f, char32_t code) {
  auto it = f.glyphs.find(code);
  if (it != f.glyphs.end()) return it->second;
  Glyph g;
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  TTF_Font* font = sized(f);
  if (font && TTF_GlyphMetrics32(font, code, &minx, &maxx, &miny, &maxy, &advance) == 0) g.advance = advance;
  SDL_Surface* s =
      font && code > ' ' ? TTF_RenderGlyph32_Blended(font, code, SDL_Color{255, 255, 255, 255}) : nullptr;
  SDL_Surface* argb = s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
  if (argb && SDL_LockSurface(argb) == 0) {
    // Trim to the inked pixels.
    const auto* px = static_cast<const std::uint32_t*>(argb->pixels);
    // The pitch is in bytes and can include padding, so rows are stepped by it rather than by the
    // surface's width.
    const int stride = argb->pitch / 4;
    int x0 = argb->w, y0 = argb->h, x1 = -1, y1 = -1;
    for (int y = 0; y < argb->h; ++y)
      for (int x = 0; x < argb->w; ++x)
        if (px[y * stride + x] >> 24) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
          y0 = std::min(y0, y);
          y1 = std::max(y1, y);
        }
    int page = -1;
    SDL_Rect rect;
    if (x1 >= x0 && place(x1 - x0 + 1, y1 - y0 + 1, page, rect)) {
      Image& img = *pages_[size_t(page)].image;
      for (int y = 0; y < rect.h; ++y) {
        std::uint32_t* dst = img.pixels.data() + size_t(rect.y + y) * size_t(img.width) + rect.x;
        std::copy_n(px + (y0 + y) * stride + x0, rect.w, dst);
        to_pixel_order(dst, size_t(rect.w), order_, true);
      }
      ++img.revision;
      g.page = page;
      g.rect = rect;
      // SDL_ttf puts the pen at max(0, -minx) and the line top at max(0, maxy - ascent).
      g.offset_x = x0 - std::max(0, -minx);
      // Relative to the baseline, negative being above it. With ascent 20, maxy 15 and the first
      // inked row at 5, this is 5 - 0 - 20 = -15.
      g.offset_y = y0 - std::max(0, maxy - f.ascent) - f.ascent;
    }
    SDL_UnlockSurface(argb);
  }
  if (argb) SDL_FreeSurface(argb);
  if (s) SDL_FreeSurface(s);
  // unordered_map keeps its elements in place when it rehashes, so the returned reference lasts
  // until the glyph map is cleared. layout() depends on this while it adds more glyphs.
  return f.glyphs.emplace(code, g).first->second;
}

int TextEngine::kerning(Face& f, char32_t left, char32_t right) {
  // The pair is packed into one key with the left code in the high half, so (A, V) and (V, A) are
  // separate entries.
  const std::uint64_t key = (std::uint64_t(left) << 32) | right;
  auto it = f.kerning.find(key);
  if (it != f.kerning.end()) return it->second;
  TTF_Font* font = sized(f);
  int k = font ? TTF_GetFontKerningSizeGlyphs32(font, left, right) : 0;
  return f.kerning[key] = k;
}

void TextEngine::layout(std::string_view text, const TextStyle& style, float max_width, TextLayout& out) {
  out.glyphs.clear();
  out.lines.clear();
  out.size = {};
  out.line_height = 0;
  // Here the layout has no lines at all, unlike empty text, which gets one. The negated test also
  // rejects a NaN size.
  if (!available() || !(style.size > 0)) return;
  const int pixels = std::clamp(static_cast<int>(std::lround(style.size)), 1, kMaxPixels);
  Face* regular = face(false, pixels);
  Face* bold = face(true, pixels);
  if (!regular) return;
  if (!bold) bold = regular;

  std::vector<TextRun> runs;
  if (style.rich)
    runs = parse_rich_text(text, style.color, style.bold);
  else
    runs.push_back({std::string(text), style.color, style.bold});

  struct Item {
    char32_t code;
    Face* face;
    const Glyph* glyph;
    Color color;
    float x;  // pen position along the unbroken text
  };
  std::vector<Item> items;
  items.reserve(text.size());
  float pen = 0;
  for (const TextRun& run : runs) {
    Face* f = run.bold ? bold : regular;
    for (size_t i = 0; i < run.text.size();) {
      char32_t code = next_code_point(run.text, i);
      if (code == '\r') continue;
      if (code == '\t') code = ' ';
      const Glyph* g = &glyph(*f, code);
      // Kerning needs both glyphs from the same face and does not reach across a line break. It
      // moves the pen before the item is recorded, so it is already part of x.
      if (!items.empty() && items.back().face == f && items.back().code != '\n' && code != '\n')
        pen += float(kerning(*f, items.back().code, code));
      items.push_back({code, f, g, run.color, pen});
      pen += code == '\n' ? 0.0f : float(g->advance);
    }
  }
  const float end_pen = pen;
  // A text ending in '\n' leaves a last range that starts past the final item; end_pen serves as
  // its origin.
  auto pen_at = [&](size_t i) { return i < items.size() ? items[i].x : end_pen; };

  // Line breaks: at '\n', and before a word that would cross max_width (at its last space, or
  // inside a word longer than a whole line).
  struct Range {
    size_t begin, end;
  };
  std::vector<Range> ranges;
  const bool wrap = max_width > 0;
  size_t start = 0;
  std::ptrdiff_t last_space = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    const char32_t code = items[i].code;
    if (code == '\n') {
      ranges.push_back({start, i});
      start = i + 1;
      last_space = -1;
      continue;
    }
    if (code == ' ') {
      last_space = static_cast<std::ptrdiff_t>(i);
      continue;  // spaces hang past the edge
    }
    const float right = pen_at(i) + float(items[i].glyph->advance) - pen_at(start);
    // With 10-pixel advances and max_width 35, the "c" of "ab cd" would end at 40, so the line
    // breaks at the space and "c" starts the next. `i > start` leaves at least one glyph on a line
    // however narrow it is, and the small tolerance absorbs float rounding.
    if (wrap && right > max_width + 0.01f && i > start) {
      if (last_space >= static_cast<std::ptrdiff_t>(start)) {
        ranges.push_back({start, size_t(last_space)});
        start = size_t(last_space) + 1;
      } else {
        ranges.push_back({start, i});
        start = i;
      }
      last_space = -1;
    }
  }
  // The last range is added even when empty, so there is always at least one line and
  // `ranges.size() - 1` below cannot wrap around.
  ranges.push_back({start, items.size()});

  const float skip = float(regular->skip);
  out.line_height = skip;
  for (size_t l = 0; l < ranges.size(); ++l) {
    auto [begin, end] = ranges[l];
    TextLine line;
    line.first = static_cast<int>(out.glyphs.size());
    const float base = pen_at(begin);
    // The regular face sets the baseline and line step for bold runs too, so mixed weights line
    // up.
    const float baseline = float(l) * skip + float(regular->ascent);
    for (size_t i = begin; i < end; ++i) {
      const Item& it = items[i];
      const Glyph& g = *it.glyph;
      if (g.page < 0) continue;
      const Image* atlas = pages_[size_t(g.page)].image.get();
      const float inv = 1.0f / float(kPageSize);
      PlacedGlyph p;
      p.atlas = atlas;
      // Both axes are divided by the full page size, not the stored height, so these coordinates
      // stay right when the page gains rows.
      p.uv = {float(g.rect.x) * inv, float(g.rect.y) * inv, float(g.rect.x + g.rect.w) * inv,
              float(g.rect.y + g.rect.h) * inv};
      p.dest = {it.x - base + float(g.offset_x), baseline + float(g.offset_y), float(g.rect.w),
                float(g.rect.h)};
      p.color = it.color;
      out.glyphs.push_back(p);
    }
    line.count = static_cast<int>(out.glyphs.size()) - line.first;
    // Spaces the writer left at the end count (a caret goes after them); a break drops its space.
    line.width = end > begin ? items[end - 1].x + float(items[end - 1].glyph->advance) - base : 0.0f;
    out.size.x = std::max(out.size.x, line.width);
    out.lines.push_back(line);
  }
  out.size.y = float(ranges.size() - 1) * skip + float(regular->height);
}

void TextEngine::set_pixel_order(PixelOrder order) {
  if (order == order_) return;
  order_ = order;
  // Glyphs point to pages by index and must go with them. Kerning and face metrics do not depend
  // on pixel order and stay.
  for (auto& [key, f] : faces_) f->glyphs.clear();
  pages_.clear();
}

// Open fonts and faces survive, so later text only has to render its glyphs and look up its
// kerning again.
void TextEngine::trim(size_t max_pages) {
  if (pages_.size() <= max_pages) return;
  for (auto& [key, f] : faces_) {
    f->glyphs.clear();
    f->kerning.clear();
  }
  pages_.clear();
}

size_t TextEngine::glyph_count() const {
  size_t n = 0;
  for (auto& [key, f] : faces_) n += f->glyphs.size();
  return n;
}

}  // namespace tv
