#pragma once
// Tells the player when their progress cannot be saved: a short notice at the top of the screen,
// shown the first time saving fails and again only when the reason changes.
#include <string>

#include "platform/component.h"

namespace tv {
class TextWidget;
class Node;
}  // namespace tv

namespace tolvane {

class SaveNotice : public tv::Component {
 public:
  float ShowSeconds = 6.0f;  // real time

  void on_create() override;
  void on_update() override;

  // What the notice says now; empty while hidden.
  std::string Shown() const;

 private:
  tv::Node* screen_ = nullptr;
  tv::TextWidget* text_ = nullptr;
  double hide_at_ = 0;
};

}  // namespace tolvane
