/*
 * Builds each popup as a node tree, animates it, and runs the queue that lets one popup at a time
 * onto the hub's canvas. A request draws a turn in Serve, waits for it, instantiates the template
 * of its kind and wires the buttons by node path, so the names given in the builders must match
 * the paths looked up later. The shared state is the pair of turn counters, the weak CurrentPopup
 * and the flags popup_open_ and closing_; whoever ends a popup has to advance CurrentPopupTurn
 * exactly once or the queue stalls or overlaps. Daily rewards and after-level offers feed the same
 * queue through SpawnPopup.
 */
#include "screens/popups_manager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <functional>

#include "audio/sound_manager.h"
#include "game/level_state.h"
#include "game/preference_keys.h"
#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "platform/log.h"
#include "platform/services/notifications.h"
#include "platform/services/open_url.h"
#include "platform/services/social_network.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "screens/level_ui.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/shop_manager.h"

namespace tolvane {

namespace {

// Days from 1 January of the year 1 to 1 January 1970.
constexpr long long kDaysToUnixEpoch = 719162;
// One tick is 100 ns, so 3600 of these seconds make the 36'000'000'000 of kTicksPerHour; the two
// constants have to agree for the hour count to be right.
constexpr long long kTicksPerSecond = 10'000'000LL;

constexpr float kPanelWidth = 1000;

struct Wording {
  const char* title;
  const char* body;
  const char* button;
  const char* icon;
  tv::Color color;
};

using popup_look::Body;
using popup_look::Frame;

// The node is named "FunctionButton" whatever the wording, because the click handlers find it by
// that path.
tv::Node& FunctionButton(tv::Node& panel, const Wording& w, std::string label_name = "Label") {
  ui::ButtonSpec look{"Pill", w.color, w.icon, "", w.button, 44};
  tv::Node& b = ui::MakeButton(panel, "FunctionButton", {{0.5f, 0}, {0, 110}, {460, 120}}, look);
  // Renaming the label is what opts a popup into caller-supplied text: Serve writes
  // functionButtonText only to a child called "Function". A button that keeps "Label" keeps the
  // wording it was built with.
  if (label_name != "Label")
    if (tv::Node* label = b.find_child("Label")) label->set_name(std::move(label_name));
  return b;
}

}  // namespace

namespace popup_look {

// The name "Placeholder" is relied on by the animation clips, by ShortenPanel and by every lookup
// path, and the CanvasGroup is the one TakeNoMorePresses later switches off.
tv::Node& Frame(tv::Node& root, const char* title, float height, const char* close_name) {
  root.add<tv::CanvasGroup>();
  ui::Backdrop(root);
  tv::Node& panel = ui::Panel(root, "Placeholder", {{0.5f, 0.5f}, {0, 0}, {kPanelWidth, height}});
  ui::Label(panel, "Title", {{0.5f, 1}, {0, -85}, {kPanelWidth - 200, 90}}, title, 64);
  ui::MakeButton(panel, close_name, {{1, 1}, {-20, -20}, {110, 110}},
                 {"RoundButton", ui::palette::kRed, "IconClose", "", "", 40});
  return panel;
}

tv::Node& Body(tv::Node& panel, const char* name, std::string text, float y, float height) {
  // `y` is the top edge, so that longer texts grow downwards, away from the title.
  tv::Node& n = ui::Label(panel, name, {{0.5f, 1}, {0, y}, {kPanelWidth - 140, height}, {0.5f, 1}},
                          std::move(text), 40, ui::palette::kMuted);
  return n;
}

// Opens with a short pop; the bool "Close" leads to "PopupClose", which shrinks and fades it out.
// Both play in real time, so popups work while the game is paused.
void AddAnimator(tv::Node& root) {
  // The empty path in the clips is the popup's root, which fades, while "Placeholder" is the
  // panel, which scales. ClosePopup waits for the state name "PopupClose" and then for its clip to
  // finish, so renaming the state or the bool here means changing it there too.
  auto c = std::make_shared<tv::AnimatorController>();
  c->add_bool("Close");
  auto& layer = c->add_layer("Base");
  layer.add_state("Open", tv::AnimationClip{0.25f}
                              .alpha("", 0, 0)
                              .alpha("", 0.2f, 1, tv::Ease::Out)
                              .scale("Placeholder", 0, 0.85f)
                              .scale("Placeholder", 0.25f, 1.0f, tv::Ease::Out));
  layer.add_state("PopupClose", tv::AnimationClip{0.2f}
                                    .alpha("", 0, 1)
                                    .alpha("", 0.2f, 0, tv::Ease::In)
                                    .scale("Placeholder", 0, 1.0f)
                                    .scale("Placeholder", 0.2f, 0.85f, tv::Ease::In));
  layer.add_transition("Open", "PopupClose").when("Close");
  auto& animator = root.add<tv::Animator>(c);
  animator.update_mode = tv::Animator::UpdateMode::RealTime;
}

void TakeNoMorePresses(tv::Node& popup) {
  auto* group = popup.get<tv::CanvasGroup>();
  // A popup whose template was not made with Frame may lack the group, so one is added rather than
  // leaving its buttons live during the closing animation.
  if (!group) group = &popup.add<tv::CanvasGroup>();
  group->interactable = false;
}

std::string NoShareReason(tv::Engine& engine) {
  if (!engine.module<tv::SocialNetwork>()) return "Sharing is not available on this computer.";
  return "Sign in from Settings to share your reward.";
}

// Shrinking a centred panel takes half from each end, so the panel is moved up by the other half
// to hold its top. With a height of 700 and `by` 150 the height becomes 550 and the centre rises
// 75: the top stays at 350 and the bottom goes from -350 to -200.
void ShortenPanel(tv::Node& popup, const char* middle, float by) {
  tv::Node* panel = popup.find_child("Placeholder");
  auto* rect = panel ? panel->get<tv::RectTransform>() : nullptr;
  if (!rect) return;
  rect->set_size_delta(rect->size_delta() - tv::Vec2{0, by});
  rect->set_anchored_position(rect->anchored_position() + tv::Vec2{0, by / 2});
  // The middle row hangs from the panel's centre, which has just risen by half of `by`, so it is
  // lowered by the same amount; in the daily popup its y goes from -15 to -90.
  if (tv::Node* m = panel->find(middle))
    if (auto* r = m->get<tv::RectTransform>())
      r->set_anchored_position(r->anchored_position() - tv::Vec2{0, by / 2});
}

bool CanShareDaily(tv::Engine& engine) {
  return engine.module<tv::SocialNetwork>() && tv::url_allowed(engine.settings().get("share_page_invite"));
}

}  // namespace popup_look

namespace {

using popup_look::AddAnimator;
using popup_look::NoShareReason;

void BuildRate(tv::Node& root) {
  tv::Node& panel = Frame(root, "Enjoying Tolvane?");
  Body(panel, "Text", "A quick rating helps us build more levels. It only takes a moment!", -170);
  FunctionButton(panel, {"", "", "RATE", "IconStar", ui::palette::kGold});
}

void BuildShare(tv::Node& root) {
  tv::Node& panel = Frame(root, "Share the fun");
  Body(panel, "Text", "Show your friends your best rides and dare them to beat you!", -170);
  FunctionButton(panel, {"", "", "SHARE", "IconShare", ui::palette::kBlue});
}

void BuildSocial(tv::Node& root) {
  tv::Node& panel = Frame(root, "Follow us");
  // The text box is 110 high instead of the default 170 to leave space for the row of link
  // buttons.
  Body(panel, "Text", "New levels, sneak peeks and more. Come and say hello!", -150, 110);
  tv::Node& middle = ui::Box(panel, "Middle", {{0.5f, 0.5f}, {0, 10}, {kPanelWidth - 160, 150}});
  struct Network {
    const char* name;
    const char* icon;
    const char* label;
    tv::Color color;
  };
  // These names have to match kNetworks, which supplies both the click paths and the settings
  // keys; the array's order is the order on screen from left to right.
  const Network networks[] = {{"Instagram", "IconHeart", "PHOTOS", ui::palette::kPurple},
                              {"Twitter", "IconShare", "NEWS", ui::palette::kBlue},
                              {"Facebook", "IconStar", "PAGE", ui::palette::kGreen},
                              {"Youtube", "IconPlay", "VIDEOS", ui::palette::kRed}};
  for (int i = 0; i < 4; ++i) {
    // Centres four buttons 200 apart, at x = -300, -100, 100 and 300. KeepLinkedButtons later
    // reads the spacing back from these positions.
    float x = (static_cast<float>(i) - 1.5f) * 200;
    ui::MakeButton(middle, networks[i].name, {{0.5f, 0.5f}, {x, 20}, {120, 120}},
                   {"RoundButton", networks[i].color, networks[i].icon, "", networks[i].label, 40});
  }
  FunctionButton(panel, {"", "", "DONE", "IconCheck", ui::palette::kGreen});
}

void BuildInfo(tv::Node& root) {
  tv::Node& panel = Frame(root, "Good to know", 520);
  // Left empty on purpose: Serve fills the node "Info" with the request's text.
  Body(panel, "Info", "", -150, 260);
}

void BuildMobile(tv::Node& root) {
  tv::Node& panel = Frame(root, "Take Tolvane along");
  Body(panel, "Text", "Tolvane is on phones and tablets too. Ride anywhere, any time!", -170);
  // The two button names below are looked up again when the clicks are wired and when buttons
  // without a link are hidden.
  tv::Node& buttons = ui::Box(panel, "Buttons", {{0.5f, 0}, {0, 140}, {kPanelWidth - 100, 130}});
  ui::MakeButton(buttons, "GooglePlay", {{0.5f, 0.5f}, {-220, 0}, {400, 120}},
                 {"Pill", ui::palette::kGreen, "IconPlay", "", "ANDROID", 42});
  ui::MakeButton(buttons, "AppStore", {{0.5f, 0.5f}, {220, 0}, {400, 120}},
                 {"Pill", ui::palette::kBlue, "IconPlay", "", "IOS", 42});
}

void BuildDaily(tv::Node& root) {
  tv::Node& panel = Frame(root, "Daily reward!", 700);
  Body(panel, "Text", "A new color for your rider! Come back tomorrow for the next one.", -150, 90);
  tv::Node& middle = ui::Box(panel, "Middle", {{0.5f, 0.5f}, {0, -15}, {kPanelWidth - 100, 220}});
  for (int day = 1; day <= 5; ++day) {
    // Day 3 sits in the middle: the five entries land at x = -350, -175, 0, 175 and 350.
    float x = (static_cast<float>(day) - 3) * 175;
    // build_daily reads the day number back out of this name, and takes the colour from the
    // entry's position among its siblings, so the entries must stay in day order starting with
    // Day1.
    tv::Node& entry = ui::Panel(middle, fmt::format("Day{}", day), {{0.5f, 0.5f}, {x, 0}, {155, 210}},
                                {0.93f, 0.95f, 0.98f, 1});
    ui::Label(entry, "DayText", {{0.5f, 1}, {0, -32}, {150, 50}}, fmt::format("Day {}", day), 34);
    tv::Node& swatch = ui::Box(entry, "ColorIcon", {{0.5f, 0.5f}, {0, -20}, {100, 100}});
    ui::AddImage(swatch, "Circle");
    tv::Node& locked = ui::Box(entry, "Locked", {{0.5f, 0.5f}, {0, -20}, {100, 100}});
    ui::AddImage(locked, "Circle", {0.2f, 0.22f, 0.3f, 0.55f});
    tv::Node& lock_icon = ui::Box(locked, "LockIcon", {{0.5f, 0.5f}, {0, 0}, {56, 56}});
    ui::AddImage(lock_icon, "IconLock");
    // The lock and the check mark both start hidden; build_daily turns them on according to the
    // player's day count.
    locked.set_active(false);
    tv::Node& check = ui::Box(entry, "Checkmark", {{0.5f, 0.5f}, {0, -20}, {100, 100}});
    ui::AddImage(check, "Circle", ui::palette::kGreen);
    tv::Node& check_icon = ui::Box(check, "CheckIcon", {{0.5f, 0.5f}, {0, 0}, {60, 60}});
    ui::AddImage(check_icon, "IconCheck");
    check.set_active(false);
  }
  tv::Node& share = FunctionButton(panel, {"", "", "SHARE", "IconShare", ui::palette::kBlue});
  // The button looks like every other one; pressed with no one to share with, this note above it
  // says why instead.
  tv::Node& overlay =
      ui::Label(share, "Overlay", {{0.5f, 1}, {0, 32}, {kPanelWidth - 140, 46}}, "", 30, ui::palette::kMuted);
  overlay.set_active(false);
}

void BuildConfirmation(tv::Node& root) {
  tv::Node& panel = Frame(root, "Please confirm", 560);
  Body(panel, "Info", "", -150, 220);
  // Naming the label "Function" lets each question bring its own word for the button; "OK" remains
  // only as the template's default.
  FunctionButton(panel, {"", "", "OK", "", ui::palette::kRed}, "Function");
}

// Accepts null so that the result of a failed find can be passed straight in.
tv::TextWidget* TextOf(tv::Node* n) {
  return n ? n->get<tv::TextWidget>() : nullptr;
}

constexpr const char* kNetworks[] = {"Instagram", "Twitter", "Facebook", "Youtube"};

// Lowercases the whole key, so "Youtube" reads the setting "social_link_youtube". The unsigned
// char parameter matters because std::tolower is undefined for negative values.
std::string SocialLinkKey(std::string_view network) {
  std::string key = "social_link_" + std::string(network);
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  return key;
}

// Of a row of link buttons under `row`, hides those whose link this build does not have (or could
// not open) and centres the others on the row, as far apart as the row had them.
void KeepLinkedButtons(tv::Node& popup, const char* row,
                       const std::vector<std::pair<std::string, std::string>>& links) {
  tv::Node* holder = popup.find(row);
  if (!holder) return;
  std::vector<float> xs;
  std::vector<tv::RectTransform*> kept;
  for (const auto& [name, link] : links) {
    tv::Node* b = holder->find_child(name);
    auto* rect = b ? b->get<tv::RectTransform>() : nullptr;
    if (!rect) continue;
    // Positions of hidden buttons are recorded as well, since the original spacing and centre are
    // worked out from the full row.
    xs.push_back(rect->anchored_position().x);
    const bool linked = tv::url_allowed(link);
    b->set_active(linked);
    if (linked) kept.push_back(rect);
  }
  // With every button kept the row is already right, and with none kept there is nothing to place.
  if (kept.empty() || kept.size() == xs.size()) return;
  // Takes the first and last recorded positions as the ends of an evenly spaced row, so `links`
  // must be listed in screen order. A single button gives a step of 0, which also avoids dividing
  // by zero.
  const float step = xs.size() > 1 ? (xs.back() - xs.front()) / static_cast<float>(xs.size() - 1) : 0;
  const float middle = (xs.front() + xs.back()) / 2;
  for (size_t k = 0; k < kept.size(); ++k) {
    // Offsets are symmetric around zero. Two buttons kept from the social row (step 200, middle 0)
    // get -0.5 and 0.5 and land at -100 and 100; three get -1, 0 and 1.
    const float offset = static_cast<float>(k) - static_cast<float>(kept.size() - 1) / 2;
    kept[k]->set_anchored_position({middle + step * offset, kept[k]->anchored_position().y});
  }
}

}  // namespace

// Adds the zone's offset from UTC, daylight saving included, before converting. At Unix time 0 in
// UTC this gives 719162 * 86400 * 10'000'000 = 621'355'968'000'000'000; a zone one hour ahead
// gives kTicksPerHour more.
long long LocalTicksNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  long long local_seconds = static_cast<long long>(now) + local.tm_gmtoff;
  return (kDaysToUnixEpoch * 86400 + local_seconds) * kTicksPerSecond;
}

