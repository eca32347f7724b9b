/*
 * Keeps the pending reminders in memory and writes the whole list to notifications.json after each
 * change. Nothing removes a reminder when it falls due: entries stay until cancel_all() clears
 * them.
 */
#include "platform/services/notifications.h"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace tv {

void DesktopNotifications::cancel_all() {
  // With nothing pending there is neither a log line nor a write.
  if (pending_.empty()) return;
  pending_.clear();
  info("reminders: all pending ones cancelled");
  write();
}

void DesktopNotifications::schedule(const Notification& notification) {
  auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // Negative, infinite and NaN delays become 0, due at once; casting an infinity or NaN to an
  // integer would be undefined. The cast drops fractions: 90.7 s scheduled at second 1000 falls
  // due at 1090.
  double delay = std::isfinite(notification.delay_seconds) && notification.delay_seconds > 0
                     ? notification.delay_seconds
                     : 0.0;
  pending_.push_back({notification, static_cast<long long>(now.count()) + static_cast<long long>(delay)});
  infof("reminder in {:.0f} s: \"{}\": {}", delay, notification.title, notification.message);
  write();
}

void DesktopNotifications::write() const {
  nlohmann::json list = nlohmann::json::array();
  for (const Pending& p : pending_) {
    const Color& c = p.notification.small_icon_color;
    list.push_back({{"due_unix_seconds", p.due_unix_seconds},
                    {"title", p.notification.title},
                    {"message", p.notification.message},
                    {"large_icon", p.notification.large_icon},
                    {"small_icon", p.notification.small_icon},
                    {"small_icon_color", {c.r, c.g, c.b, c.a}}});
  }
  if (!engine_.data().create("notifications.json", list.dump(2) + "\n"))
    warning("reminders: could not write notifications.json; the reminders are only in the log");
}

}  // namespace tv
