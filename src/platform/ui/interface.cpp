#include "platform/ui/interface.h"

#include <algorithm>
#include <cmath>

#include "platform/render/graphics.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "platform/ui/grid_layout.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/screen_group.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_widget.h"

namespace tv {

namespace {

SDL_Rect pixel_box(const Affine& to_pixels, const Rectangle& rect) {
  Rectangle b = transformed_bounds(to_pixels, rect);
  int x0 = static_cast<int>(std::floor(b.min.x)), y0 = static_cast<int>(std::floor(b.min.y));
  int x1 = static_cast<int>(std::ceil(b.max.x)), y1 = static_cast<int>(std::ceil(b.max.y));
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

SDL_Rect intersect(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect out{0, 0, 0, 0};
  if (!SDL_IntersectRect(&a, &b, &out)) return {a.x, a.y, 0, 0};
  return out;
}

bool inside(const SDL_Rect& r, Vec2 p) {
  return p.x >= r.x && p.y >= r.y && p.x < r.x + r.w && p.y < r.y + r.h;
}

template <class T>
T* enabled_component(const Node& node) {
  T* c = node.get<T>();
  return c && c->enabled() ? c : nullptr;
}

bool is_raycast_target(const Node& node) {
  for (auto& c : node.components())
    if (auto* g = dynamic_cast<Graphic*>(c.get());
        g && g->raycast_target && g->enabled() && !g->node().destroying())
      return true;
  return false;
}

// Whether a scroll view on the node or its parent (their enabled ones, or null) clips to this node.
bool clips_as_viewport(const Node& node, const ScrollView* own, const ScrollView* parents) {
  for (const ScrollView* s : {own, parents})
    if (s && s->clip && s->viewport_node() == &node) return true;
  return false;
}

}  // namespace

Interface::Interface(Engine& engine) : engine_(engine) {
  engine_.input().set_interface_hit_test([this](Vec2 p) { return over_element(p); });
  // Groups enabled before the module existed.
  engine_.for_each_node([this](Node& n) {
    if (auto* g = n.get<ScreenGroup>(); g && g->active_and_enabled()) add_group(*g);
  });
  if (auto* g = engine_.module<Graphics>())
    overlay_ = g->add_overlay([this](Graphics& gr) { draw_groups(gr); });
}

Interface::~Interface() {
  engine_.input().set_interface_hit_test({});
}

void Interface::add_group(ScreenGroup& group) {
  std::erase_if(groups_, [](const Weak<ScreenGroup>& w) { return !w; });
  for (auto& w : groups_)
    if (w.get() == &group) return;
  groups_.push_back(Weak<ScreenGroup>(&group));
}

void Interface::remove_group(ScreenGroup& group) {
  std::erase_if(groups_, [&](const Weak<ScreenGroup>& w) { return !w || w.get() == &group; });
}

std::vector<ScreenGroup*> Interface::groups() const {
  std::vector<ScreenGroup*> out;
  for (auto& w : groups_)
    if (ScreenGroup* g = w.get(); g && g->active_and_enabled()) out.push_back(g);
  std::stable_sort(out.begin(), out.end(),
                   [](ScreenGroup* a, ScreenGroup* b) { return a->sort_order < b->sort_order; });
  return out;
}

void Interface::set_focus(InputField* field) {
  InputField* old = focused_.get();
  if (old == field) return;
  focused_ = Weak<InputField>(field);
  if (old) old->end_editing();
}

void Interface::clear_focus(InputField* field) {
  if (focused_.get() == field) focused_.reset();
}

// --- Layout -----------------------------------------------------------------------------------

void Interface::layout() {
  entries_.clear();
  clips_.clear();
  scroll_views_.clear();
  for (ScreenGroup* g : groups()) {
    // A group inside another is laid out as part of the outer one.
    const Node* parent = g->node().parent();
    if (parent && parent->get_in_parent<ScreenGroup>()) continue;
    visit(g->node(), g->to_pixels(), g->rect(), 1.0f, g->receives_input, -1,
          parent ? enabled_component<ScrollView>(*parent) : nullptr);
  }
}

void Interface::visit(Node& node, const Affine& to_pixels, const Rectangle& rect, float alpha, bool raycasts,
                      int clip, ScrollView* parent_scroll) {
  if (auto* cg = enabled_component<CanvasGroup>(node)) {
    alpha *= std::isfinite(cg->alpha) ? std::clamp(cg->alpha, 0.0f, 1.0f) : 1.0f;
    raycasts = raycasts && cg->blocks_raycasts;
  }
  entries_.push_back({&node, to_pixels, rect, alpha, clip, raycasts});
  if (auto* grid = enabled_component<GridLayout>(node)) grid->apply(rect.size());
  ScrollView* scroll = enabled_component<ScrollView>(node);
  if (scroll) scroll_views_.push_back(Weak<ScrollView>(scroll));
  if (enabled_component<RectMask>(node) || clips_as_viewport(node, scroll, parent_scroll)) {
    SDL_Rect box = pixel_box(to_pixels, rect);
    if (clip >= 0) box = intersect(box, clips_[clip]);
    clips_.push_back(box);
    clip = static_cast<int>(clips_.size()) - 1;
  }
  for (auto& child : node.children()) {
    if (!child->active_in_hierarchy() || child->destroying()) continue;
    Placement p = place_node(*child, rect);
    visit(*child, to_pixels * Affine::make(p.pivot_position, child->local_rotation(), child->local_scale()),
          p.rect, alpha, raycasts, clip, scroll);
  }
}

int Interface::hit(Vec2 pixel, bool just_laid_out) const {
  for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i) {
    const Entry& e = entries_[i];
    if (!e.raycasts) continue;
    if (e.clip >= 0 && !inside(clips_[e.clip], pixel)) continue;
    const Affine& t = e.to_pixels;
    if (std::fabs(t.a * t.d - t.b * t.c) < 1e-12f) continue;  // scaled to nothing
    if (just_laid_out ? !e.target : !is_raycast_target(*e.node)) continue;
    if (e.rect.contains(t.inverse().apply(pixel))) return i;
  }
  return -1;
}

Node* Interface::element_at(Vec2 pixel) {
  layout();
  int i = hit(pixel);
  return i >= 0 ? entries_[i].node : nullptr;
}

std::vector<Node*> Interface::reachable_buttons() {
  layout();
  // Once, rather than for every entry under every button's hit test.
  for (Entry& e : entries_) e.target = e.raycasts && is_raycast_target(*e.node);
  std::vector<Node*> out;
  for (const Entry& e : entries_) {
    Button* b = enabled_component<Button>(*e.node);
    if (!b || !b->usable() || !e.raycasts) continue;
    int i = hit(e.to_pixels.apply(e.rect.center()), true);
    if (i >= 0 && press_handler(entries_[i].node) == e.node) {
      out.push_back(e.node);
      continue;
    }
    // Scrolled out of its list's view: reachable when the list is, since the list can bring it in.
    ScrollView* s = e.clip >= 0 ? scroll_above(e.node) : nullptr;
    Node* view = s ? s->viewport_node() : nullptr;
    auto* view_rect = view ? view->get<RectTransform>() : nullptr;
    if (view_rect) {
      int j = hit(view_rect->pixel_rect().center(), true);
      for (Node* n = j >= 0 ? entries_[j].node : nullptr; n; n = n->parent())
        if (n == view) {
          out.push_back(e.node);
          break;
        }
    }
  }
  return out;
}

bool Interface::just_shown(const Node& node) const {
  const double now = engine_.clock().real_time();
  if (now - last_down_time_ >= kDoubleClickSeconds) return false;
  for (const Node* n = &node; n; n = n->parent())
    if (auto* g = n->get<ScreenGroup>(); g && g->enabled()) return g->shown_at() >= last_down_time_;
  return false;
}

Node* Interface::press_handler(Node* from) const {
  for (Node* n = from; n; n = n->parent()) {
    if (enabled_component<Button>(*n) || enabled_component<PressDetector>(*n) ||
        enabled_component<InputField>(*n))
      return n;
    if (n->get<ScreenGroup>()) break;
  }
  return nullptr;
}

ScrollView* Interface::scroll_above(Node* from) const {
  for (Node* n = from; n; n = n->parent()) {
    if (auto* s = enabled_component<ScrollView>(*n)) return s;
    if (n->get<ScreenGroup>()) break;
  }
  return nullptr;
}

// --- Input ------------------------------------------------------------------------------------

void Interface::route_pointer() {
  Input& in = engine_.input();
  Vec2 at = in.pointer_position();

  // The end of a press: a click when it is let go on the button it began on.
  auto release = [this](Vec2 where) {
    Press p = press_;
    press_ = {};
    if (ScrollView* s = p.scroll.get(); s && p.dragging) s->end_drag();
    int i = p.dragging ? -1 : hit(where);
    Node* released_on = i >= 0 ? press_handler(entries_[i].node) : nullptr;
    Button* b = p.button.get();
    bool click = b && released_on == &b->node() && b->usable();
    if (b) b->set_pressed(false);
    InputField* f = p.field.get();
    bool edit = f && released_on == &f->node() && f->usable();
    if (PressDetector* d = p.detector.get()) d->release();
    if (click) b->on_click.emit();
    if (edit) {
      if (InputField* again = p.field.get()) again->begin_editing();
    }
  };
  // A release and a new press in one frame (the pointer is down again): the old press ends first,
  // where it was let go, so that its click is not lost and the new press waits for its own release.
  const bool up_then_down = in.pointer_went_down() && in.pointer_went_up() && in.pointer_held();
  if (up_then_down && press_.active) release(in.pointer_position_at_up());

  if (in.pointer_went_down()) {
    Vec2 down = in.pointer_position_at_down();
    int i = hit(down);
    Node* target = i >= 0 ? entries_[i].node : nullptr;
    Node* handler = target ? press_handler(target) : nullptr;
    const bool second_click = handler && just_shown(*handler);
    InputField* field = handler ? enabled_component<InputField>(*handler) : nullptr;
    // A press anywhere but on the field being edited ends the edit.
    if (InputField* f = focused_.get(); f && f != field) f->end_editing();
    // A press whose release was never seen is closed first, so that every down has its up.
    if (Button* b = press_.button.get()) b->set_pressed(false);
    if (PressDetector* d = press_.detector.get()) d->release();
    if (ScrollView* s = press_.scroll.get(); s && press_.dragging) s->end_drag();
    press_ = {};
    const double now = engine_.clock().real_time();
    const Vec2 previous_at = last_down_at_;
    const double previous_time = last_down_time_;
    last_down_at_ = down;
    last_down_time_ = now;
    if (target) {
      press_.active = true;
      press_.down_at = down;
      // The second click of a double click chooses nothing on a screen the first one opened, and
      // ignores a button that came into reach after the first one began, as when a click swaps in a
      // new button where it landed. The press is still taken, so nothing beneath acts on it.
      if (handler && !second_click) {
        Button* b = enabled_component<Button>(*handler);
        if (b && b->settling(now) && b->reachable_since() > previous_time &&
            distance(down, previous_at) <= kDoubleClickDistance)
          b = nullptr;
        press_.button = Weak<Button>(b);
        press_.detector = Weak<PressDetector>(enabled_component<PressDetector>(*handler));
        press_.field = Weak<InputField>(field);
      }
      press_.scroll = Weak<ScrollView>(scroll_above(target));
      if (Button* b = press_.button.get(); b && b->usable()) b->set_pressed(true);
      if (PressDetector* d = press_.detector.get()) d->press();
    }
  }

  if (press_.active && (in.pointer_held() || in.pointer_went_up())) {
    ScrollView* s = press_.scroll.get();
    if (s && !press_.dragging && distance(at, press_.down_at) >= kDragThreshold) {
      // The press becomes a drag of the scroll view: what was pressed will not be clicked.
      // From the press point, so that what was under the finger stays under it.
      press_.dragging = true;
      s->begin_drag(press_.down_at);
      if (Button* b = press_.button.get()) b->set_pressed(false);
      press_.button.reset();
      press_.field.reset();
    }
    if (s && press_.dragging) s->drag_to(at);
  }

  if (in.pointer_went_up() && press_.active && !up_then_down) release(at);

  if (in.wheel() != 0) {
    int i = hit(at);
    if (ScrollView* s = i >= 0 ? scroll_above(entries_[i].node) : nullptr) s->scroll_wheel(in.wheel());
  }
}

void Interface::animate() {
  if (overlay_ < 0)
    if (auto* g = engine_.module<Graphics>())
      overlay_ = g->add_overlay([this](Graphics& gr) { draw_groups(gr); });

  layout();
  {
    const long frame = engine_.clock().frame();
    const double now = engine_.clock().real_time();
    for (const Entry& e : entries_)
      if (Button* b = enabled_component<Button>(*e.node); b && e.raycasts && b->usable())
        b->note_reachable(frame, now);
  }
  route_pointer();
  if (InputField* f = focused_.get()) f->take_typing(engine_.input());

  // Handlers above may have asked for layouts of their own; work from a copy.
  auto scrolls = scroll_views_;
  float dt = engine_.clock().unscaled_delta();
  for (auto& w : scrolls)
    if (ScrollView* s = w.get(); s && s->active_and_enabled()) s->step(dt);

  layout();
  for (const Entry& e : entries_)
    if (Button* b = enabled_component<Button>(*e.node)) b->refresh_look();
}

// --- Drawing ----------------------------------------------------------------------------------

void Interface::draw_groups(Graphics& graphics) {
  layout();
  int current_clip = -1;
  for (const Entry& e : entries_) {
    if (e.clip != current_clip) {
      graphics.set_clip(e.clip >= 0 ? &clips_[e.clip] : nullptr);
      current_clip = e.clip;
    }
    if (e.clip >= 0 && (clips_[e.clip].w <= 0 || clips_[e.clip].h <= 0)) continue;
    draw_entry(graphics, e);
  }
  if (current_clip >= 0) graphics.set_clip(nullptr);
}

void Interface::draw_entry(Graphics& graphics, const Entry& e) {
  const Affine& t = e.to_pixels;
  float sx = std::hypot(t.a, t.b), sy = std::hypot(t.c, t.d);
  float w = e.rect.width() * sx, h = e.rect.height() * sy;
  if (!(w > 0) || !(h > 0)) return;
  // The group's own transform flips y, so a transform that keeps orientation is a mirrored node.
  bool mirrored = t.a * t.d - t.b * t.c > 0;
  Vec2 x_axis = mirrored ? Vec2{-t.a, -t.b} : Vec2{t.a, t.b};
  double angle = std::atan2(x_axis.y, x_axis.x) * kRadToDeg;
  if (std::fabs(angle) < 1e-3) angle = 0;
  Vec2 c = t.apply(e.rect.center());
  DrawContext ctx{graphics, SDL_FRect{c.x - w / 2, c.y - h / 2, w, h},
                  angle,    mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE,
                  sy,       e.alpha};

  InputField* field = focused_.get();
  for (auto& component : e.node->components()) {
    auto* g = dynamic_cast<Graphic*>(component.get());
    if (!g || !g->enabled()) continue;
    g->draw(ctx);
    if (field && field->text_component.get() == g && field->caret_visible(engine_.clock().real_time())) {
      auto* text = static_cast<TextWidget*>(g);
      TextStyle style = text->style(sy, e.alpha);
      Vec2 size = text->text.empty() ? Vec2{} : graphics.measure_text(text->text, style, style.wrap ? w : 0);
      float line = style.size;
      float x = ctx.box.x + size.x;
      if (style.align == TextStyle::Align::Center) x = ctx.box.x + (w + size.x) / 2;
      if (style.align == TextStyle::Align::Right) x = ctx.box.x + w;
      float text_h = std::max(size.y, line);
      float y = ctx.box.y;
      if (style.vertical == TextStyle::VerticalAlign::Middle) y += (h - text_h) / 2;
      if (style.vertical == TextStyle::VerticalAlign::Bottom) y += h - text_h;
      y += text_h - line;  // the caret sits on the last line
      Color cc = field->caret_color;
      cc.a *= e.alpha;
      graphics.fill_rect({x, y, std::max(1.0f, 2 * sy), line}, cc);
    }
  }
}

}  // namespace tv
