#include "online/google_play_manager.h"

#include "game/preference_keys.h"
#include "hub/game_manager.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/services/game_service.h"

namespace tolvane {

void GooglePlayManager::on_create() {
  _gm = get<GameManager>();
}

void GooglePlayManager::on_start() {
  // Only the hub that stays sets the service up; a second hub destroys itself at creation.
  if (GameManager::gm && hub() != GameManager::gm) return;
  Initialize();
}

GameManager* GooglePlayManager::hub() const {
  return _gm ? _gm : GameManager::gm;
}

tv::GameService* GooglePlayManager::service() const {
  return engine().module<tv::GameService>();
}

bool GooglePlayManager::ready() {
  tv::GameService* games = service();
  if (!games) {
    if (!told_missing_) tv::info("The platform game service is not available on this platform");
    told_missing_ = true;
    return false;
  }
  // The hub's own automatic sign-in at its creation may come before Initialize.
  if (!initialized_) {
    initialized_ = true;
    games->initialize();
  }
  return true;
}

void GooglePlayManager::Initialize() {
  if (!ready()) return;
  // An attempt the player has just cancelled (or that failed) is not repeated on its own.
  GameManager* gm = hub();
  if (gm && gm->GoogleCanceled) return;
  if (Get(engine().prefs(), keys::GoogleAutoLogin) == 1) Login();
}

void GooglePlayManager::Login() {
  if (!ready()) return;
  tv::GameService* games = service();
  if (games->signed_in() || signing_in_) return;
  signing_in_ = true;
  games->sign_in([self = tv::Weak<GooglePlayManager>(this)](bool success) {
    GooglePlayManager* me = self.get();
    if (!me) return;
    me->signing_in_ = false;
    GameManager* gm = me->hub();
    if (success) {
      Set(me->engine().prefs(), keys::GoogleAutoLogin, 1);
      if (gm) {
        gm->GoogleConnected = true;
        gm->GoogleCanceled = false;
      }
    } else if (gm) {
      gm->GoogleConnected = false;
      gm->GoogleCanceled = true;
    }
  });
}

void GooglePlayManager::LogOut() {
  Set(engine().prefs(), keys::GoogleAutoLogin, 0);
  if (tv::GameService* games = service()) games->sign_out();
  if (GameManager* gm = hub()) gm->GoogleConnected = false;
}

}  // namespace tolvane
