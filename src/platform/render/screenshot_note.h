#pragma once
// A short note at the bottom of the screen after a screenshot was saved on request (F12), drawn
// over everything for a few seconds of real time and never part of the picture itself.
#include "platform/engine.h"

namespace tv {

class Graphics;

class ScreenshotNote : public Module {
 public:
  explicit ScreenshotNote(Engine& engine);
  ~ScreenshotNote() override;
  ScreenshotNote(const ScreenshotNote&) = delete;
  ScreenshotNote& operator=(const ScreenshotNote&) = delete;

  static constexpr double kSeconds = 2.5;
  // The note's text while it is shown, else empty.
  std::string text() const;

  void animate() override;

 private:
  void draw_note(Graphics& graphics);
  Engine& engine_;
  int overlay_ = -1;
};

}  // namespace tv
