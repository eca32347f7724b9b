#pragma once
// The settings screen over a level or the title: the music and sound switches, sign-in and out of
// the social network and of the game service, share, the service's leaderboard and achievement
// screens, the version and the player's id, the credits, and the reset of all progress. On the
// desktop also fullscreen and the keys in force. Each showing reports the player's two lifetime
// totals to the game service's leaderboards and brings the buttons up to date.
#include <string>
#include <string_view>

#include "platform/component.h"
#include "platform/routine.h"

namespace tv {
class Node;
}

namespace tolvane {

class GameManager;

class SettingsUI : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  // "Placeholder/Settings/Right", ".../Left", ".../Bottom" of the screen unless set.
  tv::Node* Right = nullptr;
  tv::Node* Left = nullptr;
  tv::Node* Bottom = nullptr;

  void on_create() override;
  void on_enable() override;
  void on_update() override;

  void RefreshSettings();
  void PostInfoToLeaderboards();
  void FacebookLogin();
  void GoogleLogin();
  void Share();
  void Invite() {}
  void OpenCredits();
  void CloseCredits();
  // Asks whether to erase all progress.
  void ResetProgress();
  // Erases all progress, drops the hub and starts the character creator afresh.
  void ConfirmReset();
  void ShowAchievements();
  void ShowLeaderboards();
  void OpenLink(std::string_view url);
  // The desktop's fullscreen switch.
  void ToggleFullscreen();

  // The keys and pad buttons bound to a named button, as the player reads them ("Space, pad:a").
  std::string KeysOf(std::string_view button) const;

 private:
  tv::Routine WaitForFacebook(bool connected);
  tv::Routine WaitForGoogle(bool connected);
  tv::Routine DestroyHubOnceAlone();
  void take_parts();
  void refresh_keys();
  void refresh_fullscreen();
  bool fullscreen_shown_ = false;
};

// Builds the settings screen on the hub, with the credits panel inside it.
tv::Node& BuildSettings(tv::Node& hub);

}  // namespace tolvane
