/*
 * Emits short-lived particles, moves them and draws each as a tinted square or sprite. play()
 * fires the burst at once and sets how long on_update() goes on emitting; on_update() then ages,
 * moves and removes particles, and draw() derives size and colour from age over life. World-space
 * particles take the node's place and heading at birth, while the others stay in node space and
 * follow the node when drawn.
 */
#include "platform/render/particle_burst.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/node.h"
#include "platform/render/camera.h"
#include "platform/render/graphics.h"

namespace tv {

namespace {
Color mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
}  // namespace

void ParticleBurst::on_start() {
  if (play_on_start) play();
}

// Particles still alive from an earlier play are kept; only the emission time and the carried
// fraction start afresh.
void ParticleBurst::play() {
  emit(std::max(0, count));
  emit_left_ = rate > 0 ? std::max(0.0f, duration) : 0.0f;
  emit_carry_ = 0;
}

void ParticleBurst::stop() {
  emit_left_ = 0;
}

void ParticleBurst::clear() {
  particles_.clear();
  emit_left_ = 0;
}

void ParticleBurst::emit(int n) {
  // Written as a negation so that a NaN lifetime is refused too. With the spread below capped at
  // 0.95, each life stays above zero, which draw() needs for its division.
  if (n <= 0 || !(lifetime > 0)) return;
  Random& random = engine().random();
  const float base = direction + (world_space ? node().rotation() : 0.0f);
  const Vec2 origin = world_space ? node().position() : Vec2{};
  for (int i = 0; i < n; ++i) {
    Particle p;
    // The spread is the full cone: 60 means up to 30 degrees to either side.
    const float angle = base + random.range(-0.5f, 0.5f) * std::clamp(spread, 0.0f, 360.0f);
    const float s = speed * (1.0f - std::clamp(speed_spread, 0.0f, 1.0f) * random.value());
    p.position = origin;
    p.velocity = rotate({s, 0}, angle);
    p.life = lifetime * (1.0f - std::clamp(lifetime_spread, 0.0f, 0.95f) * random.value());
    particles_.push_back(p);
  }
}

void ParticleBurst::on_update() {
  const float dt = engine().clock().delta();
  if (emit_left_ > 0 && rate > 0) {
    // In the last frame only the time that was left counts, so a long frame does not emit too
    // many.
    const float span = std::min(dt, emit_left_);
    emit_left_ -= dt;
    // Keeps the fraction of a particle for later frames. At rate 50 and 0.016 s the carry is 0.8
    // and nothing comes out; the next frame makes it 1.6, which emits one and keeps 0.6.
    emit_carry_ += span * rate;
    const int n = static_cast<int>(emit_carry_);
    emit_carry_ -= float(n);
    emit(n);
  }
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity.y -= gravity * dt;
    p.position += p.velocity * dt;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
}

void ParticleBurst::draw(Graphics& graphics, const Camera& camera) {
  if (particles_.empty()) return;
  Affine m = camera.world_to_screen_transform();
  float scale = camera.pixels_per_unit();
  if (!world_space) {
    m = m * node().world_transform();
    const Vec2 s = node().lossy_scale();
    // Particles are drawn as upright squares, so an uneven node scale is reduced to its geometric
    // mean.
    scale *= std::sqrt(std::fabs(s.x * s.y));
  }
  // A named sprite that cannot be had draws nothing; plain squares are only for an empty name.
  const bool sprite_ok = !sprite.empty() && graphics.require_sprite(sprite);
  for (const Particle& p : particles_) {
    const float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
    const float size = (start_size + (end_size - start_size) * t) * scale;
    if (!(size > 0)) continue;
    const Color c = mix(start_color, end_color, t);
    const Vec2 at = m.apply(p.position);
    const SDL_FRect r{at.x - size * 0.5f, at.y - size * 0.5f, size, size};
    if (sprite_ok)
      graphics.draw_sprite(sprite, r, c);
    else if (sprite.empty())
      graphics.fill_rect(r, c);
  }
}

}  // namespace tv
