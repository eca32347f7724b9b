#pragma once
// The screen before the first level: the rider's name, gender and colours, the scooter's colour,
// an optional social sign-in, and Play, which saves the profile and goes on to the game.
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace tv {
class InputField;
class ImageWidget;
class Node;
class Scene;
}  // namespace tv

namespace tolvane {

class GameManager;
class PlayerManager;

class CharacterCreator : public tv::Component {
 public:
  // The hub's template, used when no hub exists yet.
  tv::Template HubTemplate;
  GameManager* _gm = nullptr;
  PlayerManager* _pm = nullptr;
  tv::InputField* NameInputField = nullptr;
  tv::ImageWidget* ManGender = nullptr;
  tv::ImageWidget* WomanGender = nullptr;
  tv::Node* CharacterColorsParent = nullptr;
  tv::Node* ScooterColorsParent = nullptr;
  tv::ImageWidget* HeadPreview = nullptr;
  tv::ImageWidget* CharacterPreview = nullptr;
  tv::ImageWidget* ScooterPreview = nullptr;
  // The rest of the rider's picture: limbs in the body's colour, handle and wheels in the scooter's.
  std::vector<tv::ImageWidget*> BodyPreviewParts;
  std::vector<tv::ImageWidget*> ScooterPreviewParts;

  void on_create() override;
  void on_start() override;

  void ConfirmName();
  void SelectManGender();
  void SelectWomanGender();
  void ConnectToFacebook();
  void Play();
  // type 1: the rider's colour; type 2: the scooter's (and the accessories').
  void SelectColor(const std::string& colorName, int type);

 private:
  void add_entries(tv::Node* row, const std::vector<std::string>& names, int type);
  tv::Routine HideSignInWhenConnected();
  void tint_genders();
  void show_head();
  void click_sound();
};

// The scene at build position 1.
// The hub is made from `hub_template` when the creator is the first scene to need one.
void BuildCharacterCreatorScene(tv::Scene& scene, tv::Template hub_template);

}  // namespace tolvane
