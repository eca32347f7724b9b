#pragma once
// Random numbers; seeded once per run (fixed in deterministic runs).
#include <cstdint>
#include <random>

namespace tv {

class Random {
 public:
  explicit Random(std::uint32_t seed = 1) : engine_(seed) {}
  void seed(std::uint32_t seed) { engine_.seed(seed); }
  // [min, max) for integers; max <= min gives min.
  int range(int min, int max) {
    if (max <= min) return min;
    return std::uniform_int_distribution<int>(min, max - 1)(engine_);
  }
  // [min, max] for floats.
  float range(float min, float max) {
    if (!(max > min)) return min;
    return min + (max - min) * value();
  }
  // [0, 1].
  float value() { return static_cast<float>(engine_() & 0xFFFFFF) / static_cast<float>(0xFFFFFF); }

 private:
  std::mt19937 engine_;
};

}  // namespace tv
