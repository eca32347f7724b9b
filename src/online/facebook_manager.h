#pragma once
// The social-network sign-in on the hub: the player's details, picture and friends for the profile
// and the leaderboard, the character creator's name and gender, and sharing the studio's pages.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/routine.h"
#include "platform/services/social_network.h"
#include "wardrobe/player_manager.h"

namespace tolvane {

class CharacterCreator;
class GameManager;

class FacebookManager : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  // The character creator's screen while it is shown (found when the details arrive).
  CharacterCreator* _cc = nullptr;
  std::vector<std::shared_ptr<Friend>> LoadedFriendsList;
  // Sign in as soon as the network's client is ready.
  bool MustLogin = false;

  // A failed details query is asked again after 1, 2, 4 and 8 s, so at most this many times in all.
  static constexpr int kDetailsAttempts = 5;
  static constexpr float kFirstRetryDelay = 1;

  void on_create() override;

  void Login();
  // From Login until the network has answered it (signed in, cancelled or failed).
  bool SigningIn() const { return MustLogin || pending_logins_ > 0; }
  void Initialize();
  void LogOut();
  // Share the studio's pages: after a level, the daily reward and from the settings screen.
  void Share();
  void ShareDailyReward();
  void ShareSettings();

  // The three graph queries that follow a sign-in.
  static constexpr const char* kDetailsQuery = "/me/?fields=id,name,gender,email";
  static constexpr const char* kPictureQuery = "/me/picture?redirect=false";
  static constexpr const char* kFriendsQuery = "/me/friends?fields=id,name,picture&limit=10";

 private:
  tv::SocialNetwork* network();
  GameManager* hub() const;
  PlayerManager* profile() const;

  void OnInitialized();
  void OnGameShown(bool shown);
  void OnLogin(tv::SocialNetwork::LoginResult result);
  void QueryDetails(int attempt);
  void OnDetails(const tv::SocialNetwork::GraphReply& reply, int attempt);
  tv::Routine RetryDetails(int attempt, float delay);
  void OnPicture(const tv::SocialNetwork::GraphReply& reply);
  void OnFriends(const tv::SocialNetwork::GraphReply& reply);
  void ShareLink(const char* setting);

  // Pictures through the HTTP client; the profile's picture and friends.
  void DownloadPicture(const std::string& url, std::function<void(const std::string& sprite)> done);
  void SetProfilePicture(const std::string& sprite);
  void SetFriendAvatar(Friend& loaded, const std::string& sprite);
  void StoreFriends();

  int pending_logins_ = 0;
  bool told_missing_ = false, told_no_http_ = false;
};

}  // namespace tolvane
