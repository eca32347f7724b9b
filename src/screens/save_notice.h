#pragma once
// Tells the player when their progress cannot be saved: a short notice at the top of the screen,
// shown the first time saving fails and again only when the reason changes. It also tells, once,
// of a file that could not be read and was set aside (a save, the preferences, a replay). The two
// notices have a place each, one under the other, so that neither hides the other.
#include <string>
#include <vector>

#include "platform/component.h"

#include "platform/ui/rect_transform.h"

namespace tv {
class TextWidget;
class Node;
}  // namespace tv

namespace tolvane {

class SaveNotice : public tv::Component {
 public:
  float ShowSeconds = 6.0f;  // real time, at least

  void on_create() override;
  void on_update() override;

  // What the notices say now, one a line (the saving one first); empty while both are hidden.
  std::string Shown() const;
  // A file that could not be read and was set aside, outside the data folder's own files (a
  // replay): `name` as the player finds it in the data folder ("replays/level3.tvreplay").
  void TellUnreadable(std::string name);

 private:
  // A notice goes once it has stood its time over screens that show it (not a loading screen).
  // The one of a file set aside also waits until the player has pressed something while it stood:
  // told once only, it must not go by unseen.
  struct Slot {
    tv::Node* panel = nullptr;
    tv::TextWidget* text = nullptr;
    double seconds_left = 0;
    bool wait_for_press = false;
    bool seen = false;
    bool waiting = false;  // shown, but held back for want of room beside a popup
  };
  Slot add_slot(const char* name, tv::Color color);
  void show(Slot& slot, const std::string& text, double seconds);
  void place_slots();
  // The open popups' boxes with their buttons, in this screen's units (y up).
  std::vector<tv::Rectangle> popup_boxes() const;

  tv::Node* screen_ = nullptr;
  Slot failing_, unreadable_slot_;
  double last_time_ = -1;
  std::vector<std::string> unreadable_;  // set-aside files not told yet
};

// What the player is told of files that could not be read ("LevelsData.qz"...).
std::string UnreadableSavesText(const std::vector<std::string>& files);

}  // namespace tolvane
