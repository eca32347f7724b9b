/*
 * Builds the rider screen, then binds live behaviour to it. BuildCharacterCreatorScene lays out
 * the nodes first and adds the component afterwards; on_create finds the controls again by node
 * name, so those names tie the layout to the logic. Each choice goes straight into the hub's
 * PlayerManager and from there to the preview pictures, while Play stores the profile, sends it
 * and moves on. When no hub can be found the controls stay unconnected, and the actions that need
 * the profile return early.
 */
#include "wardrobe/character_creator.h"

#include "audio/sound_manager.h"
#include "game/preference_keys.h"
#include "game/tags.h"
#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "hub/loading_screen_manager.h"
#include "online/facebook_manager.h"
#include "platform/log.h"
#include "platform/render/graphics.h"
#include "platform/scene.h"
#include "platform/services/game_service.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "rider/player_template.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/player_manager.h"
#include "wardrobe/rider_preview.h"

namespace tolvane {

namespace {

// Shared by the layout and tint_genders(), so the first picture and later changes use the same two
// colours.
constexpr tv::Color kChosenGender{12 / 255.0f, 167 / 255.0f, 137 / 255.0f, 1};
constexpr tv::Color kOtherGender{143 / 255.0f, 209 / 255.0f, 79 / 255.0f, 1};
// Swatches 110 wide at a step of 150 leave gaps of 40. Five take 4 * 150 + 110 = 710 and fit the
// 760 wide rows; six would need 860.
constexpr float kSwatch = 110, kSwatchStep = 150;

// Passes null through, so lookups can be chained and a missing node simply gives a null picture.
tv::ImageWidget* ImageAt(tv::Node* n) {
  return n ? n->get<tv::ImageWidget>() : nullptr;
}

// Depth first under the screen's root: the hub has controls of the same names.
tv::Node* FindIn(tv::Node& root, std::string_view name) {
  // A child is tested before its own subtree and the first match wins. Names looked up this way
  // must therefore be unique under the root; "Selected", for instance, occurs many times and is
  // only sought beneath a known parent.
  for (const auto& child : root.children()) {
    if (child->name() == name) return child.get();
    if (tv::Node* found = FindIn(*child, name)) return found;
  }
  return nullptr;
}

// Creates nodes and their start state only; apart from the name limit, no behaviour is attached
// here. Renaming a control means changing the matching lookup in on_create() too.
void BuildScreen(tv::Node& root) {
  tv::Node& sky = ui::Fill(root, "Background");
  ui::AddImage(sky, "", {0.55f, 0.80f, 0.98f, 1});
  ui::Label(root, "Title", {{0.5f, 1}, {0, -90}, {1400, 110}}, "Create your rider", 84, ui::palette::kWhite);

  // The rider on the left, large.
  tv::Node& card = ui::Panel(root, "PreviewCard", {{0.5f, 0.5f}, {-440, -10}, {720, 740}});
  ui::Label(card, "Hello", {{0.5f, 1}, {0, -70}, {640, 70}}, "Ready to ride!", 48, ui::palette::kMuted);
  // The rider as the level shows it: on the scooter, arms and legs and all.
  const tv::Vec2 preview_size{600, 560};
  tv::Node& preview = ui::Box(root, "Preview", {{0.5f, 0.5f}, {-440, -50}, preview_size});
  // The returned picture pointers are not kept: on_create() collects the parts again from the
  // children of "Preview" by their names.
  BuildRiderPreview(preview, preview_size, root.engine().module<tv::Graphics>());

  // The choices on the right.
  tv::Node& form = ui::Panel(root, "Form", {{0.5f, 0.5f}, {400, -10}, {860, 740}});
  ui::Label(form, "NameLabel", {{0.5f, 1}, {0, -65}, {760, 60}}, "Your name", 44);
  tv::Node& field = ui::Box(form, "NameInputField", {{0.5f, 1}, {0, -150}, {700, 100}});
  ui::AddImage(field, "Pill", {0.93f, 0.95f, 0.98f, 1}, true);
  auto& input = field.add<tv::InputField>();
  // The limit label below takes its text from this value, "16/16", so changing the number here is
  // enough.
  input.max_length = 16;
  auto& typed = ui::AddText(ui::Fill(field, "Text", {40, 0}, {-40, 0}), "", 44);
  auto& hint = ui::AddText(ui::Fill(field, "Placeholder", {40, 0}, {-40, 0}), "Type your name", 44,
                           ui::palette::kMuted, tv::TextStyle::Align::Center, false);
  input.text_component = tv::Weak<tv::TextWidget>(&typed);
  input.placeholder = tv::Weak<tv::TextWidget>(&hint);
  // Shown once the name is as long as it may be, so that a cut is never a surprise.
  tv::Node& limit = ui::Label(field, "NameLimit", {{1, 0.5f}, {-55, 0}, {100, 60}},
                              std::to_string(input.max_length) + "/" + std::to_string(input.max_length), 30,
                              ui::palette::kMuted);
  limit.set_active(false);
  // Length is counted in characters, not bytes, so an accented letter stored as two bytes counts
  // once. The handler holds references to the input and to a label under the same field, so both
  // must live as long as the connection.
  input.on_value_changed.connect([&limit, &input](const std::string& text) {
    limit.set_active(static_cast<int>(tv::utf8_length(text)) >= input.max_length);
  });

  ui::Label(form, "GenderLabel", {{0.5f, 1}, {-200, -250}, {360, 60}}, "Rider", 44);
  tv::Node& genders = ui::Box(form, "GenderMenu", {{0.5f, 1}, {120, -250}, {400, 130}});
  tv::Node& man = ui::MakeButton(genders, "ManGender", {{0.5f, 0.5f}, {-80, 0}, {120, 120}},
                                 {"RoundButton", kChosenGender, "Male", "", "", 40});
  tv::Node& woman = ui::MakeButton(genders, "WomanGender", {{0.5f, 0.5f}, {80, 0}, {120, 120}},
                                   {"RoundButton", kOtherGender, "Female", "", "", 40});
  // The chosen head carries a check mark as the chosen colours do, on a badge at its corner so that
  // the face stays in sight.
  for (tv::Node* head : {&man, &woman}) {
    tv::Node& selected = ui::Box(*head, "Selected", {{1, 0}, {-10, 10}, {54, 54}});
    ui::AddImage(selected, "Circle", ui::palette::kWhite);
    ui::AddImage(ui::Box(selected, "Check", {{0.5f, 0.5f}, {0, 0}, {38, 38}}), "IconCheck", kChosenGender);
    // Male is marked at first, matching the profile's start value; tint_genders() corrects it from
    // the profile in on_start().
    selected.set_active(head == &man);
  }

  ui::Label(form, "RiderColorLabel", {{0.5f, 1}, {0, -360}, {760, 60}}, "Rider color", 44);
  // This row and the scooter's stay empty here, because their colour names come from the hub,
  // which is known only in on_create().
  ui::Box(form, "CharacterColors", {{0.5f, 1}, {0, -450}, {760, 120}});
  ui::Label(form, "ScooterColorLabel", {{0.5f, 1}, {0, -540}, {760, 60}}, "Scooter color", 44);
  ui::Box(form, "ScooterColors", {{0.5f, 1}, {0, -630}, {760, 120}});

  ui::MakeButton(root, "Play", {{0.5f, 0}, {400, 75}, {480, 120}},
                 {"Pill", ui::palette::kGreen, "IconPlay", "PlayIcon", "PLAY", 56});
  ui::MakeButton(root, "Facebook", {{0.5f, 0}, {-440, 75}, {480, 110}},
                 {"Pill", ui::palette::kBlue, "IconHeart", "", "SIGN IN", 44});
}

}  // namespace

// The nodes have to exist before the component looks for them, hence the screen is built first.
void BuildCharacterCreatorScene(tv::Scene& scene, tv::Template hub_template) {
  tv::Node& root = ui::Screen(scene.root(), "CharacterCreatorCanvas", 10);
  BuildScreen(root);
  root.add<CharacterCreator>().HubTemplate = std::move(hub_template);
}

// Looks for the hub in three steps: the tagged node, a new one from HubTemplate, then the
// GameManager::gm pointer. Without one it returns before any wiring, leaving _pm null, which the
// other methods test for.
void CharacterCreator::on_create() {
  tv::Engine& e = engine();
  if (tv::Node* hub = e.find_by_tag(tags::GameManager)) {
    _gm = hub->get<GameManager>();
  } else if (HubTemplate) {
    tv::Node& made = e.instantiate(HubTemplate, nullptr, {}, 0, "GameManager");
    _gm = made.get<GameManager>();
    // Only a hub made here has its canvas hidden; one that already existed is left as it is.
    if (_gm && _gm->DrawingCanvas) _gm->DrawingCanvas->set_active(false);
  }
  // Also covers a tagged node that carries no GameManager.
  if (!_gm) _gm = GameManager::gm;
  if (!_gm) {
    tv::warning("character creator: no hub; the screen cannot work");
    return;
  }
  _pm = _gm->_pm;
  tv::Node& me = node();
  tv::Node* field = FindIn(me, "NameInputField");
  NameInputField = field ? field->get<tv::InputField>() : nullptr;
  tv::Node* genders = FindIn(me, "GenderMenu");
  ManGender = genders ? ImageAt(genders->find_child("ManGender")) : nullptr;
  WomanGender = genders ? ImageAt(genders->find_child("WomanGender")) : nullptr;
  CharacterColorsParent = FindIn(me, "CharacterColors");
  ScooterColorsParent = FindIn(me, "ScooterColors");
  tv::Node* preview = me.find("Preview");
  HeadPreview = ImageAt(preview ? preview->find_child(preview_parts::HeadPreview) : nullptr);
  CharacterPreview = ImageAt(preview ? preview->find_child(preview_parts::CharacterPreview) : nullptr);
  ScooterPreview = ImageAt(preview ? preview->find_child(preview_parts::ScooterPreview) : nullptr);
  // The limbs take the body's colour, the handle and wheels the scooter's, as in a level.
  if (preview) {
    BodyPreviewParts.clear();
    ScooterPreviewParts.clear();
    // Sorts the pictures by what colours them. The head is left out because it has its own tint;
    // the torso and the scooter frame do land in the lists, so SelectColor() gives them the same
    // colour twice.
    for (const auto& part : preview->children()) {
      tv::ImageWidget* image = ImageAt(part.get());
      if (!image || image == HeadPreview) continue;
      // "BWheelSprite" contains "Wheel" and counts as scooter, "Handle" must match exactly, and
      // whatever is left, such as "pTopLeg1", belongs to the body.
      bool scooter = part->name() == preview_parts::ScooterPreview || part->name() == player_parts::Handle ||
                     part->name().find("Wheel") != std::string::npos;
      (scooter ? ScooterPreviewParts : BodyPreviewParts).push_back(image);
    }
  }

  // Stores the name when editing ends; Play() confirms once more for a name whose edit has not
  // ended yet.
  if (NameInputField) NameInputField->on_end_edit.connect([this](const std::string&) { ConfirmName(); });
  // Accepts a null node or one without a button and then connects nothing.
  auto wire = [](tv::Node* n, std::function<void()> action) {
    if (tv::Button* b = n ? ui::ButtonOf(*n) : nullptr) b->on_click.connect(std::move(action));
  };
  if (genders) {
    wire(genders->find_child("ManGender"), [this] { SelectManGender(); });
    wire(genders->find_child("WomanGender"), [this] { SelectWomanGender(); });
  }
  wire(FindIn(me, "Play"), [this] { Play(); });
  tv::Node* facebook = FindIn(me, "Facebook");
  wire(facebook, [this] { ConnectToFacebook(); });

  // The rows must be filled before SelectColor(), which puts its check mark on an existing entry.
  // Those calls also write to the profile: the accessories' colour, blue1 at the start, becomes
  // grey1 with the scooter's.
  add_entries(CharacterColorsParent, _gm->DefaultCharacterColors, 1);
  add_entries(ScooterColorsParent, _gm->DefaultScooterColors, 2);
  SelectColor("red1", 1);
  SelectColor("grey1", 2);
  show_head();
  // The sign-in button is offered on the two mobile platforms only.
  if (facebook && _gm->platform != "android" && _gm->platform != "ios") facebook->set_active(false);
}

// Brings the screen in line with the profile, since the layout began with an empty name and the
// male head marked.
void CharacterCreator::on_start() {
  if (!_pm) return;
  if (NameInputField) NameInputField->set_text(_pm->PlayerName);
  tint_genders();
  show_head();
}

void CharacterCreator::add_entries(tv::Node* row, const std::vector<std::string>& names, int type) {
  if (!row) return;
  // Centres the row on its parent: five names give -(5 - 1) * 150 / 2 = -300, so the centres are
  // -300, -150, 0, 150 and 300. A single name sits at 0.
  const float first = -(static_cast<float>(names.size()) - 1) * kSwatchStep * 0.5f;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string name = names[i];
    // The entry is named after its colour, and SelectColor() compares that name to decide which
    // check mark to show.
    tv::Node& entry = ui::Box(
        *row, name, {{0.5f, 0.5f}, {first + kSwatchStep * static_cast<float>(i), 0}, {kSwatch, kSwatch}});
    tv::Node& swatch = ui::Fill(entry, "Swatch");
    auto& face = ui::AddImage(swatch, "Circle", Colors::GetColor(name).to_color(), true);
    auto& button = swatch.add<tv::Button>();
    button.target_graphic = tv::Weak<tv::Graphic>(&face);
    // The name and type are captured by value because the handler outlives this loop.
    button.on_click.connect([this, name, type] {
      click_sound();
      SelectColor(name, type);
    });
    tv::Node& selected = ui::Box(entry, "Selected", {{0.5f, 0.5f}, {0, 0}, {56, 56}});
    ui::AddImage(selected, "IconCheck");
    selected.set_active(false);
  }
}

