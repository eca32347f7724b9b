/*
 * Checks that scheduled reminders are written to notifications.json in the data folder with their
 * due times, in the order given, and that cancelling leaves an empty list there.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/services/notifications.h"
#include "support/headless.h"

namespace {

TEST(DesktopNotifications, KeepsThePendingRemindersInTheDataFolder) {
  tvtest::HeadlessOptions o;
  o.open_display = false;
  tvtest::Headless h(o);
  tv::DesktopNotifications reminders(h.engine());
  auto pending = [&] {
    auto text = h.engine().data().open("notifications.json");
    // A missing file fails here, and the fallback "[]" keeps the parser from throwing on top of
    // it.
    EXPECT_TRUE(text.has_value());
    return nlohmann::json::parse(text.value_or("[]"));
  };
  tv::Notification n;
  n.title = "Tolvane";
  n.message = "Come back!";
  n.delay_seconds = 86400;
  reminders.schedule(n);
  n.delay_seconds = -5;  // a bad delay falls due at once
  reminders.schedule(n);
  auto list = pending();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["message"], "Come back!");
  // The delay of -5 counts as 0; taken as given, the difference would be 86405.
  EXPECT_EQ(list[0]["due_unix_seconds"].get<long long>() - list[1]["due_unix_seconds"].get<long long>(),
            86400);

  reminders.cancel_all();
  EXPECT_TRUE(pending().empty());
}

}  // namespace