// The pointer goes into the static table from Kinds, so it stays valid for callers to keep; an
// unknown name gives null.
const PopupsManager::Kind* PopupsManager::FindKind(std::string_view type) {
  for (const Kind& kind : Kinds())
    if (kind.name == type) return &kind;
  return nullptr;
}

// An unknown kind gives an empty template, which Serve tests for and passes over.
tv::Template PopupTemplate(std::string_view type) {
  const PopupsManager::Kind* kind = PopupsManager::FindKind(type);
  if (!kind) return {};
  auto build = kind->build;
  return [build](tv::Node& root) {
    root.add<tv::RectTransform>().stretch();
    build(root);
    AddAnimator(root);
  };
}

// Prefers the GameManager on the same node and falls back to the global one. OpenLink is filled in
// only when nobody has set it, so a replacement installed earlier survives.
void PopupsManager::on_create() {
  _gm = node().get<GameManager>();
  if (!_gm) _gm = GameManager::gm;
  for (const Kind& kind : Kinds()) Templates[std::string(kind.name)] = PopupTemplate(kind.name);
  if (!OpenLink) OpenLink = [e = &engine()](std::string_view address) { tv::open_url(*e, address); };
}

void PopupsManager::on_update() {
  // A popup removed some other way than by ClosePopup (its canvas went) must not hold up the queue.
  if (popup_open_ && !closing_ && !CurrentPopup) {
    popup_open_ = false;
    ++CurrentPopupTurn;
  }
}

