/*
 * Keeps a tree of nodes that own their children and components, works out world transforms and
 * fires component hooks when activity changes. World transforms are not stored but computed
 * through the parents on each call, so a change higher up needs no notice below. Switching a live
 * node, moving it under a live parent and going live all end in refresh_activity(), which walks
 * down the subtree. A node that is not yet live keeps its flags without firing hooks.
 */
#include "platform/node.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace tv {

// The right-hand side is applied first: (A * B).apply(p) equals A.apply(B.apply(p)), so a parent
// stands to the left of its child.
Affine Affine::operator*(const Affine& o) const {
  return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
          b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

Affine Affine::inverse() const {
  float det = a * d - b * c;
  // A transform flattened by a zero scale has no inverse. The identity is returned instead, so
  // set_position() under such a parent stores the world position as the local one.
  if (std::fabs(det) < 1e-20f) return {};
  float inv = 1.0f / det;
  Affine r{d * inv, -b * inv, -c * inv, a * inv, 0, 0};
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

Affine Affine::make(Vec2 p, float degrees, Vec2 s) {
  float rad = degrees * kDegToRad;
  float cs = std::cos(rad), sn = std::sin(rad);
  // Scale works before rotation: 90 degrees with scale (2, 1) sends (1, 0) to (0, 2), then p is
  // added.
  return {cs * s.x, sn * s.x, -sn * s.y, cs * s.y, p.x, p.y};
}

// ---------------------------------------------------------------------------------------------

Node::Node(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

Node::~Node() {
  // Children first, so that nothing below outlives what it belongs to.
  children_.clear();
  components_.clear();
}

// Climbs by parent_ rather than parent(), because the scene is recorded on the hidden root that
// parent() leaves out. A detached subtree yields null.
Scene* Node::scene() const {
  const Node* n = this;
  while (n->parent_) n = n->parent_;
  return n->root_scene_;
}

void Node::set_local_position(Vec2 p) {
  if (!is_finite(p)) {
    warningf("Node {}: refused a position that is not finite", name_);
    return;
  }
  local_position_ = p;
  ++transform_revision_;
}

void Node::set_local_rotation(float degrees) {
  if (!std::isfinite(degrees)) {
    warningf("Node {}: refused a rotation that is not finite", name_);
    return;
  }
  local_rotation_ = degrees;
  ++transform_revision_;
}

void Node::set_local_scale(Vec2 s) {
  if (!is_finite(s)) {
    warningf("Node {}: refused a scale that is not finite", name_);
    return;
  }
  local_scale_ = s;
  ++transform_revision_;
}

Affine Node::world_transform() const {
  Affine local = Affine::make(local_position_, local_rotation_, local_scale_);
  Node* p = parent();
  return p ? p->world_transform() * local : local;
}

Vec2 Node::position() const {
  Node* p = parent();
  return p ? p->transform_point(local_position_) : local_position_;
}

void Node::set_position(Vec2 world) {
  Node* p = parent();
  set_local_position(p ? p->inverse_transform_point(world) : world);
}

// Angles are summed without wrapping: 350 under a parent at 20 gives 370.
float Node::rotation() const {
  float r = local_rotation_;
  for (Node* p = parent(); p; p = p->parent()) r += p->local_rotation_;
  return r;
}

void Node::set_rotation(float world_degrees) {
  Node* p = parent();
  set_local_rotation(p ? world_degrees - p->rotation() : world_degrees);
}

// Multiplies axis by axis and ignores rotation. A child turned by 90 degrees under a parent scaled
// (2, 1) reports (2, 1), although its own x axis is not stretched.
Vec2 Node::lossy_scale() const {
  Vec2 s = local_scale_;
  for (Node* p = parent(); p; p = p->parent()) s = {s.x * p->local_scale_.x, s.y * p->local_scale_.y};
  return s;
}

Node* Node::parent() const {
  return parent_ && !parent_->hidden_root_ ? parent_ : nullptr;
}

void Node::set_parent(Node* new_parent, bool keep_world) {
  if (hidden_root_ || new_parent == this || (new_parent && new_parent->is_descendant_of(*this))) {
    warningf("Node {}: refused a parent that would make a loop", name_);
    return;
  }
  Node* target = new_parent;
  if (!target) {
    Scene* s = scene();
    if (!s) {
      warningf("Node {}: has no scene to move to", name_);
      return;
    }
    target = &s->root();
  }
  if (target == parent_) return;
  // Read before the move, since these values follow the old parent chain.
  Vec2 world_pos = position();
  float world_rot = rotation();
  Vec2 world_scale = lossy_scale();
  if (!parent_) {
    warningf("Node {}: only nodes in the tree can change parent", name_);
    return;
  }
  std::unique_ptr<Node> self = parent_->detach_child(*this);
  // A live node keeps live_ while detached, so under a live target attach_child() just refreshes
  // its activity and its components are not registered twice.
  target->attach_child(std::move(self));
  if (keep_world) {
    set_position(world_pos);
    set_rotation(world_rot);
    // Local scale is world scale over parent scale: 3 under 2 becomes 1.5. On an axis where the
    // parent has 0, the world value is used as it is.
    Vec2 ps = parent() ? parent()->lossy_scale() : Vec2{1, 1};
    set_local_scale(
        {ps.x != 0 ? world_scale.x / ps.x : world_scale.x, ps.y != 0 ? world_scale.y / ps.y : world_scale.y});
  }
}

Node& Node::add_child(std::string name) {
  auto child = std::make_unique<Node>(*engine_, std::move(name));
  Node& ref = *child;
  attach_child(std::move(child));
  return ref;
}

Node* Node::find_child(std::string_view name) const {
  for (auto& c : children_)
    if (c->name_ == name) return c.get();
  return nullptr;
}

Node* Node::find(std::string_view path) const {
  const Node* n = this;
  // An empty path gives this node itself, and a slash at the end changes nothing: "A/" finds A.
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    n = n->find_child(part);
    if (!n) return nullptr;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Node*>(n);
}

int Node::sibling_index() const {
  if (!parent_) return 0;
  auto& list = parent_->children_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return 0;
}

void Node::set_sibling_index(int index) {
  if (!parent_) return;
  auto& list = parent_->children_;
  int from = sibling_index();
  index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  if (from == index) return;
  // The index is the final place, since the node is taken out before it goes back in: moving A to
  // 2 in A B C D leaves B C D, then gives B C A D.
  auto owned = std::move(list[from]);
  list.erase(list.begin() + from);
  list.insert(list.begin() + index, std::move(owned));
}

void Node::set_as_last_sibling() {
  if (parent_) set_sibling_index(static_cast<int>(parent_->children_.size()) - 1);
}

bool Node::is_descendant_of(const Node& ancestor) const {
  for (const Node* n = parent_; n; n = n->parent_)
    if (n == &ancestor) return true;
  return false;
}

void Node::set_active(bool active) {
  if (active == active_self_) return;
  active_self_ = active;
  // Before going live just the flag is kept; go_live() works out the activity from it later.
  if (!live_) return;
  refresh_activity(parent_ ? parent_->active_in_hierarchy_ : true);
}

void Node::attach_component(std::unique_ptr<Component> component) {
  Component& c = *component;
  c.node_ = this;
  components_.push_back(std::move(component));
  if (!live_) return;
  engine_->register_component(c);
  if (active_in_hierarchy_) {
    c.created_ = true;
    c.on_create();
    // on_create() may have disabled or destroyed the component, switched the node off or already
    // caused on_enable(), so all of this is tested after it.
    if (c.enabled_ && active_in_hierarchy_ && !c.enabled_hook_fired_ && !c.destroying_) {
      c.enabled_hook_fired_ = true;
      c.on_enable();
      if (!c.started_) engine_->queue_start(c);
    }
  }
}

void Node::attach_child(std::unique_ptr<Node> child, int index) {
  Node& c = *child;
  c.parent_ = this;
  if (index < 0 || index > static_cast<int>(children_.size()))
    children_.push_back(std::move(child));
  else
    children_.insert(children_.begin() + index, std::move(child));
  if (live_ && !c.live_)
    c.go_live();
  else if (live_)
    c.refresh_activity(active_in_hierarchy_);
}

std::unique_ptr<Node> Node::detach_child(Node& child) {
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() != &child) continue;
    std::unique_ptr<Node> owned = std::move(children_[i]);
    children_.erase(children_.begin() + static_cast<long>(i));
    owned->parent_ = nullptr;
    return owned;
  }
  return nullptr;
}

void Node::go_live() {
  // Mark the whole subtree first so that hooks see a consistent tree, then fire them in order.
  std::vector<Node*> stack{this};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    n->live_ = true;
    for (auto& c : n->components_) engine_->register_component(*c);
    for (auto& ch : n->children_) stack.push_back(ch.get());
  }
  refresh_activity(parent_ ? parent_->active_in_hierarchy_ : true);
}

void Node::refresh_activity(bool parent_active) {
  bool now = live_ && active_self_ && parent_active && !destroying_;
  if (now != active_in_hierarchy_) {
    active_in_hierarchy_ = now;
    // Hooks may add components, so the loop goes by index and reads the size again on each turn.
    for (size_t i = 0; i < components_.size(); ++i) {
      Component& c = *components_[i];
      if (c.destroying_) continue;
      if (now) {
        if (!active_in_hierarchy_) break;  // a hook switched this node off again
        if (!c.created_) {
          c.created_ = true;
          c.on_create();
        }
        if (c.enabled_ && active_in_hierarchy_ && !c.enabled_hook_fired_) {
          c.enabled_hook_fired_ = true;
          c.on_enable();
          if (!c.started_) engine_->queue_start(c);
        }
      } else {
        if (c.enabled_hook_fired_) {
          c.enabled_hook_fired_ = false;
          c.on_disable();
        }
        // Switching a node off stops the routines of all its components.
        engine_->routines().stop_owned_by(c);
      }
    }
  }
  // Children are visited even when this node did not change. The field is passed rather than now,
  // because a hook above may have switched this node again.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->refresh_activity(active_in_hierarchy_);
}

}  // namespace tv