// The profile keeps the colour's name, not its value, so the catalogue decides the shade each time
// it is shown. The row may be missing; profile and pictures are still updated.
void CharacterCreator::SelectColor(const std::string& colorName, int type) {
  if (!_pm) return;
  const tv::Color color = Colors::GetColor(colorName).to_color();
  tv::Node* row = nullptr;
  if (type == 1) {
    _pm->PlayerColor = colorName;
    if (HeadPreview) HeadPreview->color = Colors::HeadTint(colorName);
    if (CharacterPreview) CharacterPreview->color = color;
    for (tv::ImageWidget* part : BodyPreviewParts) part->color = color;
    row = CharacterColorsParent;
  } else if (type == 2) {
    _pm->ScooterColor = colorName;
    // Accessories have no row of their own and follow the scooter's colour.
    _pm->AccessoriesColor = colorName;
    if (ScooterPreview) ScooterPreview->color = color;
    for (tv::ImageWidget* part : ScooterPreviewParts) part->color = color;
    row = ScooterColorsParent;
  } else {
    tv::warningf("character creator: no colour row of type {}", type);
    return;
  }
  if (!row) return;
  // Every entry is set, not just the new one, so the old mark goes out in the same pass. A name
  // without an entry clears the whole row.
  for (const auto& entry : row->children())
    if (tv::Node* selected = entry->find_child("Selected")) selected->set_active(entry->name() == colorName);
}

