#pragma once
// The platform game service's sign-in on the hub. Achievements and the two leaderboards are
// reported by the parts whose events earn them, through the same service, while signed in.
#include "platform/component.h"

namespace tv {
class GameService;
}

namespace tolvane {

class GameManager;

class GooglePlayManager : public tv::Component {
 public:
  GameManager* _gm = nullptr;

  void on_create() override;
  void on_start() override;

  // Sets the service up and signs in when "GoogleAutoLogin" is 1.
  void Initialize();
  // Signs in unless signed in or signing in already; the hub's GoogleConnected / GoogleCanceled
  // follow the result.
  void Login();
  void LogOut();

 private:
  tv::GameService* service() const;
  // The service, set up once; false (said once in the log) on a platform without one.
  bool ready();
  GameManager* hub() const;
  // The hub's automatic sign-in and Initialize's may both ask at start: one attempt is made.
  bool signing_in_ = false, initialized_ = false, told_missing_ = false;
};

}  // namespace tolvane
