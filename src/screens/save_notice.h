#pragma once
// Tells the player when their progress cannot be saved: a short notice at the top of the screen,
// shown the first time saving fails and again only when the reason changes. It also tells, once,
// of a save that could not be read and was set aside.
#include <string>
#include <vector>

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
  std::vector<std::string> unreadable_;  // set-aside saves not told yet
};

// What the player is told of saves that could not be read ("LevelsData.qz"...).
std::string UnreadableSavesText(const std::vector<std::string>& files);

}  // namespace tolvane
