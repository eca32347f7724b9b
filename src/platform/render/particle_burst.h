#pragma once
// A burst of particles: `count` of them at once on play(), optionally more at `rate` per second for
// `duration` seconds. Each flies off within `spread` degrees of `direction`, falls with `gravity`,
// and blends size and colour from start to end over its life. Particles live in the component,
// so they go with their node.
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/render/world_renderer.h"

namespace tv {

class ParticleBurst : public WorldRenderer {
 public:
  int count = 20;
  float lifetime = 1.0f;         // seconds of game time
  float lifetime_spread = 0.2f;  // each life is shortened at random by up to this share
  float speed = 3.0f;            // world units per second
  float speed_spread = 0.5f;     // each speed is lowered at random by up to this share
  float direction = 90.0f;       // degrees, counter-clockwise from the node's x axis
  float spread = 360.0f;         // degrees of the cone the particles fly within
  float gravity = 0.0f;          // world units per second squared, downwards
  float start_size = 0.2f;       // world units
  float end_size = 0.0f;
  Color start_color{1, 1, 1, 1};
  Color end_color{1, 1, 1, 0};
  std::string sprite;       // empty: plain squares
  bool world_space = true;  // particles stay where they were emitted when the node moves
  bool play_on_start = true;
  float rate = 0;      // extra particles per second while playing
  float duration = 0;  // seconds the rate emits for

  void play();
  void stop();  // no new particles; those alive finish their lives
  void clear();
  bool emitting() const { return emit_left_ > 0; }
  int alive() const { return static_cast<int>(particles_.size()); }

  void on_start() override;
  void on_update() override;
  void draw(Graphics& graphics, const Camera& camera) override;

 private:
  struct Particle {
    Vec2 position, velocity;
    float age = 0, life = 1;
  };
  void emit(int n);

  std::vector<Particle> particles_;
  float emit_left_ = 0;
  float emit_carry_ = 0;
};

}  // namespace tv
