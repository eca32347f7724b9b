#pragma once
// Opening a web address outside the game. Only http, https and mailto addresses go out; anything
// else (javascript:, file:, addresses with control characters) is refused with a warning, so that a
// bad link in the game's data can never run or reveal anything on the player's machine.
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace tv {

// Whether `address` may be handed to the desktop. On refusal `why` says why (empty address: no reason).
bool url_allowed(std::string_view address, std::string* why = nullptr);

// An engine module: the game opens links through the one the engine has (open_url below).
class UrlOpener : public Module {
 public:
  // Opens an allowed address; an empty one does nothing, a refused one logs one warning. True when
  // the address was handed on.
  bool open(std::string_view address);

 protected:
  // Hands an allowed address to whatever opens it.
  virtual bool launch(const std::string& address) = 0;
};

// The desktop's browser or mail program, through xdg-open (no shell: the address is one argument).
class DesktopUrlOpener : public UrlOpener {
 protected:
  bool launch(const std::string& address) override;
};

// Keeps the addresses it was given, for tests and the simulated phone flows.
class RecordingUrlOpener : public UrlOpener {
 public:
  const std::vector<std::string>& opened() const { return opened_; }

 protected:
  bool launch(const std::string& address) override {
    opened_.push_back(address);
    return true;
  }

 private:
  std::vector<std::string> opened_;
};

// Opens `address` through the engine's opener; without one, a warning line and false.
bool open_url(Engine& engine, std::string_view address);

}  // namespace tv
