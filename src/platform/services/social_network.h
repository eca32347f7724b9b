#pragma once
// The social network the player may sign in to: the player's details, picture and friends through
// its graph interface, and link sharing. Desktop builds have none; a simulated one and test fakes
// stand in where the phone flows are tried. The game finds it as an engine module:
// engine.module<tv::SocialNetwork>(), nullptr when the platform has no such service.
//
// Every callback arrives later on the main loop, never inside the call that asked for it.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace tv {

class SocialNetwork : public Module {
 public:
  enum class LoginResult { LoggedIn, Cancelled, Failed };
  struct GraphReply {
    bool error = false;
    // The reply as the network sent it, and parsed (an object; empty on error or bad text).
    std::string raw;
    nlohmann::json data = nlohmann::json::object();
  };
  using InitializedCallback = std::function<void()>;
  // false: the network's own screens cover the game; true: the game shows again.
  using VisibilityCallback = std::function<void(bool game_shown)>;
  using LoginCallback = std::function<void(LoginResult)>;
  using GraphCallback = std::function<void(const GraphReply&)>;

  virtual void initialize(InitializedCallback on_initialized, VisibilityCallback on_visibility) = 0;
  virtual bool is_initialized() const = 0;
  virtual bool is_logged_in() const = 0;
  // Tells the network that the app has been opened (its statistics).
  virtual void activate_app() = 0;
  virtual void log_in(const std::vector<std::string>& read_permissions, LoginCallback done) = 0;
  // A GET on the graph interface, e.g. "/me/?fields=id,name".
  virtual void graph_get(const std::string& path, GraphCallback done) = 0;
  virtual void log_out() = 0;
  virtual void share_link(const std::string& url, const std::string& title,
                          const std::string& description) = 0;
};

}  // namespace tv
