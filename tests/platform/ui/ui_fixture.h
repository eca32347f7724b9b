#pragma once
// A headless engine with the interface module, and short ways to build interface trees.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/ui/interface.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/screen_group.h"
#include "support/headless.h"

namespace tvtest {

// A rectangle's placement, as a screen would give it.
struct Place {
  tv::Vec2 anchor_min{0.5f, 0.5f};
  tv::Vec2 anchor_max{0.5f, 0.5f};
  tv::Vec2 pivot{0.5f, 0.5f};
  tv::Vec2 position;
  tv::Vec2 size{100, 100};
};

inline tv::Node& add_element(tv::Node& parent, const std::string& name, const Place& p) {
  tv::Node& n = parent.add_child(name);
  auto& rt = n.add<tv::RectTransform>();
  rt.set_anchors(p.anchor_min, p.anchor_max).set_pivot(p.pivot);
  rt.set_anchored_position(p.position).set_size_delta(p.size);
  return n;
}

class UiTest : public ::testing::Test {
 protected:
  explicit UiTest(HeadlessOptions options = {}) : headless_(options) {}
  void SetUp() override {
    headless_.empty_scene();
    ui_ = &engine().add_module<tv::Interface>(engine());
  }

  tv::Engine& engine() { return headless_.engine(); }
  tv::Interface& ui() { return *ui_; }
  void frames(int n = 1) { headless_.frames(n); }
  bool frames_until(const std::function<bool()>& done, int limit = 600) {
    return headless_.frames_until(done, limit);
  }

  tv::Node& group(const std::string& name, int sort_order = 0, float match = 0) {
    tv::Node& n = engine().create_node(name);
    auto& g = n.add<tv::ScreenGroup>();
    g.sort_order = sort_order;
    g.match = match;
    return n;
  }

  // A press and release at a point in output pixels, through the input layer.
  void tap(tv::Vec2 p) {
    engine().input().pointer_down(p);
    frames();
    engine().input().pointer_up(p);
    frames();
  }

  Headless headless_;
  tv::Interface* ui_ = nullptr;
};

}  // namespace tvtest