bool PopupsManager::PopupShown() const {
  return popup_open_ && !closing_ && CurrentPopup;
}

bool PopupsManager::PopupOnlyCloses() const {
  const tv::Node* popup = PopupShown() ? CurrentPopup.get() : nullptr;
  if (!popup) return false;
  const tv::Node* close = popup->find("Placeholder/Close");
  // Searches the tree for a usable button outside the close button's own subtree. Inactive
  // branches are skipped, so a daily popup counts as close-only when its share button is hidden,
  // but not when it is showing.
  std::function<bool(const tv::Node&)> other_button = [&](const tv::Node& n) {
    if (&n == close || !n.active_self()) return false;
    if (const tv::Button* b = n.get<tv::Button>(); b && b->usable()) return true;
    for (const auto& child : n.children())
      if (other_button(*child)) return true;
    return false;
  };
  // A popup without a "Placeholder/Close" node answers false, since there would be nothing to
  // dismiss it with.
  return close && !other_button(*popup);
}

void PopupsManager::click_sound() const {
  if (_gm && _gm->_som) _gm->_som->PlayUISfx();
}

void PopupsManager::close_current() {
  start_routine(ClosePopup());
}

// A kind outside the table can still be shown if someone added a template for it to Templates; a
// table kind without a condition is always allowed.
bool PopupsManager::shows(std::string_view type) const {
  const Kind* kind = FindKind(type);
  if (!kind) return Templates.contains(type);
  return !kind->shows || kind->shows(*this);
}

