#pragma once
// The player's profile on the hub: name, gender, colours and worn accessories (saved), what the
// social network told about the player (not saved), and the player's stable anonymous identity.
#include <memory>
#include <string>
#include <vector>

#include "game/save_files.h"
#include "platform/component.h"
#include "platform/routine.h"

namespace tolvane {

struct Friend {
  std::string ID;
  std::string Name;
  std::string Avatar;  // a sprite name; empty until the picture has arrived
};

class PlayerManager : public tv::Component {
 public:
  std::string PlayerName;
  tolvane::PlayerGender PlayerGender = tolvane::PlayerGender::male;
  std::string PlayerColor = "red1";
  std::string AccessoriesColor = "blue1";
  std::string ScooterColor = "grey1";
  std::vector<bool> PlayerAccessories;
  std::string FacebookId;
  std::string FacebookName;
  std::string FacebookGender;
  std::string FacebookEmail;
  std::string FacebookPicture;  // a sprite name; empty is none
  // Shared, so that a picture download finishing late still fills the friend it was asked for.
  std::vector<std::shared_ptr<Friend>> AllFriends;

  void on_create() override;
  // Fills the saved fields from "/PlayerData.qz"; without the file only the accessories are reset.
  void Load();
  // Writes the six saved fields, replacing the whole file.
  void Save();

  // The player record and a level result (level number from 1) sent to the stats server; start
  // them as routines of this component. "Registered" turns 1 once the server has taken a record.
  tv::Routine PostPlayerInfo();
  tv::Routine PostLevelInfo(int level);

  // A new random version-4 identifier in its 36-character text form.
  static std::string NewGuid();
};

}  // namespace tolvane
