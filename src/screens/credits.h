#pragma once
// The credits that scroll up by themselves and stand still while the pointer is over them (a
// finger on them on a phone) or drags them, and two small widgets: an element that slides into
// place, and a button that opens a web address.
#include <functional>
#include <string>
#include <string_view>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace tv {
class Node;
class RectTransform;
}  // namespace tv

namespace tolvane {

class CreditsScroll : public tv::Component {
 public:
  // The scrolling text block: "ContentScroll/Content" under the credits.
  tv::Weak<tv::Node> Content;
  // The note of the last licence asked for; emptied with each showing.
  tv::Weak<tv::Node> Notice;
  bool ScrollPaused = false;
  // Upward movement per frame, in interface units.
  float Speed = 1;
  // Seconds of game time without a touch before the text moves again.
  float PauseCooldown = 1;

  void on_create() override;
  // Each showing starts afresh, from the top, still and without the last note: a countdown stops
  // while the credits are hidden.
  void on_enable() override;
  void on_update() override;
  // Stands still now and for PauseCooldown seconds after.
  void PauseScroll();
  // How far the text can move up: its height beyond its view (0 when it fits).
  float ScrollRange() const;

 private:
  tv::Routine Resume();
  bool pointer_over_text() const;
  tv::RoutineHandle resume_;
  bool held_still_ = false;  // by the pointer over the text, until it leaves
};

// On a child of the credits: a drag over it pauses the scrolling.
class CreditsDrag : public tv::Component {
 public:
  CreditsScroll* _cs = nullptr;
  void on_create() override;
  void on_update() override;
};

// On a child of the credits: a press on it pauses the scrolling.
class CreditsMouseDown : public tv::Component {
 public:
  CreditsScroll* _cs = nullptr;
  void on_create() override;
};

// Slides its element from StartPos to EndPos (anchored positions) when it is created: each physics
// step covers the share Speed of the way left, until it is within 0.1 units.
class UIFlyIn : public tv::Component {
 public:
  tv::Vec2 StartPos, EndPos;
  float Speed = 0.2f;

  void on_start() override;
  void on_fixed_update() override;
};

// A button's web address, opened outside the game when the button is clicked.
class OpenLink : public tv::Component {
 public:
  std::string Url;
  // Hands the address on (the desktop's browser unless replaced); false when nothing took it.
  std::function<bool(std::string_view)> Opener;

  void on_create() override;
  // Opens `url` outside the game; an empty one does nothing. False when it could not be opened.
  bool Open(std::string_view url);
};

// The credits panel: who made the game and the free software it is built on, with their licences.
// Its close button calls `close`.
tv::Node& BuildCredits(tv::Node& parent, std::function<void()> close);

}  // namespace tolvane