tv::Routine PopupsManager::SpawnPopup(std::string type, std::string infoText, std::string functionButtonText,
                                      float delay) {
  return Serve(std::move(type), std::move(infoText), std::move(functionButtonText), delay, nullptr);
}

tv::Routine PopupsManager::Serve(std::string type, std::string infoText, std::string functionButtonText,
                                 float delay, std::shared_ptr<Request> request) {
  // The delay runs before a turn is drawn, so a waiting request does not block others: one asked
  // for with a delay of 5 goes behind one asked for a second later with no delay.
  if (delay > 0) co_await tv::wait_seconds(delay);
  // Both counters start at 0, so the first request draws turn 0 and goes straight on; the second
  // draws 1 and waits until the first popup's end raises CurrentPopupTurn to 1.
  const int turn = AvailablePopupTurn++;
  if (CurrentPopupTurn < turn) co_await tv::wait_until([this, turn] { return CurrentPopupTurn >= turn; });

  auto found = Templates.find(type);
  // Conditions are checked when the turn comes, not when the request was made, because an earlier
  // popup may have changed them (a rating given, for example).
  if (!_gm || !_gm->PopupCanvas || found == Templates.end() || !found->second || !shows(type)) {
    if (found == Templates.end()) tv::warningf("popups: no popup of the kind \"{}\"", type);
    // A request that is passed over still holds a turn and must hand it on, or everything behind
    // it would wait forever. Marking it served likewise releases a waiting ConfirmationPopup.
    ++CurrentPopupTurn;
    if (request) request->served = true;
    co_return;
  }
  tv::Node& popup = engine().instantiate(found->second, _gm->PopupCanvas, {}, 0, type + "Popup");
  CurrentPopup = tv::Weak<tv::Node>(&popup);
  popup_open_ = true;
  closing_ = false;
  // Drops any answer left from an earlier question, which would otherwise settle the new one at
  // once.
  ConfirmationResult.clear();
  // Only the kinds built with these nodes take the caller's text; for the others the lookup gives
  // null and the text is ignored.
  if (tv::TextWidget* info = TextOf(popup.find("Placeholder/Info"))) info->text = infoText;
  if (tv::TextWidget* label = TextOf(popup.find("Placeholder/FunctionButton/Function")))
    label->text = functionButtonText;
  attach(popup, type);
  if (request) {
    // The popup is stored together with `served`, with no wait between them, because a served
    // request with a null popup is read as one that was never shown.
    request->popup = tv::Weak<tv::Node>(&popup);
    request->served = true;
  }
}

