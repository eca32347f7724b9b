#pragma once
// The interface module: lays out the screen groups, answers "is the pointer over an interface
// element" for the input layer, routes presses to the topmost element, moves scroll views, feeds
// the text field being edited, and draws every group in order over the world (as one overlay of
// the drawing module).
//
//   engine.add_module<tv::Graphics>(engine);
//   engine.add_module<tv::Interface>(engine);
//
// Layout is worked out afresh whenever it is needed (routing, a hit test, drawing), so what code
// changes during a frame is what the next question sees.
#include <SDL.h>

#include <vector>

#include "platform/engine.h"
#include "platform/object.h"
#include "platform/ui/rect_transform.h"

namespace tv {

class Graphics;
class ScreenGroup;
class Button;
class PressDetector;
class InputField;
class ScrollView;

class Interface : public Module {
 public:
  explicit Interface(Engine& engine);
  ~Interface() override;
  Interface(const Interface&) = delete;
  Interface& operator=(const Interface&) = delete;

  // The topmost element that takes presses at a point in output pixels; nullptr when none. An
  // element takes presses when it has a graphic marked as a raycast target (drawn or not), in an
  // active tree, inside every clip above it, and no canvas group above it stops raycasts.
  Node* element_at(Vec2 pixel);
  bool over_element(Vec2 pixel) { return element_at(pixel) != nullptr; }

  // Buttons a press at their centre would reach (usable, not covered by anything that takes
  // presses), in drawing order: what a controller can move its highlight between.
  std::vector<Node*> reachable_buttons();

  // The active screen groups in drawing order (sort order, then the order they were enabled).
  std::vector<ScreenGroup*> groups() const;
  InputField* focused_field() const { return focused_.get(); }

  // Movement (output pixels) the pointer may make after a press before it becomes a drag.
  static constexpr float kDragThreshold = 10;
  // How near (output pixels) a press must come to the one before to be the second of a double click.
  static constexpr float kDoubleClickDistance = 40;
  // The second press of a double click (this soon after the first) presses nothing on a screen
  // that the first one opened: it is not a choice made on that screen.
  static constexpr double kDoubleClickSeconds = 0.15;

  void animate() override;
  // Draws every group (the overlay added to the drawing module calls this).
  void draw_groups(Graphics& graphics);

  // Called by the components.
  void add_group(ScreenGroup& group);
  void remove_group(ScreenGroup& group);
  void set_focus(InputField* field);
  void clear_focus(InputField* field);

 private:
  struct Entry {
    Node* node = nullptr;
    Affine to_pixels;  // node local space to output pixels
    Rectangle rect;    // node local space
    float alpha = 1;
    int clip = -1;  // index into clips_, or none
    bool raycasts = true;
    bool target = false;  // a raycast target, as reachable_buttons found just after its layout
  };
  struct Press {
    Weak<Button> button;
    Weak<PressDetector> detector;
    Weak<InputField> field;
    Weak<ScrollView> scroll;
    Vec2 down_at;
    bool active = false;
    bool dragging = false;
  };

  void layout();
  // `parent_scroll`: the parent's enabled scroll view, found once by the parent's own visit.
  void visit(Node& node, const Affine& to_pixels, const Rectangle& rect, float alpha, bool raycasts, int clip,
             ScrollView* parent_scroll);
  // `just_laid_out`: nothing has changed since the targets were found, so they still hold.
  int hit(Vec2 pixel, bool just_laid_out = false) const;
  // The node at or above `from` (up to its group) whose handlers take a press.
  Node* press_handler(Node* from) const;
  // Whether the screen group holding `node` appeared since the last press, a double click ago.
  bool just_shown(const Node& node) const;
  ScrollView* scroll_above(Node* from) const;
  void route_pointer();
  void draw_entry(Graphics& graphics, const Entry& entry);

  Engine& engine_;
  std::vector<Weak<ScreenGroup>> groups_;
  std::vector<Entry> entries_;
  std::vector<SDL_Rect> clips_;
  std::vector<Weak<ScrollView>> scroll_views_;
  Press press_;
  // Where and when (real time) the last press began, to tell the second click of a double click.
  Vec2 last_down_at_;
  double last_down_time_ = -1e9;
  Weak<InputField> focused_;
  int overlay_ = -1;
};

}  // namespace tv
