/*
 * Plain value types and free functions for 2D vectors, angles, smoothing and colours. Nothing here
 * keeps state: smooth_damp leaves its velocity with the caller, who passes the same variable back
 * on each step.
 */
#pragma once
// Small 2D maths shared by the engine and the game.
#include <cmath>

namespace tv {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  Vec2& operator+=(Vec2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  Vec2& operator-=(Vec2 o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  Vec2& operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
  }
  constexpr bool operator==(const Vec2&) const = default;

  float length() const { return std::sqrt(x * x + y * y); }
  constexpr float length_squared() const { return x * x + y * y; }
  Vec2 normalized() const {
    float l = length();
    // Lengths up to 1e-12 give the zero vector, which avoids dividing by zero.
    return l > 1e-12f ? Vec2{x / l, y / l} : Vec2{};
  }
};

constexpr Vec2 operator*(float s, Vec2 v) {
  return v * s;
}
constexpr float dot(Vec2 a, Vec2 b) {
  return a.x * b.x + a.y * b.y;
}
constexpr float cross(Vec2 a, Vec2 b) {
  // Positive when b lies counter-clockwise of a with y up: (1,0) and (0,1) give 1.
  return a.x * b.y - a.y * b.x;
}
inline float distance(Vec2 a, Vec2 b) {
  return (a - b).length();
}
constexpr Vec2 lerp(Vec2 a, Vec2 b, float t) {
  // t is not clamped, so 1.5 lands beyond b.
  return a + (b - a) * t;
}

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;

// Rotates counter-clockwise by `degrees`.
inline Vec2 rotate(Vec2 v, float degrees) {
  float r = degrees * kDegToRad;
  float c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

inline bool is_finite(Vec2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

// Moves `current` toward `target` like a critically damped spring that settles in about
// `smooth_time` seconds, carrying its velocity between calls; it never overshoots the target.
inline float smooth_damp(float current, float target, float& velocity, float smooth_time, float dt) {
  // The floor keeps omega finite when smooth_time is zero or negative.
  smooth_time = smooth_time > 0.0001f ? smooth_time : 0.0001f;
  float omega = 2.0f / smooth_time;
  float x = omega * dt;
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float out = target + (change + temp) * decay;
  // Both sides agree when a rising value has passed the target or a falling one has reached it;
  // the value then snaps there and stops.
  if ((target - current > 0) == (out > target)) {
    out = target;
    velocity = 0;
  }
  return out;
}

struct Color {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
  constexpr bool operator==(const Color&) const = default;
};

}  // namespace tv
