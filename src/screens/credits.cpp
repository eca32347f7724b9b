/*
 * Builds the credits page and runs its slow upward scroll, along with a fly-in movement for
 * interface elements and the opening of web links. BuildCredits lays out the page and returns it
 * hidden; showing it sends CreditsScroll back to the top. The scroll then waits out PauseCooldown
 * and creeps up until the end of the text is reached. A pointer over the text, a drag or a press
 * holds it, and they all share one countdown through PauseScroll, so the latest of them decides
 * when it moves again.
 */
#include "screens/credits.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/ui_kit.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/node.h"
#include "platform/services/open_url.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_widget.h"

namespace tolvane {

namespace {

tv::RectTransform* RectOf(tv::Node* n) {
  return n ? n->get<tv::RectTransform>() : nullptr;
}

}  // namespace

void CreditsScroll::on_create() {
  // The path matches the node names given in BuildCredits, so renaming either there breaks this
  // lookup. Content that was set beforehand is kept.
  if (!Content) Content = tv::Weak<tv::Node>(node().find("ContentScroll/Content"));
  PauseScroll();
}

// Every showing starts afresh: text at the top, leftover scrolling stopped, the last link's
// message gone and a full pause before the text moves.
void CreditsScroll::on_enable() {
  if (tv::Node* content = Content.get()) {
    if (auto* rect = RectOf(content)) rect->set_anchored_position({rect->anchored_position().x, 0});
    if (tv::Node* view = content->parent())
      if (auto* scroll = view->get<tv::ScrollView>()) scroll->stop_movement();
  }
  if (tv::Node* notice = Notice.get())
    if (auto* text = notice->get<tv::TextWidget>()) text->text.clear();
  held_still_ = false;
  PauseScroll();
}

// Where the player aims (or, on a phone, touches), the text holds still: a button moving away
// under the pointer would take the press meant for it to its neighbour.
bool CreditsScroll::pointer_over_text() const {
  tv::Node* content = Content.get();
  tv::RectTransform* view = RectOf(content ? content->parent() : nullptr);
  if (!view) return false;
  const tv::Input& input = engine().input();
  const std::string& platform = engine().platform();
  // A touch screen has no hovering pointer, so there the position counts only while a finger is
  // down.
  if ((platform == "android" || platform == "ios") && !input.pointer_held()) return false;
  return view->pixel_rect().contains(input.pointer_position());
}

// How far the content can move up before its bottom edge meets the view's. The page built below is
// 2056 high in a view of 650, which gives 1406; content shorter than its view gives 0.
float CreditsScroll::ScrollRange() const {
  tv::Node* content = Content.get();
  tv::Node* view = content ? content->parent() : nullptr;
  tv::RectTransform* c = RectOf(content);
  tv::RectTransform* v = RectOf(view);
  if (!c || !v) return 0;
  return std::max(0.0f, c->rect().height() - v->rect().height());
}

void CreditsScroll::on_update() {
  if (pointer_over_text()) {
    ScrollPaused = true;
    // Without this, a countdown begun earlier could run out and clear ScrollPaused under the
    // pointer.
    resume_.stop();
    held_still_ = true;
    return;
  }
  // Moving again a while after the pointer left.
  if (std::exchange(held_still_, false)) PauseScroll();
  if (ScrollPaused) return;
  tv::RectTransform* rect = RectOf(Content.get());
  if (!rect) return;
  // The content hangs from the top of its view: its anchored height is how far it has moved up.
  const float range = ScrollRange();
  tv::Vec2 at = rect->anchored_position();
  // The last step is cut to land exactly on the end, and from there the text stays put instead of
  // starting over.
  if (at.y < range) rect->set_anchored_position({at.x, std::min(range, at.y + Speed)});
}

void CreditsScroll::PauseScroll() {
  ScrollPaused = true;
  // Dropping the earlier countdown makes each call begin a full new one. With a cooldown of 3
  // seconds, calls at 0 and 2 seconds let the text move at 5, not at 3.
  resume_.stop();
  resume_ = start_routine(Resume());
}

tv::Routine CreditsScroll::Resume() {
  co_await tv::wait_seconds(PauseCooldown);
  ScrollPaused = false;
}

void CreditsDrag::on_create() {
  tv::Node* parent = node().parent();
  _cs = parent ? parent->get<CreditsScroll>() : nullptr;
}

// Restarts the countdown in each update of a drag, so the cooldown is in effect measured from the
// release.
void CreditsDrag::on_update() {
  auto* scroll = get<tv::ScrollView>();
  if (_cs && scroll && scroll->dragging()) _cs->PauseScroll();
}

void CreditsMouseDown::on_create() {
  tv::Node* parent = node().parent();
  _cs = parent ? parent->get<CreditsScroll>() : nullptr;
  if (auto* detector = get<tv::PressDetector>()) {
    // The handler belongs to the detector, so it holds this component weakly and does nothing once
    // the component is gone.
    tv::Weak<CreditsMouseDown> me(this);
    detector->on_down.connect([me] {
      if (CreditsMouseDown* m = me.get(); m && m->_cs) m->_cs->PauseScroll();
    });
  }
}

void UIFlyIn::on_start() {
  if (auto* rect = get<tv::RectTransform>()) rect->set_anchored_position(StartPos);
}

void UIFlyIn::on_fixed_update() {
  auto* rect = get<tv::RectTransform>();
  if (!rect) return;
  tv::Vec2 at = rect->anchored_position();
  tv::Vec2 left = EndPos - at;
  if (std::hypot(left.x, left.y) <= 0.1f) return;
  // Covers a fixed share of what is left, so the movement slows as it nears EndPos: with a Speed
  // of 0.1 and 100 units to go, the steps are 10, 9, 8.1 and so on. The clamp prevents
  // overshooting, and the check above ends the approach within 0.1 units.
  rect->set_anchored_position(at + left * std::clamp(Speed, 0.0f, 1.0f));
}

void OpenLink::on_create() {
  // An Opener that was set beforehand stays, so the caller can replace the way links are opened.
  if (!Opener) Opener = [e = &engine()](std::string_view address) { return tv::open_url(*e, address); };
}

bool OpenLink::Open(std::string_view url) {
  if (url.empty() || !Opener) return false;
  return Opener(url);
}

namespace {

// One row of the list. The name also serves as the row's node name and is joined into a
// std::string, so it must not be null; the licence is the caption of the button that opens the
// link.
struct Credit {
  const char* name;
  const char* what;
  const char* licence;
  const char* link;
};

// What the game is built on, as it links it.
constexpr Credit kLibraries[] = {
    {"SDL2", "window, input, drawing and sound", "zlib licence", "https://www.libsdl.org/license.php"},
    {"SDL2_mixer", "music and sound effects", "zlib licence",
     "https://github.com/libsdl-org/SDL_mixer/blob/SDL2/LICENSE.txt"},
    {"SDL2_ttf", "text", "zlib licence", "https://github.com/libsdl-org/SDL_ttf/blob/SDL2/LICENSE.txt"},
    {"SDL2_image", "screenshots", "zlib licence",
     "https://github.com/libsdl-org/SDL_image/blob/SDL2/LICENSE.txt"},
    {"FreeType", "font rendering, through SDL2_ttf", "FreeType licence", "https://freetype.org/license.html"},
    {"Box2D", "rigid-body physics", "MIT licence", "https://github.com/erincatto/box2d/blob/main/LICENSE"},
    {"librsvg", "the game's pictures", "LGPL 2.1 or later",
     "https://gitlab.gnome.org/GNOME/librsvg/-/blob/main/COPYING.LIB"},
    {"cairo and GLib", "drawing the pictures, through librsvg", "LGPL 2.1 or later",
     "https://www.cairographics.org/"},
    {"libcurl", "talking to the game's server", "curl licence", "https://curl.se/docs/copyright.html"},
    {"OpenSSL", "secure connections and checksums", "Apache License 2.0",
     "https://www.openssl.org/source/license.html"},
    {"nlohmann-json", "level files and replies", "MIT licence",
     "https://github.com/nlohmann/json/blob/develop/LICENSE.MIT"},
    {"{fmt}", "text formatting", "MIT licence", "https://github.com/fmtlib/fmt/blob/master/LICENSE"},
    {"DejaVu fonts", "every letter on screen", "Bitstream Vera licence",
     "https://dejavu-fonts.github.io/License.html"},
};

}  // namespace

tv::Node& BuildCredits(tv::Node& parent, std::function<void()> close) {
  using namespace ui;
  namespace pal = ui::palette;
  tv::Node& credits = Fill(parent, "Credits");
  Backdrop(credits);
  // As large as the settings panel it opens over, so that it covers the settings' own close button.
  tv::Node& panel = Panel(credits, "Placeholder", {{0.5f, 0.5f}, {0, 0}, {1600, 920}});
  Label(panel, "Title", {{0.5f, 1}, {0, -70}, {1000, 100}}, "Credits", 72);
  MakeButton(panel, "Close", {{1, 1}, {-70, -70}, {100, 100}},
             {"RoundButton", pal::kRed, "IconClose", "", "", 40}, std::move(close));

  // The view (the credits' own child, so that its drags and presses reach the credits) and the
  // text block that moves in it.
  tv::Node& view = Box(credits, "ContentScroll", {{0.5f, 0.5f}, {0, -45}, {1300, 650}});
  // What became of the last licence asked for; the address stays readable where no browser opens.
  tv::Node& notice = Label(panel, "LinkNotice", {{0.5f, 0}, {0, 50}, {1340, 70}}, "", 28, pal::kMuted);
  tv::Weak<tv::TextWidget> notice_text(notice.get<tv::TextWidget>());
  AddImage(view, "", {1, 1, 1, 0}, true);
  tv::Node& content = Box(view, "Content", {{0.5f, 1}, {0, 0}, {1300, 100}, {0.5f, 1}});
  // The top edge of the next entry, counted downwards from the content's top and therefore
  // negative. The first line sits at -20 and is 80 high, so the second starts at -100.
  float y = -20;
  auto line = [&](std::string text, float size, tv::Color color, float height) {
    Label(content, "Line", {{0.5f, 1}, {0, y}, {1240, height}, {0.5f, 1}}, std::move(text), size, color);
    y -= height;
  };
  line("<b>Tolvane team</b>", 56, pal::kInk, 80);
  line("Game design, code, levels, pictures and sounds", 38, pal::kMuted, 60);
  y -= 50;
  line("<b>Built with free software</b>", 50, pal::kInk, 76);
  line("Thank you to everyone who makes and keeps these:", 36, pal::kMuted, 70);
  for (const Credit& c : kLibraries) {
    tv::Node& row = Box(content, c.name, {{0.5f, 1}, {0, y}, {1240, 110}, {0.5f, 1}});
    Label(row, "Name", {{0, 0.5f}, {20, 18}, {760, 56}, {0, 0.5f}}, std::string("<b>") + c.name + "</b>", 42,
          pal::kInk, tv::TextStyle::Align::Left);
    Label(row, "What", {{0, 0.5f}, {20, -28}, {760, 44}, {0, 0.5f}}, c.what, 32, pal::kMuted,
          tv::TextStyle::Align::Left);
    tv::Node& link = MakeButton(row, "Licence", {{1, 0.5f}, {-200, 0}, {380, 84}},
                                {"Pill", pal::kBlue, "", "", c.licence, 28});
    auto& open = link.add<OpenLink>();
    open.Url = c.link;
    // The click handler holds the link and the notice weakly: without the link a click does
    // nothing, and without the notice it still opens the address.
    tv::Weak<OpenLink> weak(&open);
    if (tv::Button* b = ButtonOf(link))
      b->on_click.connect([weak, notice_text] {
        OpenLink* o = weak.get();
        if (!o) return;
        bool opened = o->Open(o->Url);
        if (tv::TextWidget* t = notice_text.get())
          t->text = opened ? "Opening " + o->Url + " in your browser"
                           : "No browser could be opened here. The address: " + o->Url;
      });
    // Rows are 110 high, which leaves a gap of 10 between them.
    y -= 120;
  }
  y -= 40;
  line("Thank you for riding!", 44, pal::kOrange, 80);
  if (auto* rect = content.get<tv::RectTransform>()) {
    rect->set_anchors({0, 1}, {1, 1});
    // The height is known only now that everything is placed: y has come down to -2036, and 20
    // more for a bottom margin makes 2056. ScrollRange relies on this, so a new entry has to lower
    // y by the room it takes.
    rect->set_size_delta({0, -y + 20});
    rect->set_anchored_position({0, 0});
  }

  auto& scroll = view.add<tv::ScrollView>();
  scroll.content = tv::Weak<tv::Node>(&content);
  scroll.horizontal = false;
  scroll.movement = tv::ScrollView::Movement::Clamped;
  view.add<CreditsDrag>();
  // Goes on before CreditsMouseDown, whose on_create connects only to a detector it finds on the
  // same node.
  view.add<tv::PressDetector>();
  view.add<CreditsMouseDown>();
  credits.add<CreditsScroll>().Notice = tv::Weak<tv::Node>(&notice);
  credits.set_active(false);
  return credits;
}

}  // namespace tolvane
