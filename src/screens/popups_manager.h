#pragma once
// The game's popups, one at a time over whatever screen is open: the rate, share and social-pages
// offers, an information box, the offer of the phone version, the daily reward and the yes/no
// question. Requests queue by turn number, so each popup shows only after the one before it has
// closed. It also decides the daily reward on every level load and schedules the reminders.
// A component of the hub: it exists once and survives scene loads.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace tolvane {

class GameManager;

// The local date and time as 100-ns ticks since 1 January of the year 1, 00:00.
long long LocalTicksNow();
inline constexpr long long kTicksPerHour = 36'000'000'000LL;

class PopupsManager : public tv::Component {
 public:
  using ConfirmationAction = std::function<void()>;

  GameManager* _gm = nullptr;
  // One template per kind: "rate", "share", "social", "info", "mobile", "daily", "confirmation".
  std::map<std::string, tv::Template, std::less<>> Templates;
  int CurrentPopupTurn = 0;
  int AvailablePopupTurn = 0;
  tv::Weak<tv::Node> CurrentPopup;
  std::string ConfirmationResult;

  // The present local time in ticks; tests set their own clock.
  std::function<long long()> Now = LocalTicksNow;
  // Hands a web address outside the game (the desktop's browser unless replaced).
  std::function<void(std::string_view)> OpenLink;
  // The social service's sharing, set by it when it exists; unset, the buttons only log.
  std::function<void()> Share, ShareDailyReward;

  void on_create() override;
  void on_update() override;

  // Shows one popup of `type` after `delay` seconds of game time, once every earlier one closed.
  tv::Routine SpawnPopup(std::string type, std::string infoText, std::string functionButtonText, float delay);
  // Closes the current popup with its closing animation and passes the turn on.
  tv::Routine ClosePopup();
  // Asks a yes/no question; closing it any other way than by its buttons counts as cancelled.
  tv::Routine ConfirmationPopup(std::string infoText, std::string functionButtonText,
                                ConfirmationAction ifConfirms, ConfirmationAction ifCancels = {});
  // Called by the hub each time a level scene has been loaded. A new reward day's popup shows
  // kDailyRewardDelay seconds into the level, once the player is neither drawing nor riding.
  void CheckDailyReward();
  // Whether the next level load gives a reward day (the title asks, to show one daily popup a day).
  bool DailyRewardDue(bool warn = false) const;
  static constexpr float kDailyRewardDelay = 1.5f;
  void RequestNotifications();

  // The after-level offer: the kinds that may be offered now, in order, and the one a draw from
  // 0 to 100 picks among them ("" for none).
  std::vector<std::string> OfferCandidates() const;
  static std::string ChooseOffer(const std::vector<std::string>& candidates, int draw);
  void OfferAfterLevel();

  // Whether a popup is on screen (and not already closing).
  bool PopupShown() const;
  // Whether the popup on screen offers nothing but its close button (a notice, the daily reward):
  // then Return or Space dismisses it, as a dialog's OK.
  bool PopupOnlyCloses() const;

  // One kind of popup: its name, what it builds, when a request of it shows (null: always), what
  // its buttons do beyond "Close" (null: nothing), and whether "Close" closes it.
  struct Kind {
    std::string_view name;
    void (*build)(tv::Node& root) = nullptr;
    bool (*shows)(const PopupsManager&) = nullptr;
    void (*wire)(PopupsManager&, tv::Node& popup) = nullptr;
    bool closes = true;
  };
  static const std::vector<Kind>& Kinds();
  static const Kind* FindKind(std::string_view type);

 private:
  double HoursSinceLastOpened(bool warn) const;
  struct Request {
    tv::Weak<tv::Node> popup;
    bool served = false;  // shown, or passed over
  };
  tv::Routine Serve(std::string type, std::string infoText, std::string functionButtonText, float delay,
                    std::shared_ptr<Request> request);
  bool shows(std::string_view type) const;
  void attach(tv::Node& popup, const std::string& type);
  void on_click(tv::Node& popup, const char* path, std::function<void()> action);
  void build_daily(tv::Node& popup);
  void grant_color(const std::string& colorName);
  void click_sound() const;
  void close_current();
  tv::Routine ShowDailyWhenSeen();

  bool popup_open_ = false;
  bool closing_ = false;
};

// The popup templates the hub's popups are made from, with every part the manager looks up.
tv::Template PopupTemplate(std::string_view type);

// The look every popup of the game shares, for popups made elsewhere (the title's).
namespace popup_look {
inline constexpr float kPanelHeight = 640;
// Backdrop, panel "Placeholder" with its title, and the round close button.
tv::Node& Frame(tv::Node& root, const char* title, float height = kPanelHeight,
                const char* close_name = "Close");
// A text under the title; `y` is its top edge.
tv::Node& Body(tv::Node& panel, const char* name, std::string text, float y, float height = 170);
// The opening pop and the closing state "PopupClose" behind the bool "Close", in real time.
void AddAnimator(tv::Node& root);
// Why a share button shares nothing: no social network on this machine, or one not signed in to.
std::string NoShareReason(tv::Engine& engine);
// A closing popup takes no more presses (the second click of a double click on its button would
// press it again); it still covers what is beneath.
void TakeNoMorePresses(tv::Node& popup);
// Whether sharing the daily reward can work at all here: a social network and a page to share.
// Where it cannot, its button is not shown.
bool CanShareDaily(tv::Engine& engine);
// Takes `by` off the bottom of the popup's panel (a row of it hidden), keeping its top and the
// centred `middle` where they were.
void ShortenPanel(tv::Node& popup, const char* middle, float by);
// The height of the share button's row at the foot of the daily popups.
inline constexpr float kShareRow = 150;
}  // namespace popup_look

}  // namespace tolvane
