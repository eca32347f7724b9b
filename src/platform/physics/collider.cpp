/*
 * Turns a collider's settings and its node's placement into Box2D fixtures and keeps the two in
 * step. attach() joins the world, looks for an owner body and leads to build_fixtures(), which
 * runs the subclass's build_shapes() through a FixtureBuilder, on the owner's body or on a static
 * body of the collider's own. detach() undoes this, while shapes_changed() replaces just the
 * fixtures. The transform and signature saved at build time let the checks before a step rebuild
 * only after a real change.
 */
#include "platform/physics/collider.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/rigid_body.h"

namespace tv {

namespace {

bool valid_layer(int layer) {
  return layer >= 0 && layer < kLayerCount;
}

// Smaller pieces are left out: Box2D cannot find the centre of a polygon without area.
constexpr float kMinPieceArea = 1e-6f;

// The tolerance is absolute up to magnitude 1 and relative above it: 1e-6 around 0.5, but 1e-3
// around 1000, where floats are coarser.
bool near(float a, float b) {
  return std::fabs(a - b) <= 1e-6f * std::max({1.0f, std::fabs(a), std::fabs(b)});
}
bool same(const Affine& x, const Affine& y) {
  return near(x.a, y.a) && near(x.b, y.b) && near(x.c, y.c) && near(x.d, y.d) && near(x.tx, y.tx) &&
         near(x.ty, y.ty);
}
bool moved(Vec2 a, Vec2 b) {
  return !near(a.x, b.x) || !near(a.y, b.y);
}

// Carries node-space shapes into body space with t_ and appends a fixture for each to the
// collider's own list. A shape that is too small or not finite is dropped without a warning, so an
// attached collider can end up with no fixtures.
class FixtureBuilder final : public ShapeBuilder {
 public:
  FixtureBuilder(const Collider& collider, b2Body* body, const Affine& t, std::vector<b2Fixture*>& out)
      : collider_(collider), body_(body), t_(t), out_(out) {
    radius_scale_ = std::max(Vec2{t.a, t.b}.length(), Vec2{t.c, t.d}.length());
  }

  void polygon(const Vec2* points, int count) override {
    if (count < 3 || count > b2_maxPolygonVertices) return;
    // Box2D's own welding, done first so that it can never leave a degenerate polygon behind.
    b2Vec2 v[b2_maxPolygonVertices];
    int m = 0;
    const float weld2 = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    for (int i = 0; i < count; ++i) {
      Vec2 p = t_.apply(points[i]);
      if (!is_finite(p)) return;
      b2Vec2 q{p.x, p.y};
      bool unique = true;
      for (int j = 0; j < m && unique; ++j) unique = b2DistanceSquared(q, v[j]) >= weld2;
      if (unique) v[m++] = q;
    }
    if (m < 3) return;
    // Twice the signed area, summed over a fan of triangles from v[0]; a 1 by 1 box gives 1 + 1 =
    // 2. fabs accepts either winding, since a mirroring scale reverses it.
    double area2 = 0;
    for (int i = 1; i + 1 < m; ++i) area2 += static_cast<double>(b2Cross(v[i] - v[0], v[i + 1] - v[0]));
    if (!(std::fabs(area2) * 0.5 > kMinPieceArea)) return;
    b2PolygonShape shape;
    shape.Set(v, m);
    add(shape);
  }

  void circle(Vec2 center, float radius) override {
    Vec2 c = t_.apply(center);
    // A circle stays round under an uneven scale: with scale (2, 3) a radius of 0.5 becomes 1.5.
    float r = radius * radius_scale_;
    if (!is_finite(c) || !std::isfinite(r) || !(r > 0.5f * b2_linearSlop)) return;
    b2CircleShape shape;
    shape.m_p = {c.x, c.y};
    shape.m_radius = r;
    add(shape);
  }

  const Affine& transform() const override { return t_; }
  float radius_scale() const override { return radius_scale_; }

 private:
  void add(const b2Shape& shape) {
    b2FixtureDef def;
    def.shape = &shape;
    def.friction = collider_.friction();
    def.restitution = collider_.bounciness();
    def.density = 0;  // set afterwards, so the body's mass is worked out once
    def.isSensor = collider_.is_trigger();
    // The fixture carries its collider's address, so it has to be gone before the collider is.
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(&collider_);
    out_.push_back(body_->CreateFixture(&def));
  }