// A missing node or button is ignored silently, so a mistyped path shows up only as a button that
// does nothing. Handlers are connected in addition to earlier ones, not in their place.
void PopupsManager::on_click(tv::Node& popup, const char* path, std::function<void()> action) {
  tv::Node* n = popup.find(path);
  tv::Button* b = n ? ui::ButtonOf(*n) : nullptr;
  if (b) b->on_click.connect(std::move(action));
}

void PopupsManager::attach(tv::Node& popup, const std::string& type) {
  const Kind* kind = FindKind(type);
  // Close can carry two handlers: "mobile" connects its counter in wire, and the closing itself is
  // connected just after. Kinds missing from the table get the plain closing handler too.
  if (kind && kind->wire) kind->wire(*this, popup);
  if (!kind || kind->closes) on_click(popup, "Placeholder/Close", [this] { close_current(); });
}

// Every kind of popup, once: its name, what it builds, when it shows and what its buttons do.
// Adding a kind is one entry here.
const std::vector<PopupsManager::Kind>& PopupsManager::Kinds() {
  // Built once and never changed, which is what lets FindKind hand out pointers into it. The
  // fields are positional: name, build, shows, wire, closes.
  static const std::vector<Kind> kinds = {
      {"rate", BuildRate, [](const PopupsManager& pm) { return Get(pm.engine().prefs(), keys::rate) == 0; },
       [](PopupsManager& pm, tv::Node& popup) {
         pm.on_click(popup, "Placeholder/FunctionButton", [&pm] {
           // Recorded on the press itself, whether or not a link could be opened, and from then on
           // the kind no longer shows.
           Set(pm.engine().prefs(), keys::rate, 1);
           if (pm._gm && pm.OpenLink) pm.OpenLink(pm._gm->AppLink);
           pm.close_current();
         });
       }},
      {"share", BuildShare, [](const PopupsManager& pm) { return pm._gm && pm._gm->FacebookConnected; },
       [](PopupsManager& pm, tv::Node& popup) {
         pm.on_click(popup, "Placeholder/FunctionButton", [&pm] {
           if (pm.Share)
             pm.Share();
           else
             tv::info("popups: sharing is not available in this build");
           pm.close_current();
         });
       }},
      {"social", BuildSocial,
       [](const PopupsManager& pm) {
         // DONE sets this preference and retires the offer for good; leaving by Close does not, so
         // the offer can come back. At least one network must also have a link that may be opened.
         if (Get(pm.engine().prefs(), keys::social) != 0) return false;
         for (const char* network : kNetworks)
           if (tv::url_allowed(pm.engine().settings().get(SocialLinkKey(network)))) return true;
         return false;
       },
       [](PopupsManager& pm, tv::Node& popup) {
         pm.on_click(popup, "Placeholder/FunctionButton", [&pm] {
           pm.click_sound();
           Set(pm.engine().prefs(), keys::social, 1);
           pm.close_current();
         });
         std::vector<std::pair<std::string, std::string>> links;
         for (const char* network : kNetworks) {
           std::string key = SocialLinkKey(network);
           links.emplace_back(network, pm.engine().settings().get(key));
           // The key is captured by value because the loop's string is gone by the time of a
           // click; the address is then read from the settings afresh.
           pm.on_click(popup, ("Placeholder/Middle/" + std::string(network)).c_str(), [&pm, key] {
             pm.click_sound();
             if (pm.OpenLink) pm.OpenLink(pm.engine().settings().get(key));
           });
         }
         KeepLinkedButtons(popup, "Placeholder/Middle", links);
       }},
      {"info", BuildInfo},
      // Offered only where the build has a store page to open; a button without one is left out.
      {"mobile", BuildMobile,
       [](const PopupsManager& pm) {
         return pm._gm && (tv::url_allowed(pm._gm->AndroidAppLink) || tv::url_allowed(pm._gm->iOSAppLink));
       },
       [](PopupsManager& pm, tv::Node& popup) {
         pm.on_click(popup, "Placeholder/Buttons/GooglePlay", [&pm] {
           pm.click_sound();
           if (pm._gm && pm.OpenLink) pm.OpenLink(pm._gm->AndroidAppLink);
         });
         pm.on_click(popup, "Placeholder/Buttons/AppStore", [&pm] {
           pm.click_sound();
           if (pm._gm && pm.OpenLink) pm.OpenLink(pm._gm->iOSAppLink);
         });
         if (pm._gm)
           KeepLinkedButtons(popup, "Placeholder/Buttons",
                             {{"GooglePlay", pm._gm->AndroidAppLink}, {"AppStore", pm._gm->iOSAppLink}});
         pm.on_click(popup, "Placeholder/Close", [&pm] {
           tv::Preferences& prefs = pm.engine().prefs();
           // Counts dismissals by the close button. OfferCandidates stops offering this kind once
           // the count passes 2, that is after the third.
           Set(prefs, keys::mobileAd, Get(prefs, keys::mobileAd) + 1);
         });
       }},
      {"daily", BuildDaily, nullptr,
       [](PopupsManager& pm, tv::Node& popup) {
         pm.build_daily(popup);
         // The handler holds the popup weakly, so the click looks it up again instead of keeping a
         // raw pointer.
         tv::Weak<tv::Node> shown(&popup);
         pm.on_click(popup, "Placeholder/FunctionButton", [&pm, shown] {
           pm.click_sound();
           if (pm._gm && pm._gm->FacebookConnected && pm.ShareDailyReward) {
             pm.ShareDailyReward();
             return;
           }
           // No dead end: the press says why nothing is shared.
           tv::Node* popup = shown.get();
           tv::Node* note = popup ? popup->find("Placeholder/FunctionButton/Overlay") : nullptr;
           if (!note) return;
           if (auto* text = note->get<tv::TextWidget>()) text->text = NoShareReason(pm.engine());
           note->set_active(true);
         });
       }},
      // Its own buttons answer; neither closes it (the one who asked does).
      {"confirmation", BuildConfirmation, nullptr,
       [](PopupsManager& pm, tv::Node& popup) {
         // The buttons only leave a word in ConfirmationResult; the waiting ConfirmationPopup
         // reads it and runs the matching action.
         pm.on_click(popup, "Placeholder/FunctionButton", [&pm] { pm.ConfirmationResult = "confirmed"; });
         pm.on_click(popup, "Placeholder/Close", [&pm] { pm.ConfirmationResult = "canceled"; });
       },
       false},
  };
  return kinds;
}

