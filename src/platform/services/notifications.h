#pragma once
// Local reminders that a phone shows while the game is closed. The game only cancels its pending
// ones and schedules new ones; it finds the service as an engine module:
// engine.module<tv::Notifications>(), nullptr when the platform has none.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/math.h"

namespace tv {

struct Notification {
  double delay_seconds = 0;  // from the moment it is scheduled
  std::string title;
  std::string message;
  std::string large_icon;  // "app": the program's own icon
  std::string small_icon;  // a kind of small icon ("clock")
  Color small_icon_color{1, 1, 1, 1};
};

class Notifications : public Module {
 public:
  virtual void cancel_all() = 0;
  virtual void schedule(const Notification& notification) = 0;
};

// The desktop has no reminders outside the game: the scheduled ones are kept in
// "notifications.json" in the data folder (with the time each falls due) and logged, so that a
// run can be checked afterwards.
class DesktopNotifications : public Notifications {
 public:
  explicit DesktopNotifications(Engine& engine) : engine_(engine) {}
  void cancel_all() override;
  void schedule(const Notification& notification) override;

 private:
  void write() const;
  struct Pending {
    Notification notification;
    long long due_unix_seconds = 0;
  };
  Engine& engine_;
  std::vector<Pending> pending_;
};

// Keeps what it was asked, for tests and the simulated phone flows.
class RecordingNotifications : public Notifications {
 public:
  void cancel_all() override {
    scheduled.clear();
    ++cancels;
  }
  void schedule(const Notification& notification) override { scheduled.push_back(notification); }

  std::vector<Notification> scheduled;
  int cancels = 0;
};

}  // namespace tv