  const Collider& collider_;
  b2Body* body_;
  Affine t_;
  float radius_scale_ = 1;
  std::vector<b2Fixture*>& out_;
};

}  // namespace

Collider::Collider() = default;

Collider::~Collider() {
  if (!world_) return;
  // Reached when the collider dies while still attached. The flag is cleared first so that
  // shapes_changed() or build_fixtures() called during the teardown does nothing.
  if (attached_) {
    attached_ = false;
    destroy_fixtures();
    if (owner_) owner_->detach_collider(*this);
    set_owner(nullptr);
  }
  world_->forget_collider(*this);
}

bool Collider::find_world() {
  if (!world_) world_ = physics_of(engine());
  if (!world_) {
    warningf("Collider on {}: the engine has no PhysicsWorld module", node().name());
    return false;
  }
  // An id of 0 means not registered yet; later attaches keep the id given here.
  if (id_ == 0) id_ = world_->register_collider(*this);
  return true;
}

void Collider::set_owner(RigidBody* owner) {
  owner_ = owner;
  body_node_ = owner ? &owner->node() : nullptr;
}

// Only clears pointers and makes no Box2D call, so it suits a world whose bodies go without this
// collider's help.
void Collider::forget_world() {
  world_ = nullptr;
  own_body_ = nullptr;
  set_owner(nullptr);
  fixtures_.clear();
  attached_ = false;
}

// The fixtures went with the owner's body, so the list is cleared without destroying them.
// Clearing attached_ lets a later attach() start afresh.
void Collider::orphan() {
  fixtures_.clear();
  set_owner(nullptr);
  if (attached_) {
    attached_ = false;
    if (world_) world_->remove_collider(*this);
  }
}

// --- Lifecycle -------------------------------------------------------------------------------

void Collider::on_create() {
  find_world();
}
void Collider::on_enable() {
  attach();
}
void Collider::on_disable() {
  detach();
}
void Collider::on_destroy() {
  detach();
  // Ends that a running delivery still holds must reach the other side while this collider exists.
  if (world_) world_->deliver_now_for(*this);
}

void Collider::attach() {
  if (attached_ || removed_ || !active_and_enabled() || !find_world()) return;
  // Set before the build, because build_fixtures() returns early on a detached collider.
  attached_ = true;
  int layer = node().layer();
  if (!valid_layer(layer)) warningf("Collider on {}: layer {} does not exist; using 0", node().name(), layer);
  layer_ = valid_layer(layer) ? layer : 0;
  world_->add_collider(*this);
  // The owner has to be known before anything is built, since build_fixtures() chooses the body by
  // it.
  set_owner(node().get_in_parent<RigidBody>());
  if (owner_)
    owner_->attach_collider(*this);  // builds now, or when the body comes
  else
    build_fixtures();
}

// The fixtures go while the owner is still known, and the reports are flushed last, once the
// collider's own state is settled.
void Collider::detach() {
  if (!attached_) return;
  attached_ = false;
  destroy_fixtures();
  if (owner_) owner_->detach_collider(*this);
  set_owner(nullptr);
  world_->remove_collider(*this);
  world_->flush_reports();
}

void Collider::remove() {
  if (removed_) return;
  // Set before detach(), so that a second remove() reached from there returns at once and attach()
  // refuses the collider from now on.
  removed_ = true;
  detach();
  engine().destroy(*this);
}

void Collider::refresh() {
  if (!attached_) return;
  detach();
  attach();
}

void Collider::destroy_fixtures() {
  if (own_body_) {
    // The pointer and the list are emptied before DestroyBody, because ending contacts call the
    // contact listener while the body is being destroyed.
    b2Body* b = std::exchange(own_body_, nullptr);
    fixtures_.clear();
    world_->box2d().DestroyBody(b);  // touching contacts end (recorded)
  } else if (!fixtures_.empty()) {
    b2Body* body = fixtures_.front()->GetBody();
    for (b2Fixture* f : fixtures_) body->DestroyFixture(f);
    fixtures_.clear();
  }
  world_->mark_bounds_dirty();
}

// With no owner, or with the owner on this same node, the Box2D body already carries position and
// rotation, so only the scale goes into the shapes. Under a body higher up, the node is placed
// relative to that body's unscaled frame: a body at (5, 0) and a node at (7, 0), both unrotated,
// give a shift of (2, 0).
Affine Collider::body_transform() const {
  if (!owner_ || &owner_->node() == &node()) {
    Vec2 s = node().lossy_scale();
    return {s.x, 0, 0, s.y, 0, 0};
  }
  const Node& body_node = owner_->node();
  Affine frame = Affine::make(body_node.position(), body_node.rotation(), {1, 1});
  return frame.inverse() * node().world_transform();
}

// Existing fixtures or an own body stop a second build from doubling them. An owner without a
// Box2D body leaves the list empty, and the build has to be called again once that body exists.
void Collider::build_fixtures() {
  if (!world_ || !attached_ || !fixtures_.empty() || own_body_) return;
  b2Body* body = nullptr;
  if (owner_) {
    body = owner_->box2d();
    if (!body) return;
    built_transform_ = body_transform();
    placement_signature_ = transform_signature(node(), &owner_->node());
  } else {
    b2BodyDef def;
    def.type = b2_staticBody;
    static_position_ = node().position();
    static_rotation_ = node().rotation();
    def.position = {static_position_.x, static_position_.y};
    def.angle = static_rotation_ * kDegToRad;
    own_body_ = world_->box2d().CreateBody(&def);
    built_transform_ = body_transform();
    placement_signature_ = transform_signature(node());
    body = own_body_;
  }
  FixtureBuilder builder(*this, body, built_transform_, fixtures_);
  build_shapes(builder);
  // Box2D's SetDensity leaves the body's mass as it is until the mass data is reset.
  for (b2Fixture* f : fixtures_) f->SetDensity(density_);
  world_->mark_bounds_dirty();
}

// While detached, the new value just waits for the next attach(). Otherwise the fixtures are
// replaced, the owner's mass follows, and the reports go out last.
void Collider::shapes_changed() {
  if (!attached_ || !world_) return;
  destroy_fixtures();
  build_fixtures();
  if (owner_) owner_->refresh_mass();
  world_->flush_reports();
}

// --- Checks before each step -----------------------------------------------------------------

void Collider::check_node() {
  int layer = node().layer();
  int want = valid_layer(layer) ? layer : 0;
  // Compares the corrected layer, so a change from one invalid layer to another counts as none.
  if (want != layer_) {
    layer_ = want;
    world_->refilter(*this);
  }
  if (!owner_) {
    if (!own_body_) return;
    std::uint64_t sig = world_->signature_of(node());
    // An equal signature is taken as no movement and skips the transform comparison.
    if (sig == placement_signature_) return;
    placement_signature_ = sig;
    pull_static_body();
  } else if (&owner_->node() != &node()) {
    // Covers just the part between this node and the body's node, as a body that carries its child
    // collider along leaves built_transform_ valid.
    std::uint64_t sig = transform_signature(node(), &owner_->node());
    if (sig == placement_signature_) return;
    placement_signature_ = sig;
    if (!same(body_transform(), built_transform_)) shapes_changed();
  }
}

void Collider::pull_static_body() {
  Vec2 p = node().position();
  float r = node().rotation();
  if (moved(p, static_position_) || !near(r, static_rotation_)) {
    own_body_->SetTransform({p.x, p.y}, r * kDegToRad);
    static_position_ = p;
    static_rotation_ = r;
    world_->mark_bounds_dirty();
  }
  // For a static collider body_transform() holds only the scale, so a plain move or turn keeps the
  // fixtures.
  if (!same(body_transform(), built_transform_)) shapes_changed();
}

// check_node() passes over placement for a collider on its body's own node, so a new scale there
// is caught here.
void Collider::check_scale() {
  if (attached_ && owner_ && !same(body_transform(), built_transform_)) shapes_changed();
}

// Keeps each id in the list at most once; adding a present id or removing an absent one changes
// nothing.
void Collider::set_ignored(std::uint32_t other, bool ignore) {
  auto it = std::find(ignored_.begin(), ignored_.end(), other);
  if (ignore && it == ignored_.end()) ignored_.push_back(other);
  if (!ignore && it != ignored_.end()) ignored_.erase(it);
}

// --- Settings --------------------------------------------------------------------------------

bool Collider::check_finite(float v, const char* what) const {
  if (std::isfinite(v)) return true;
  warningf("Collider on {}: refused a {} that is not finite", node().name(), what);
  return false;
}

bool Collider::check_finite(Vec2 v, const char* what) const {
  if (is_finite(v)) return true;
  warningf("Collider on {}: refused a {} that is not finite", node().name(), what);
  return false;
}

void Collider::set_trigger(bool trigger) {
  // An unchanged value must not rebuild, as that would end and restart the contacts.
  if (trigger == trigger_) return;
  trigger_ = trigger;
  shapes_changed();  // contacts end and begin again as the other kind
}

void Collider::set_friction(float friction) {
  if (!check_finite(friction, "friction")) return;
  if (friction < 0) {
    warningf("Collider on {}: refused the friction {}", node().name(), friction);
    return;
  }
  friction_ = friction;
  for (b2Fixture* f : fixtures_) {
    f->SetFriction(friction);
    // Box2D mixes the friction when a contact is made, so contacts that already exist need a reset
    // to take the new value. The body's list also holds contacts of its other fixtures, hence the
    // test for f.
    for (b2ContactEdge* e = f->GetBody()->GetContactList(); e; e = e->next)
      if (e->contact->GetFixtureA() == f || e->contact->GetFixtureB() == f) e->contact->ResetFriction();
  }
}

void Collider::set_bounciness(float bounciness) {
  if (!check_finite(bounciness, "bounciness")) return;
  if (bounciness < 0) {
    warningf("Collider on {}: refused the bounciness {}", node().name(), bounciness);
    return;
  }
  bounciness_ = bounciness;
  for (b2Fixture* f : fixtures_) {
    f->SetRestitution(bounciness);
    // Existing contacts keep their old mixed restitution until reset, as with friction.
    for (b2ContactEdge* e = f->GetBody()->GetContactList(); e; e = e->next)
      if (e->contact->GetFixtureA() == f || e->contact->GetFixtureB() == f) e->contact->ResetRestitution();
  }
}

void Collider::set_density(float density) {
  if (!check_finite(density, "density")) return;
  if (density < 0) {
    warningf("Collider on {}: refused the density {}", node().name(), density);
    return;
  }
  density_ = density;
  for (b2Fixture* f : fixtures_) f->SetDensity(density);
  // New densities reach the body's mass only through this call; a static collider has no mass to
  // update.
  if (owner_) owner_->refresh_mass();
}

void Collider::set_offset(Vec2 offset) {
  if (!check_finite(offset, "offset")) return;
  offset_ = offset;
  shapes_changed();
}

}  // namespace tv