// Fills the five entries from the stored day count. With today at 3, days 1 and 2 get a check mark
// in place of their swatch, day 3 is highlighted and granted, and days 4 and 5 are locked. It
// relies on Serve having checked _gm before attaching.
void PopupsManager::build_daily(tv::Node& popup) {
  const int today = Get(engine().prefs(), keys::DaysInRow);
  tv::Node* middle = popup.find("Placeholder/Middle");
  if (middle) {
    for (size_t i = 0; i < middle->child_count(); ++i) {
      tv::Node& entry = middle->child(i);
      const std::string& name = entry.name();
      int day = 0;
      // Takes only children named "Day" plus a number and reads the number from the fourth
      // character on, so other nodes in the row are left alone.
      if (name.rfind("Day", 0) != 0 ||
          std::from_chars(name.data() + 3, name.data() + name.size(), day).ec != std::errc{})
        continue;
      std::string color_name = i < _gm->DailyRewardColors.size() ? _gm->DailyRewardColors[i] : std::string();
      tv::Node* icon = entry.find_child("ColorIcon");
      if (icon)
        if (auto* image = icon->get<tv::ImageWidget>())
          image->color = Colors::GetColor(color_name).to_color();
      if (tv::Node* locked = entry.find_child("Locked")) locked->set_active(today < day);
      if (tv::Node* check = entry.find_child("Checkmark")) check->set_active(day < today);
      if (day < today && icon) icon->set_active(false);
      if (day == today) {
        // Today's entry stands out.
        if (auto* face = entry.get<tv::ImageWidget>()) face->color = {1.0f, 0.93f, 0.62f, 1};
        // CheckDailyReward has normally granted this colour already; granting it again sets the
        // same flag to true, so the repeat does no harm to the collection.
        grant_color(color_name);
      }
    }
  }
  // The note shows only once a press found no one to share with.
  if (tv::Node* overlay = popup.find("Placeholder/FunctionButton/Overlay")) overlay->set_active(false);
  if (tv::Node* share = popup.find("Placeholder/FunctionButton")) {
    share->set_active(popup_look::CanShareDaily(engine()));
    // Without the share button its row would be blank, so the panel loses kShareRow from the
    // bottom, going from 700 to 550.
    if (!share->active_self()) popup_look::ShortenPanel(popup, "Middle", popup_look::kShareRow);
  }
}

