#pragma once
// The advert service: full-screen adverts by placement ("video", "rewardedVideo"). Desktop builds
// have none; a simulated one and test fakes stand in where the phone flows are tried. The game
// finds it as an engine module: engine.module<tv::AdvertService>(), nullptr when the platform has
// no such service.
//
// The result callback arrives later on the main loop, never inside show().
#include <functional>
#include <string>

#include "platform/engine.h"

namespace tv {

class AdvertService : public Module {
 public:
  enum class Result { Failed, Skipped, Finished };
  using ResultCallback = std::function<void(Result)>;

  // Whether adverts can be shown on this platform at all.
  virtual bool supported() const = 0;
  virtual void initialize(const std::string& game_id) = 0;
  virtual bool is_ready(const std::string& placement) const = 0;
  virtual void show(const std::string& placement, ResultCallback done) = 0;
};

}  // namespace tv