// Reads the gender from the profile, not from the buttons, so PlayerGender must be stored before
// the call.
void CharacterCreator::tint_genders() {
  if (!_pm) return;
  bool male = _pm->PlayerGender == PlayerGender::male;
  if (ManGender) ManGender->color = male ? kChosenGender : kOtherGender;
  if (WomanGender) WomanGender->color = male ? kOtherGender : kChosenGender;
  for (auto [image, chosen] : {std::pair{ManGender, male}, std::pair{WomanGender, !male}})
    if (tv::Node* selected = image ? image->node().find_child("Selected") : nullptr)
      selected->set_active(chosen);
}

// Asks the hub for the head each time; both gender handlers call it after storing the new choice.
void CharacterCreator::show_head() {
  if (HeadPreview && _gm) HeadPreview->sprite = _gm->CurrentHead();
}

void CharacterCreator::click_sound() {
  if (_gm && _gm->_som) _gm->_som->PlayUISfx();
}

void CharacterCreator::SelectManGender() {
  if (!_pm) return;
  _pm->PlayerGender = PlayerGender::male;
  tint_genders();
  click_sound();
  show_head();
}

void CharacterCreator::SelectWomanGender() {
  if (!_pm) return;
  _pm->PlayerGender = PlayerGender::female;
  tint_genders();
  click_sound();
  show_head();
}