void PopupsManager::grant_color(const std::string& colorName) {
  ShopManager* shop = _gm ? _gm->_sm : nullptr;
  if (!shop) {
    tv::warning("popups: no shop on the hub; the daily color is not granted");
    return;
  }
  // The ownership flags may not have been loaded yet; with an empty list the range check below
  // would turn down every colour.
  if (shop->ColorsData.empty()) shop->LoadColors();
  int index = Colors::GetColorIndexByName(colorName);
  // Covers both a name with no index (negative) and an index past the end of the flags, and leaves
  // the shop untouched in either case.
  if (index < 0 || static_cast<size_t>(index) >= shop->ColorsData.size()) {
    tv::warningf("popups: the daily color \"{}\" is not in the catalogue", colorName);
    return;
  }
  shop->ColorsData[static_cast<size_t>(index)] = true;
  if (_gm->_lui) _gm->_lui->Badge(true);
  shop->SaveColors();
}

tv::Routine PopupsManager::ClosePopup() {
  tv::Node* popup = CurrentPopup.get();
  // A second call during the animation stops here, so a double press can neither destroy the popup
  // twice nor pass the turn twice.
  if (!popup || closing_) co_return;
  closing_ = true;
  popup_look::TakeNoMorePresses(*popup);
  // Held weakly because the popup may be destroyed during the waits below; both conditions treat a
  // vanished animator as finished, so the routine cannot hang.
  tv::Weak<tv::Animator> animator(popup->get<tv::Animator>());
  if (animator) {
    animator->set_bool("Close", true);
    click_sound();
    auto closing = [animator] { return !animator || animator->is_in_state("PopupClose"); };
    // The state change has to be awaited first: the opening clip has usually run to its end by
    // now, so its normalized time of 1 would satisfy the second wait before the closing clip had
    // played.
    co_await tv::wait_until(closing);
    auto played = [animator] { return !animator || animator->normalized_time() >= 1; };
    co_await tv::wait_until(played);
  }
  // Looked up again, since the pointer taken before the waits may be stale. From here to the end
  // nothing waits, so on_update cannot see the state half cleared and pass the turn as well.
  if (tv::Node* still = CurrentPopup.get()) engine().destroy(*still);
  CurrentPopup.reset();
  closing_ = false;
  if (popup_open_) {
    popup_open_ = false;
    ++CurrentPopupTurn;
  }
}

tv::Routine PopupsManager::ConfirmationPopup(std::string infoText, std::string functionButtonText,
                                             ConfirmationAction ifConfirms, ConfirmationAction ifCancels) {
  // The request is shared between this routine and Serve, which reports through it which popup was
  // made for this question, or that none was.
  auto request = std::make_shared<Request>();
  start_routine(Serve("confirmation", std::move(infoText), std::move(functionButtonText), 0, request));
  // Closed any other way (the back key starts the closing) counts as cancelled.
  auto closed = [this, request] {
    // True when the popup is gone, when it was never made, or when it is the one now closing.
    // Comparing with CurrentPopup keeps another popup's closing from counting as an answer here.
    return !request->popup || (closing_ && CurrentPopup == request->popup.get());
  };
  auto answered = [this, request, closed] {
    // Before its turn comes the request has no popup, which closed() would take for a
    // cancellation, so `served` has to be tested first.
    return request->served && (!ConfirmationResult.empty() || closed());
  };
  if (!answered()) co_await tv::wait_until(answered);
  // A popup already on its way out counts as cancelled even if a button left an answer.
  std::string result = closed() ? std::string("canceled") : ConfirmationResult;
  // Confirming runs the action but does not close the popup; only the cancel branch closes it
  // here.
  if (result == "confirmed") {
    if (ifConfirms) ifConfirms();
  } else {
    if (ifCancels) ifCancels();
    // Tested after ifCancels, which may have closed the popup itself. ClosePopup acts on whatever
    // is current, so calling it without the test could close the next popup in the queue.
    if (!closed()) start_routine(ClosePopup());
  }
  ConfirmationResult.clear();
}

double PopupsManager::HoursSinceLastOpened(bool warn) const {
  const long long now = Now();
  // Starting from `now` makes a missing or unreadable value count as zero hours, so it cannot
  // bring a reward forward.
  long long last = now;
  std::string stored = Get(engine().prefs(), keys::LastOpened);
  if (!stored.empty()) {
    long long parsed = 0;
    auto [end, ec] = std::from_chars(stored.data(), stored.data() + stored.size(), parsed);
    // The number must fill the whole string: "123abc" parses as 123 but is rejected because `end`
    // stops short.
    if (ec == std::errc{} && end == stored.data() + stored.size())
      last = parsed;
    else if (warn)
      tv::warningf("popups: \"LastOpened\" holds \"{}\", not a tick count; counting from now", stored);
  }
  // The absolute value means a stored time ahead of the clock counts by its distance: 25 hours in
  // the future gives 25, the same as 25 hours ago.
  return std::fabs(static_cast<double>(now - last)) / static_cast<double>(kTicksPerHour);
}

