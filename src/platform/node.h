#pragma once
// Nodes: the scene tree. A node has a name, a tag, a layer, an active flag, a 2D transform, a parent,
// ordered children and components.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/object.h"

namespace tv {

class Engine;
class Scene;

// A 2D affine transform: world = parent * translate(position) * rotate(rotation) * scale(scale).
struct Affine {
  float a = 1, b = 0, c = 0, d = 1;  // columns (a, b) and (c, d)
  float tx = 0, ty = 0;
  Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Vec2 apply_vector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  Affine operator*(const Affine& o) const;
  Affine inverse() const;
  static Affine make(Vec2 position, float degrees, Vec2 scale);
};

class Node : public Trackable {
 public:
  Node(Engine& engine, std::string name);
  ~Node() override;

  Engine& engine() const { return *engine_; }
  // The scene this node belongs to (the persistent root counts as a scene of its own).
  Scene* scene() const;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }
  bool compare_tag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void set_layer(int layer) { layer_ = layer; }

  // --- Transform: local values relative to the parent, world values through the parents.
  Vec2 local_position() const { return local_position_; }
  void set_local_position(Vec2 p);
  float local_rotation() const { return local_rotation_; }
  void set_local_rotation(float degrees);
  Vec2 local_scale() const { return local_scale_; }
  void set_local_scale(Vec2 s);
  float z() const { return z_; }
  void set_z(float z) { z_ = z; }

  Vec2 position() const;
  void set_position(Vec2 world);
  float rotation() const;
  void set_rotation(float world_degrees);
  Vec2 lossy_scale() const;
  Affine world_transform() const;
  Vec2 transform_point(Vec2 local) const { return world_transform().apply(local); }
  Vec2 inverse_transform_point(Vec2 world) const { return world_transform().inverse().apply(world); }
  Vec2 transform_direction(Vec2 local) const { return rotate(local, rotation()); }
  // Bumped by every change of this node's own transform (not its parents').
  unsigned transform_revision() const { return transform_revision_; }

  // --- Hierarchy.
  // The parent node; scene-level nodes have none.
  Node* parent() const;
  // Moves the node under `parent` (nullptr: the scene level of its scene), by default keeping its
  // world position, rotation and scale.
  void set_parent(Node* parent, bool keep_world = true);
  Node& add_child(std::string name);
  size_t child_count() const { return children_.size(); }
  Node& child(size_t index) const { return *children_[index]; }
  const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
  // A direct child by name, inactive ones included; nullptr when none.
  Node* find_child(std::string_view name) const;
  // A descendant by a path of child names ("RightSide/Continue/PlayIcon"); nullptr when none.
  Node* find(std::string_view path) const;
  int sibling_index() const;
  void set_sibling_index(int index);
  void set_as_last_sibling();
  bool is_descendant_of(const Node& ancestor) const;

  // --- Activity.
  bool active_self() const { return active_self_; }
  bool active_in_hierarchy() const { return active_in_hierarchy_; }
  void set_active(bool active);
  bool destroying() const { return destroying_; }

  // --- Components.
  template <class T, class... Args>
  T& add(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    attach_component(std::move(owned));
    return ref;
  }
  template <class T>
  T* get() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> get_all() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) out.push_back(t);
    return out;
  }
  // This node first, then its descendants depth first (inactive ones included when asked).
  template <class T>
  T* get_in_children(bool include_inactive = false) const {
    if (!include_inactive && !active_in_hierarchy_) return nullptr;
    if (T* t = get<T>()) return t;
    for (auto& child : children_)
      if (T* t = child->get_in_children<T>(include_inactive)) return t;
    return nullptr;
  }
  template <class T>
  void get_all_in_children(std::vector<T*>& out, bool include_inactive = false) const {
    if (!include_inactive && !active_in_hierarchy_) return;
    for (T* t : get_all<T>()) out.push_back(t);
    for (auto& child : children_) child->get_all_in_children<T>(out, include_inactive);
  }
  // This node first, then its ancestors.
  template <class T>
  T* get_in_parent() const {
    for (const Node* n = this; n && !n->hidden_root_; n = n->parent_)
      if (T* t = n->get<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class Engine;
  friend class Scene;
  friend class SceneManager;
  friend class Component;

  void attach_component(std::unique_ptr<Component> component);
  void attach_child(std::unique_ptr<Node> child, int index = -1);
  std::unique_ptr<Node> detach_child(Node& child);
  // Recomputes active_in_hierarchy_ for this subtree and fires enable or disable hooks.
  void refresh_activity(bool parent_active);
  // Makes a subtree that was built off-line part of the running game.
  void go_live();

  Engine* engine_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  Vec2 local_position_;
  float local_rotation_ = 0.0f;
  Vec2 local_scale_{1.0f, 1.0f};
  float z_ = 0.0f;
  unsigned transform_revision_ = 0;
  Node* parent_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool active_self_ = true;
  bool active_in_hierarchy_ = false;
  bool live_ = false;         // part of a loaded scene or the persistent root
  bool hidden_root_ = false;  // the invisible root of a scene
  bool destroying_ = false;
  Scene* root_scene_ = nullptr;  // set on hidden roots only
};

template <class T>
T* Component::get() const {
  return node_->get<T>();
}

}  // namespace tv