// Trims spaces and tabs at both ends and keeps those inside: "  Ann Lee " has begin 2 and end 8,
// so 7 characters remain, "Ann Lee". The text in the input field itself is not changed.
void CharacterCreator::ConfirmName() {
  if (!_pm || !NameInputField) return;
  // Spaces alone are no name (the leaderboard would show an empty one); an empty name is "You".
  const std::string& text = NameInputField->text();
  size_t begin = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t");
  _pm->PlayerName = begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

void CharacterCreator::ConnectToFacebook() {
  if (_gm && _gm->_fbm) _gm->_fbm->Login();
  click_sound();
  start_routine(HideSignInWhenConnected());
}

// Waits until the sign-in succeeds or the hub is no longer the current one. The pointer is
// compared before it is dereferenced, so a replaced hub is not read, and the test is repeated
// afterwards because either condition may have ended the wait.
tv::Routine CharacterCreator::HideSignInWhenConnected() {
  GameManager* gm = _gm;
  if (!gm) co_return;
  co_await tv::wait_until([gm] { return GameManager::gm != gm || gm->FacebookConnected; });
  if (GameManager::gm != gm) co_return;
  if (tv::Node* button = FindIn(node(), "Facebook")) button->set_active(false);
}

void CharacterCreator::Play() {
  // Once: a second press before the level shows would post the player twice.
  if (!_pm || LoadingScreenManager::SceneChangeUnderWay(engine())) return;
  click_sound();
  // Must come before Save() and the post, or text still being typed would be missing from both.
  ConfirmName();
  _pm->Save();
  // The player record goes to the stats server; the profile's node outlives this scene.
  _pm->start_routine(_pm->PostPlayerInfo());
  LoadingScreenManager::LoadScene(engine(), 3);
  // Set without waiting for the server's answer; whether the record arrived is tracked separately
  // under keys::Registered.
  Set(engine().prefs(), keys::CharacterCreated, 1);
  // An empty setting, a missing service or a player who is not signed in means nothing is
  // reported.
  std::string achievement = engine().settings().get("achievement_character_created");
  if (auto* service = engine().module<tv::GameService>();
      service && service->signed_in() && !achievement.empty())
    service->report_achievement(achievement, 100);
}

}  // namespace tolvane