// Day 0 is due at once, whatever the clock says; days 1 to 4 need 24 hours since LastOpened; from
// 5 on nothing more is due.
bool PopupsManager::DailyRewardDue(bool warn) const {
  const int days = Get(engine().prefs(), keys::DaysInRow);
  return (days < 5 && HoursSinceLastOpened(warn) >= 24) || days == 0;
}

void PopupsManager::CheckDailyReward() {
  tv::Preferences& prefs = engine().prefs();
  int days = Get(prefs, keys::DaysInRow);
  if (DailyRewardDue(true)) {
    // `days` keeps the old count, which is also the index of the new day's colour: going from 0 to
    // 1 grants entry 0, the one shown as Day1.
    Set(prefs, keys::DaysInRow, days + 1);
    // The day's colour is the player's from now on, even if they leave before the popup shows.
    if (_gm && static_cast<size_t>(days) < _gm->DailyRewardColors.size())
      grant_color(_gm->DailyRewardColors[static_cast<size_t>(days)]);
    start_routine(ShowDailyWhenSeen());
    RequestNotifications();
  }
  // Written after the due check, which reads the old value, and on each call whether or not a
  // reward was given, so the hours run from the latest level load.
  Set(prefs, keys::LastOpened, std::to_string(Now()));
}

tv::Routine PopupsManager::ShowDailyWhenSeen() {
  // The player sees the level they opened first, and the popup never lands on a stroke being drawn
  // or on a ride.
  co_await tv::wait_seconds(kDailyRewardDelay);
  // Without a GameManager the state is empty and only a held pointer delays the popup. Paused or
  // editing states do not hold it back; playing, loading and loaded do.
  auto free = [this] {
    if (engine().input().pointer_held()) return false;
    const std::string& state = _gm ? _gm->LevelState : std::string();
    return state != level_state::Playing && state != level_state::Loading && state != level_state::Loaded;
  };
  if (!free()) co_await tv::wait_until(free);
  start_routine(SpawnPopup("daily", "", "YES", 0));
}

void PopupsManager::RequestNotifications() {
  auto* notifications = engine().module<tv::Notifications>();
  if (!notifications) return;
  // Clears the reminders set on the previous reward day before setting new ones, so they do not
  // pile up.
  notifications->cancel_all();
  // Two reminders, 86400 and 129600 seconds from now: one day and a day and a half.
  for (double days : {1.0, 1.5}) {
    tv::Notification n;
    n.delay_seconds = days * 86400;
    n.title = "Tolvane";
    n.message = "Remember to claim your daily reward in Tolvane!";
    n.large_icon = "app";
    n.small_icon = "clock";
    n.small_icon_color = {143 / 255.0f, 209 / 255.0f, 79 / 255.0f, 1};
    notifications->schedule(n);
  }
}

// The order of the list matters, because ChooseOffer gives each position its own range of draws.
std::vector<std::string> PopupsManager::OfferCandidates() const {
  const tv::Preferences& prefs = engine().prefs();
  std::vector<std::string> out;
  if (shows("social")) out.push_back("social");
  const std::string& platform = _gm ? _gm->platform : engine().platform();
  // Phones get the share and rating offers, other platforms the pointer to the phone version, so
  // the list holds at most three kinds.
  if (platform == "android" || platform == "ios") {
    if (_gm && _gm->FacebookConnected) out.push_back("share");
    if (Get(prefs, keys::rate) == 0) out.push_back("rate");
  } else if (Get(prefs, keys::mobileAd) <= 2 && shows("mobile")) {
    out.push_back("mobile");
  }
  return out;
}

// Splits the draws 0 to 39 evenly among the candidates, and any higher draw gives no offer. Three
// candidates get 13 each: 0 to 12, 13 to 25 and 26 to 38, with 39 lost to rounding. The empty
// check also prevents a division by zero.
std::string PopupsManager::ChooseOffer(const std::vector<std::string>& candidates, int draw) {
  if (candidates.empty()) return {};
  const int window = 40 / static_cast<int>(candidates.size());
  for (size_t j = 0; j < candidates.size(); ++j) {
    int from = static_cast<int>(j) * window;
    if (draw >= from && draw < from + window) return candidates[j];
  }
  return {};
}

void PopupsManager::OfferAfterLevel() {
  // The draw reaches past 40 on purpose of the ranges above, so many levels end with no offer; a
  // kind that is chosen still has to pass its own condition again when its turn comes.
  std::string kind = ChooseOffer(OfferCandidates(), engine().random().range(0, 101));
  if (!kind.empty()) start_routine(SpawnPopup(kind, "", "", 0));
}

}  // namespace tolvane
