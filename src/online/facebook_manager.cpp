/*
 * Runs the sign-in to the social network and copies its answers into the player's profile. Login
 * starts the network's client first if need be and is taken up again by OnInitialized; OnLogin
 * then sends separate queries for details, picture and friends, whose handlers do not depend on
 * each other's order. Callbacks reach the component through a weak reference and do nothing once
 * it is gone. The hub's FacebookConnected and FacebookCanceled flags follow the sign-in, not the
 * arrival of the profile data.
 */
#include "online/facebook_manager.h"

#include "game/preference_keys.h"
#include "hub/game_manager.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/net/http_client.h"
#include "platform/node.h"
#include "platform/object.h"
#include "platform/ui/input_field.h"
#include "wardrobe/character_creator.h"

namespace tolvane {

namespace {

using Reply = tv::SocialNetwork::GraphReply;

// A member of a reply as text: texts as they are, numbers written out, anything else empty.
std::string TextOf(const nlohmann::json& object, const char* key) {
  // Presence is checked first because indexing a const JSON object with a missing key is not
  // allowed and would not insert one.
  if (!object.is_object() || !object.contains(key)) return {};
  const nlohmann::json& value = object[key];
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return value.dump();
  return {};
}

// "data" -> "url" of a picture reply, or "" when the reply has none.
std::string PictureUrl(const nlohmann::json& picture) {
  if (!picture.is_object() || !picture.contains("data")) return {};
  // TextOf checks that "data" is itself an object, so a null or a list there gives an empty
  // address too.
  return TextOf(picture["data"], "url");
}

}  // namespace

void FacebookManager::on_create() {
  _gm = get<GameManager>();
}

GameManager* FacebookManager::hub() const {
  // The shared hub stands in when no GameManager was found on creation; with neither, callers get
  // nullptr and must check.
  return _gm ? _gm : GameManager::gm;
}

PlayerManager* FacebookManager::profile() const {
  GameManager* gm = hub();
  return gm ? gm->_pm : nullptr;
}

tv::SocialNetwork* FacebookManager::network() {
  tv::SocialNetwork* n = engine().module<tv::SocialNetwork>();
  if (!n && !told_missing_) {
    told_missing_ = true;
    tv::info("The social network is not available on this platform");
  }
  return n;
}

void FacebookManager::Login() {
  tv::SocialNetwork* n = network();
  if (!n) return;
  if (n->is_initialized()) {
    // Counted, so that a double tap's refused second attempt does not end the wait for the first.
    ++pending_logins_;
    n->log_in({"public_profile", "email", "user_friends"},
              [self = tv::Weak<FacebookManager>(this)](tv::SocialNetwork::LoginResult result) {
                if (FacebookManager* me = self.get()) me->OnLogin(result);
              });
    return;
  }
  Initialize();
  MustLogin = true;
}

void FacebookManager::Initialize() {
  tv::SocialNetwork* n = network();
  if (!n) return;
  // A client that is already running is only activated; the callbacks are not handed over a second
  // time.
  if (n->is_initialized()) {
    n->activate_app();
    return;
  }
  tv::Weak<FacebookManager> self(this);
  n->initialize(
      [self] {
        if (FacebookManager* me = self.get()) me->OnInitialized();
      },
      [self](bool shown) {
        if (FacebookManager* me = self.get()) me->OnGameShown(shown);
      });
}

void FacebookManager::OnInitialized() {
  tv::SocialNetwork* n = network();
  if (!n) return;
  n->activate_app();
  if (MustLogin) {
    // Cleared before the call because Login sets it again if the client is still not ready;
    // cleared afterwards, that new request would be lost.
    MustLogin = false;
    Login();
  }
}

void FacebookManager::OnGameShown(bool shown) {
  // Nothing moves while the network's own screens cover the game.
  engine().clock().set_time_scale(shown ? 1.0f : 0.0f);
}

void FacebookManager::OnLogin(tv::SocialNetwork::LoginResult result) {
  // Two quick taps raise the count to 2; the refused one's answer lowers it to 1, so SigningIn()
  // stays true until the other is answered.
  if (pending_logins_ > 0) --pending_logins_;
  tv::SocialNetwork* n = network();
  GameManager* gm = hub();
  if (!n || !gm) return;
  // The network's own state is asked before the result is looked at: a cancelled or refused second
  // attempt while the player is signed in must not mark the hub as disconnected.
  if (n->is_logged_in()) {
    Set(engine().prefs(), keys::FacebookAutoLogin, 1);
    QueryDetails(1);
    tv::Weak<FacebookManager> self(this);
    n->graph_get(kPictureQuery, [self](const Reply& reply) {
      if (FacebookManager* me = self.get()) me->OnPicture(reply);
    });
    n->graph_get(kFriendsQuery, [self](const Reply& reply) {
      if (FacebookManager* me = self.get()) me->OnFriends(reply);
    });
    gm->FacebookConnected = true;
    gm->FacebookCanceled = false;
  } else if (result == tv::SocialNetwork::LoginResult::Cancelled) {
    gm->FacebookConnected = false;
    gm->FacebookCanceled = true;
  }
  // A failed sign-in changes nothing.
}

void FacebookManager::QueryDetails(int attempt) {
  tv::SocialNetwork* n = network();
  if (!n) return;
  // The attempt number travels with the query and its reply, so each sign-in counts its own
  // retries and no member needs resetting.
  n->graph_get(kDetailsQuery, [self = tv::Weak<FacebookManager>(this), attempt](const Reply& reply) {
    if (FacebookManager* me = self.get()) me->OnDetails(reply, attempt);
  });
}

tv::Routine FacebookManager::RetryDetails(int attempt, float delay) {
  // Real time: the network does not wait for a paused game.
  co_await tv::wait_real_seconds(delay);
  QueryDetails(attempt);
}

void FacebookManager::OnDetails(const Reply& reply, int attempt) {
  // With exceptions turned off, text that is not JSON parses to a discarded value, which the
  // is_object() check rejects like a wrong type.
  nlohmann::json details = reply.error ? nlohmann::json() : nlohmann::json::parse(reply.raw, nullptr, false);
  if (reply.error || !details.is_object()) {
    if (!reply.error) tv::warning("Social network: the player's details are not a JSON object");
    // The fifth failure ends the chain after 1 + 2 + 4 + 8 = 15 s of waiting, and the profile
    // keeps what it held.
    if (attempt >= kDetailsAttempts) {
      tv::warningf("Social network: the player's details could not be had in {} attempts; given up", attempt);
      return;
    }
    // Asked again after 1, 2, 4, 8 s rather than at once and for ever.
    float delay = kFirstRetryDelay * static_cast<float>(1 << (attempt - 1));
    start_routine(RetryDetails(attempt + 1, delay));
    return;
  }
  PlayerManager* pm = profile();
  if (!pm) return;
  // A field absent from the reply comes back empty and overwrites the old value, so these four
  // never mix two accounts.
  pm->FacebookId = TextOf(details, "id");
  pm->FacebookName = TextOf(details, "name");
  pm->FacebookGender = TextOf(details, "gender");
  pm->FacebookEmail = TextOf(details, "email");

  // Looked up for each reply, as the screen may have come or gone since the last one; _cc becomes
  // null when it is not found.
  tv::Node* canvas = engine().find_by_name("CharacterCreatorCanvas");
  _cc = canvas ? canvas->get<CharacterCreator>() : nullptr;
  if (_cc) {
    // A name being typed but not yet confirmed counts as the player's too: it is never replaced.
    tv::InputField* field = _cc->NameInputField;
    bool typed = field && !field->text().empty();
    if (pm->PlayerName.empty() && !typed && field) {
      field->set_text(pm->FacebookName);
      _cc->ConfirmName();
    }
    // Only this exact value changes the creator's choice; with another text or none the choice
    // stays as it is.
    if (pm->FacebookGender == "female") _cc->SelectWomanGender();
  }
  // Started last, after the profile and the creator's screen have been dealt with, and also when
  // that screen is not there.
  start_routine(pm->PostPlayerInfo());
}

void FacebookManager::OnPicture(const Reply& reply) {
  if (reply.error) return;
  std::string url = PictureUrl(reply.data);
  if (url.empty()) return;
  DownloadPicture(url, [self = tv::Weak<FacebookManager>(this)](const std::string& sprite) {
    if (FacebookManager* me = self.get()) me->SetProfilePicture(sprite);
  });
}

void FacebookManager::OnFriends(const Reply& reply) {
  if (reply.error) return;
  // The conditional gives a temporary copy of the list, or a null value; binding it to the
  // reference keeps it alive until the function ends.
  const nlohmann::json& data =
      reply.data.is_object() && reply.data.contains("data") ? reply.data["data"] : nlohmann::json();
  // Leaving before the clear below keeps the previous list after a malformed reply. An empty array
  // does pass and empties the list.
  if (!data.is_array()) {
    tv::warning("Social network: the friends reply holds no list");
    return;
  }
  // A new sign-in brings the whole list again: it replaces the one before instead of doubling it.
  LoadedFriendsList.clear();
  for (const nlohmann::json& entry : data) {
    std::string id = TextOf(entry, "id");
    if (id.empty()) {
      tv::warning("Social network: a friend without an id is left out");
      continue;
    }
    auto loaded = std::make_shared<Friend>();
    loaded->ID = id;
    loaded->Name = TextOf(entry, "name");
    LoadedFriendsList.push_back(loaded);
    // The entry is known to be an object here, since TextOf gives an empty id for anything else
    // and such entries were skipped.
    std::string url = entry.contains("picture") ? PictureUrl(entry["picture"]) : std::string();
    // The friend is already in the list and simply stays without an avatar.
    if (url.empty()) continue;
    // The record is shared: an avatar that arrives later shows in the profile's list too.
    std::weak_ptr<Friend> target = loaded;
    // The weak pointer does not keep a replaced record alive: once no list holds it, its late
    // picture is dropped.
    DownloadPicture(url, [self = tv::Weak<FacebookManager>(this), target](const std::string& sprite) {
      FacebookManager* me = self.get();
      if (std::shared_ptr<Friend> f = target.lock(); me && f) me->SetFriendAvatar(*f, sprite);
    });
  }
  StoreFriends();
}

void FacebookManager::LogOut() {
  // The preference and the hub's flag are cleared even where the network is missing. The profile's
  // details and friends are not touched here.
  Set(engine().prefs(), keys::FacebookAutoLogin, 0);
  if (tv::SocialNetwork* n = network()) n->log_out();
  if (GameManager* gm = hub()) gm->FacebookConnected = false;
}

void FacebookManager::ShareLink(const char* setting) {
  tv::SocialNetwork* n = network();
  if (!n) return;
  std::string page = engine().settings().get(setting);
  if (page.empty()) tv::warningf("The build setting {} is empty: the shared link has no address", setting);
  n->share_link(page, "", "");
}

void FacebookManager::Share() {
  ShareLink("share_page_level");
}
void FacebookManager::ShareDailyReward() {
  ShareLink("share_page_invite");
}
void FacebookManager::ShareSettings() {
  ShareLink("share_page_game");
}

// --- The profile's picture and friends --------------------------------------------------------

void FacebookManager::DownloadPicture(const std::string& url,
                                      std::function<void(const std::string& sprite)> done) {
  // Without a client `done` is dropped uncalled; otherwise it gets only non-empty sprite names, so
  // the setters never blank out a picture.
  tv::HttpClient* http = engine().module<tv::HttpClient>();
  if (!http) {
    if (!told_no_http_) tv::warning("Social network: no HTTP client, so no pictures");
    told_no_http_ = true;
    return;
  }
  http->get_image(url, [done = std::move(done)](const std::string& sprite) {
    // An address that gave no picture leaves the old one (or none).
    if (!sprite.empty() && done) done(sprite);
  });
}

void FacebookManager::SetProfilePicture(const std::string& sprite) {
  if (PlayerManager* pm = profile()) pm->FacebookPicture = sprite;
}

void FacebookManager::SetFriendAvatar(Friend& loaded, const std::string& sprite) {
  loaded.Avatar = sprite;
}

void FacebookManager::StoreFriends() {
  if (PlayerManager* pm = profile()) pm->AllFriends = LoadedFriendsList;
}

}  // namespace tolvane
