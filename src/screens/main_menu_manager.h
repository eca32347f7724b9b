#pragma once
// The title scene's component: makes sure the hub exists, names the menu playlist, offers Play,
// the level list, the shop, the settings and (on the desktop) Quit, and half a second after the
// scene starts counts the days in a row since the last visit and shows the daily bonus. It has its
// own popups (award, information, invitation, rating, daily bonus), one at a time under the scene's
// popup layer, each closed with its closing animation.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace tv {
class Scene;
}

namespace tolvane {

class GameManager;

// The title scene's name in the build list; it stands after the levels.
inline constexpr const char* kTitleSceneName = "Title";

class MainMenuManager : public tv::Component {
 public:
  tv::Template HubTemplate;
  GameManager* _gm = nullptr;
  tv::Node* MainMenuCanvas = nullptr;
  tv::Node* LevelMenuCanvas = nullptr;
  tv::Node* SettingsCanvas = nullptr;
  tv::Node* PopupCanvas = nullptr;
  tv::Node* ShopCanvas = nullptr;
  // One template per kind: "award", "info", "invite", "rate", "daily".
  std::map<std::string, tv::Template, std::less<>> Templates;
  bool PopupActive = false;
  bool PopupJustClosed = false;
  int CurrentPopupTurn = 0;

  // The present local time in ticks; the hub's popups' clock when there is a hub, so that tests
  // move one clock for both daily checks.
  std::function<long long()> Now;

  void on_create() override;
  void on_start() override;
  void on_update() override;
  void on_destroy() override;

  void AwardPopup(std::string infoText, int awardAmount);
  void InfoPopup(std::string infoText);
  void InvitePopup();
  void RatePopup();
  void DailyBonusPopup(int day);
  // Closes the popup on screen; a second call while a close runs is ignored.
  void ClosePopup();
  void CheckDailyBonus();

  // The title's buttons.
  void Play();
  void OpenLevels();
  void OpenShop();
  void OpenSettings();
  void Quit();

  // The popup on screen, or nullptr.
  tv::Node* ShownPopup() const { return shown_.get(); }

  // One kind of the title's popups: its name, the name its popup is given, what it builds, and
  // what the code fills in (the information text and the amount).
  struct Kind {
    std::string_view name;
    std::string_view popup_name;
    void (*build)(tv::Node& root) = nullptr;
    void (*fill)(MainMenuManager&, tv::Node& popup, const std::string& infoText, int amount) = nullptr;
  };
  static const std::vector<Kind>& Kinds();
  static const Kind* FindKind(std::string_view type);

 private:
  void Request(std::string type, std::string infoText, int amount);
  tv::Routine WaitTurn(std::string type, std::string infoText, int amount, int turn);
  tv::Routine Closing(tv::Weak<tv::Node> popup);
  tv::Routine DelayedBonusCheck();
  void FillDaily(tv::Node& popup, int day);
  void play_sound(const char* name);
  tv::Weak<tv::Node> shown_;
  tv::Weak<tv::Node> hub_;
  tv::Node* music_icon_ = nullptr;
  tv::Node* sound_icon_ = nullptr;
};

// The popup templates of the title, with every part the menu looks up ("Placeholder/CloseButton").
tv::Template MenuPopupTemplate(std::string_view type);

// Builds the title scene: the game's name, the buttons, the music and sound switches.
void BuildTitleScene(tv::Scene& scene, tv::Template hub_template);

// Leaves for the title through the loading screen (the in-level menu's way back); false when the
// build has no title or a scene change is under way.
bool LoadTitle(tv::Engine& engine);

// The date and time parts of a local tick count (100 ns since 1 January of the year 1).
struct LocalTime {
  int year = 1, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0;
};
LocalTime LocalTimeOfTicks(long long ticks);
long long TicksOfLocalTime(const LocalTime& time);

}  // namespace tolvane
