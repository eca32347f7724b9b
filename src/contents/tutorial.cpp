#include "contents/tutorial.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "contents/material_pickup.h"
#include "contents/pickup_look.h"
#include "drawing/drawing.h"
#include "game/layers.h"
#include "game/level_canvas_names.h"
#include "game/level_state.h"
#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "levels/level_fields.h"
#include "levels/level_manager.h"
#include "levels/level_object_kinds.h"
#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/node.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/collider.h"
#include "platform/render/line_renderer.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/screen_group.h"
#include "rider/movement.h"
#include "screens/clear_of_pickups.h"

namespace tolvane {

namespace {

// The overlay's hint banners, one per moment of the lessons.
constexpr const char* kHint1 = "Hint1";          // part 1, nothing drawn yet
constexpr const char* kHint1Play = "Hint1Play";  // part 1, a line is drawn
constexpr const char* kHint21 = "Hint21";        // part 2, the drop is still there
constexpr const char* kHint22 = "Hint22";        // part 2, just collected
constexpr const char* kHint23 = "Hint23";        // part 2, collected on an earlier visit
constexpr const char* kHint3 = "Hint3";
constexpr const char* kHint4 = "Hint4";
constexpr const char* kHintDraw = "HintDraw";  // the level's own word while the player draws
constexpr const char* kHintPlay = "HintPlay";  // after it, once a line is drawn

inline constexpr NodeName kOverlay{"Overlay"};
// The lowest point of the part-2 arrow above its drop (its lowest bob, less half its size).
constexpr float kPointerTip = 0.7f;

void Show(tv::Node* root, std::string_view path, bool on) {
  if (!root) return;
  if (tv::Node* n = root->find(path)) n->set_active(on);
}

Movement* Rider(GameManager* gm) {
  return gm ? gm->_m.get() : nullptr;
}

// The pause screen owns the time scale while it is up.
void SetTimeScale(tv::Engine& e, GameManager* gm, float scale) {
  if (gm && gm->Paused) return;
  e.clock().set_time_scale(scale);
}

}  // namespace

void Tutorial::on_start() {
  _gm = GameManager::gm;
  if (!_anim) _anim = node().get<tv::Animator>();
  if (!_animOverlay)
    if (tv::Node* overlay = engine().find_by_name("CanvasOverlay"))
      _animOverlay = overlay->get<tv::Animator>();
  if (!TargetObject) TargetObject = node().find_child("LineFollow");
  if (!Line)
    if (tv::Node* line = node().find_child("Line")) Line = line->get<tv::LineRenderer>();
  pointsList.clear();
  tv::Node* gameplay = _gm ? _gm->GameplayCanvas : nullptr;
  switch (TutorialPart) {
    case 1:
      TutorialPart1();
      break;
    case 2:
      start_routine(TutorialPart2());
      break;
    case 3:
      BlockButtons(true);
      break;
    case 4:
      Show(gameplay, level_canvas::RotateRight.text, false);
      Show(gameplay, level_canvas::RotateLeft.text, false);
      Show(gameplay, level_canvas::Score.text, false);
      break;
    default:
      break;
  }
}

void Tutorial::TutorialPart1() {
  if (_anim) _anim->set_bool("Tutorial1", true);
}

tv::Routine Tutorial::TutorialPart2() {
  co_await tv::end_of_frame();
  tv::Node* pickup_node = engine().find_by_name("MaterialPickup0");
  MaterialPickup* pickup = pickup_node ? pickup_node->get<MaterialPickup>() : nullptr;
  if (!pickup) {
    // Collected on an earlier visit and removed at set-up: only the closing hint is left.
    if (_anim) {
      _anim->set_bool("Tutorial21", true);
      _anim->set_bool("Tutorial23", true);
    }
    co_return;
  }
  if (tv::Node* pointer = node().find_child("Pointer")) {
    // Over a drop that shows its award, the arrow points from above the number.
    float lift = 0;
    if (tv::Node* award = pickup_node->find("Bob/Award"))
      if (auto* look = award->get<tv::SpriteRenderer>())
        lift = std::max(0.0f, award->local_position().y + look->size.y * 0.5f + 0.05f - kPointerTip);
    pointer->set_position(pickup_node->position() + tv::Vec2{0, lift});
  }
  if (_anim) _anim->set_bool("Tutorial21", true);
  tv::Weak<MaterialPickup> watched(pickup);
  // Gone counts as collected: a pickup only goes once its collect animation has played.
  auto collected = [watched] { return !watched.get() || watched.get()->PickedUp; };
  co_await tv::wait_until(collected);
  if (_anim) _anim->set_bool("Tutorial21", false);
  guide_put_away_ = true;
  if (TargetObject) TargetObject->set_active(false);
  if (Line) Line->node().set_active(false);
  if (_animOverlay) _animOverlay->set_bool("Tutorial22", true);
}

void Tutorial::on_trigger_begin(tv::Collider& other) {
  if (other.node().layer() != kLayerPlayer) return;
  Begin();
}

void Tutorial::Begin() {
  // A run being watched again teaches nothing: it was recorded without its stopped frames.
  if (Triggered || !_gm || _gm->LevelState != level_state::Playing || WatchingAReplay(_gm)) return;
  Triggered = true;
  if (TutorialPart == 3) start_routine(TutorialPart3());
  Movement* m = Rider(_gm);
  if (TutorialPart == 4 && !(m && m->Dismounted)) start_routine(TutorialPart4());
}

// The flip lesson is for the jump, wherever the player's line takes off: the area lies before the
// level's own jump (holding the tilt into the kicker is what brings the rider round), and a rider
// who leaves the ground without having met it, over it or before it, gets the lesson there and
// then. A short hop over a seam of the line is not a jump.
void Tutorial::WatchTakeOff() {
  if (Triggered || TutorialPart != 3) return;
  Movement* m = Rider(_gm);
  if (m && m->Boosted && !m->Dismounted && m->AirTime >= TakeOffSeconds) Begin();
}

tv::Routine Tutorial::TutorialPart3() {
  for (;;) {
    Movement* m = Rider(_gm);
    if (!m || !_gm || m->FrontFlipCount > 0 || m->BackFlipCount > 0 ||
        _gm->LevelState != level_state::Playing)
      break;
    bool going = m->TiltingLeft || m->TiltingRight || m->Dismounted;
    SetTimeScale(engine(), _gm, going ? 1.0f : 0.0f);
    if (_animOverlay) _animOverlay->set_bool("Tutorial3", !going);
    co_await tv::next_frame();
  }
  if (Movement* m = Rider(_gm)) m->Tutorial3Block = false;
  BlockButtons(false);
}

tv::Routine Tutorial::TutorialPart4() {
  SetTimeScale(engine(), _gm, 0);
  if (_animOverlay) _animOverlay->set_bool("Tutorial4", true);
  GameManager* gm = _gm;
  auto dismounted = [gm] {
    Movement* m = Rider(gm);
    return !m || m->Dismounted;
  };
  co_await tv::wait_until(dismounted);
  SetTimeScale(engine(), _gm, 1);
  if (_animOverlay) _animOverlay->set_bool("Tutorial4", false);
}

void Tutorial::BlockButtons(bool block) {
  tv::Node* gameplay = _gm ? _gm->GameplayCanvas : nullptr;
  if (!gameplay) return;
  Show(gameplay, NodePath<level_canvas::RotateRight, kOverlay>, block);
  Show(gameplay, NodePath<level_canvas::Dismount, kOverlay>, block);
  if (tv::Node* n = gameplay->find(level_canvas::RotateRightTouchDetect))
    if (auto* d = n->get<tv::PressDetector>()) d->set_enabled(!block);
  if (tv::Node* n = gameplay->find(level_canvas::DismountTouchDetect))
    if (auto* b = n->get<tv::Button>()) b->interactable = !block;
}

void Tutorial::StopDraw() {
  pointsList.clear();
  if (Line) Line->set_position_count(0);
}

void Tutorial::on_update() {
  WatchTakeOff();
  bool guiding = _anim && _anim->is_in_state("Drawing");
  if (guiding) {
    // The hand starts over: so does its line.
    int loops = static_cast<int>(std::floor(_anim->normalized_time()));
    if (loops != guide_loops_) StopDraw();
    guide_loops_ = loops;
  } else if (was_guiding_) {
    guide_loops_ = 0;
    StopDraw();
  }
  was_guiding_ = guiding;
  ShowHints();
  // A hidden hand draws nothing.
  if (Line && TargetObject && TargetObject->active_in_hierarchy()) FollowTarget();
}

void Tutorial::FollowTarget() {
  tv::Vec2 p = TargetObject->position();
  float d = pointsList.empty() ? 0.0f : (p - pointsList.back()).length();
  for (tv::Vec2 q : pointsList)
    if (q.x == p.x && q.y == p.y) return;
  if (!pointsList.empty() && d <= Gap) return;
  pointsList.push_back(p);
  Line->set_position_count(static_cast<int>(pointsList.size()));
  Line->set_position(static_cast<int>(pointsList.size()) - 1, p);
}

// What the lessons show while the player draws. The hand only draws until the player has drawn
// something of their own; then the banner says what to do next.
void Tutorial::ShowHints() {
  bool drawing_now = _gm && _gm->LevelState == level_state::Drawing;
  LevelManager* lm = _gm ? _gm->_lm.get() : nullptr;
  bool has_lines = lm && lm->Drawing && !lm->Drawing->activeList.empty();
  tv::Node* overlay = _animOverlay ? &_animOverlay->node() : nullptr;
  bool guiding = _anim && _anim->is_in_state("Drawing");
  bool show_guide = drawing_now && guiding && !has_lines && !guide_put_away_;
  if (TargetObject) TargetObject->set_active(show_guide);
  if (Line) Line->node().set_active(show_guide);
  if (tv::Node* pointer = node().find_child("Pointer"))
    pointer->set_active(_anim && _anim->get_bool("Tutorial21") && !_anim->get_bool("Tutorial23") &&
                        !guide_put_away_ &&
                        (drawing_now || (_gm && _gm->LevelState == level_state::Playing)));
  if (!overlay) return;
  bool part1 = TutorialPart == 1 && _anim && _anim->get_bool("Tutorial1");
  Show(overlay, kHint1, drawing_now && part1 && !has_lines);
  Show(overlay, kHint1Play, drawing_now && part1 && has_lines);
  bool part2 = TutorialPart == 2 && _anim;
  bool final_hint = part2 && _anim->get_bool("Tutorial23");
  Show(overlay, kHint21, drawing_now && part2 && _anim->get_bool("Tutorial21") && !final_hint);
  Show(overlay, kHint23, drawing_now && final_hint);
  // The level's word says what to draw; once something is drawn, the next step is the ride, where
  // the lesson itself comes.
  Show(overlay, kHintDraw, drawing_now && !has_lines);
  Show(overlay, kHintPlay, drawing_now && has_lines && TutorialPart != 1);
}

namespace {

struct TutorialSettings {
  int part = 0;
  std::vector<tv::Vec2> guide;
  float guide_speed = 3.5f;
  float gap = 0.2f;
  tv::Vec2 size{2, 8};
  std::string hint;
};

void ParseTutorial(LevelFieldReader& r, const nlohmann::json& e, const std::string& field,
                   TutorialSettings& s) {
  int part = 0;
  if (r.require(e, "part", field, part) &&
      r.check(part < 1 || part > 4, field + ".part", "must be 1, 2, 3 or 4"))
    s.part = part;
  if (const nlohmann::json* g = LevelFieldReader::maybe(e, "guide")) {
    std::vector<tv::Vec2> guide;
    if (r.points(*g, field + ".guide", guide, 2)) s.guide = std::move(guide);
  }
  float speed = s.guide_speed;
  if (r.read(e, "guide_speed", field, speed) &&
      r.check(speed <= 0, field + ".guide_speed", "must be above 0"))
    s.guide_speed = speed;
  float gap = s.gap;
  if (r.read(e, "gap", field, gap) && r.check(gap <= 0, field + ".gap", "must be above 0")) s.gap = gap;
  ReadZoneSize(r, e, field, s.size);
  std::string hint;
  if (r.read(e, "hint", field, hint) &&
      r.check(hint.size() > 60, field + ".hint", "must be at most 60 characters"))
    s.hint = hint;
}

// The hand's pass along the guide, then a rest at its end; looping.
std::shared_ptr<tv::AnimatorController> GuideController(const std::vector<tv::Vec2>& guide, float speed) {
  auto c = std::make_shared<tv::AnimatorController>();
  c->add_bool("Tutorial1").add_bool("Tutorial21").add_bool("Tutorial23");
  auto& base = c->add_layer("Guide");
  base.add_state("Idle", tv::AnimationClip{0.01f});
  constexpr float kStart = 0.5f, kRest = 1.0f;
  float t = kStart;
  tv::AnimationClip pass;
  if (!guide.empty())
    pass.position("LineFollow", 0, guide.front()).position("LineFollow", kStart, guide.front());
  for (size_t i = 1; i < guide.size(); ++i) {
    t += (guide[i] - guide[i - 1]).length() / speed;
    pass.position("LineFollow", t, guide[i]);
  }
  // The hand presses down at the start and lifts at the end, as a finger would.
  pass.scale("LineFollow", 0, 1.25f).scale("LineFollow", kStart, 1.0f, tv::Ease::Out);
  pass.scale("LineFollow", t, 1.0f).scale("LineFollow", t + 0.3f, 1.25f, tv::Ease::Out);
  pass.duration = t + kRest;
  pass.looping = true;
  base.add_state("Drawing", pass);
  base.add_state("Done", tv::AnimationClip{0.01f});
  base.add_transition("Idle", "Done").when("Tutorial23");
  base.add_transition("Drawing", "Done").when("Tutorial23");
  base.add_transition("Idle", "Drawing").when("Tutorial1");
  base.add_transition("Idle", "Drawing").when("Tutorial21");
  base.add_transition("Drawing", "Idle").when_not("Tutorial1").when_not("Tutorial21");
  // The arrow over the drop of part 2 bobs while it points.
  auto& pointer = c->add_layer("Pointer");
  pointer.add_state("Idle", tv::AnimationClip{0.01f});
  pointer.add_state("Point", tv::AnimationClip{0.8f, true}
                                 .position("Pointer/Arrow", 0, {0, 1.1f}, tv::Ease::InOut)
                                 .position("Pointer/Arrow", 0.4f, {0, 1.45f}, tv::Ease::InOut)
                                 .position("Pointer/Arrow", 0.8f, {0, 1.1f}));
  pointer.add_transition("Idle", "Point").when("Tutorial21").when_not("Tutorial23");
  pointer.add_transition("Point", "Idle").when_not("Tutorial21");
  return c;
}

void AddBanner(tv::Node& overlay, const char* name, const char* text, tv::Color color) {
  using namespace ui;
  // Under the drawing screen's own hints, about as wide as its one line of text.
  float width = static_cast<float>(std::string_view(text).size()) * 23.0f + 110.0f;
  tv::Node& banner = Panel(overlay, name, {{0.5f, 1}, {0, -290}, {width, 84}}, color);
  Label(banner, "Text", {{0.5f, 0.5f}, {0, 3}, {width - 40, 70}}, text, 40, palette::kWhite);
  // It only tells: a stroke may begin under it (it often names the very place to draw).
  banner.add<tv::CanvasGroup>().blocks_raycasts = false;
  // Never over a pickup (it often points at one): lower down, or at the bottom, instead.
  banner.add<ClearOfPickups>().Elsewhere = {{{0.5f, 0}, {0, 410}}, {{0.5f, 1}, {0, -480}}};
  banner.set_active(false);
}

// A ring pulsing round a button of the gameplay screen, with a hand pressing it.
void AddButtonPulse(tv::Node& overlay, const char* name, ui::Place place) {
  tv::Node& pulse = ui::Box(overlay, name, place);
  tv::Node& ring = ui::Fill(pulse, "Ring", {-40, -40}, {40, 40});
  ui::AddImage(ring, "HintRing", ui::palette::kGold);
  // The fingertip on the button's lower edge, the hand tilted in from the screen's middle.
  tv::Node& hand = ui::Box(pulse, "Hand", {{0.5f, 0.5f}, {30, -25}, {120, 120}, {0.2f, 0.92f}});
  hand.set_local_rotation(place.anchor.x > 0.5f ? -25.0f : 25.0f);
  ui::AddImage(hand, "HintHand");
  pulse.set_active(false);
}

tv::AnimationClip PulseClip(const char* pulse, const char* banner) {
  std::string ring = std::string(pulse) + "/Ring", hand = std::string(pulse) + "/Hand";
  return tv::AnimationClip{0.9f, true}
      .active(pulse, 0, true)
      .active(banner, 0, true)
      .scale(ring, 0, 1.0f, tv::Ease::Out)
      .scale(ring, 0.45f, 1.22f, tv::Ease::InOut)
      .scale(ring, 0.9f, 1.0f)
      .scale(hand, 0, 1.0f, tv::Ease::InOut)
      .scale(hand, 0.45f, 0.88f, tv::Ease::InOut)
      .scale(hand, 0.9f, 1.0f);
}

tv::Node& BuildOverlay(tv::Node& root, int part, const std::string& hint) {
  using namespace ui;
  tv::Node& overlay = Screen(root, "CanvasOverlay", 12);
  if (!hint.empty()) {
    AddBanner(overlay, kHintDraw, hint.c_str(), palette::kBlue);
    AddBanner(overlay, kHintPlay, "Now press Play to ride it!", palette::kGreen);
  }
  switch (part) {
    case 1:
      AddBanner(overlay, kHint1, "Draw a road from the rider to the chest", palette::kBlue);
      AddBanner(overlay, kHint1Play, "Now press Play to ride it!", palette::kGreen);
      break;
    case 2:
      AddBanner(overlay, kHint21, "Ride through the blue drop", palette::kBlue);
      AddBanner(overlay, kHint22, "Drops give you more material!", palette::kGreen);
      AddBanner(overlay, kHint23, "Drops give you more material to draw", palette::kBlue);
      break;
    case 3:
      AddBanner(overlay, kHint3, "Hold the tilt button to flip over!", palette::kPurple);
      // Over the left tilt button, the one part 3 leaves free.
      AddButtonPulse(overlay, "TiltPulse", {{0, 0}, {150, 150}, {190, 190}});
      break;
    case 4:
      AddBanner(overlay, kHint4, "Tap the red button to jump off!", palette::kRed);
      AddButtonPulse(overlay, "DismountPulse", {{1, 0}, {-150, 150}, {190, 190}});
      break;
    default:
      break;
  }
  auto c = std::make_shared<tv::AnimatorController>();
  c->add_bool("Tutorial22").add_bool("Tutorial3").add_bool("Tutorial4");
  auto& collected = c->add_layer("Tutorial22");
  collected.add_state("Hidden", tv::AnimationClip{0.01f});
  collected.add_state("Shown", tv::AnimationClip{3.5f}
                                   .active(kHint22, 0, true)
                                   .scale(kHint22, 0, 0.6f)
                                   .scale(kHint22, 0.2f, 1.0f, tv::Ease::Out)
                                   .alpha(kHint22, 3.0f, 1.0f)
                                   .alpha(kHint22, 3.5f, 0.0f));
  collected.add_state("Done", tv::AnimationClip{0.01f}.active(kHint22, 0, false));
  collected.add_transition("Hidden", "Shown").when("Tutorial22");
  collected.add_transition("Shown", "Done").after(1);
  for (auto [flag, pulse, banner] :
       {std::tuple{"Tutorial3", "TiltPulse", kHint3}, std::tuple{"Tutorial4", "DismountPulse", kHint4}}) {
    auto& layer = c->add_layer(flag);
    layer.add_state("Hidden", tv::AnimationClip{0.01f});
    layer.add_state(flag, PulseClip(pulse, banner));
    layer.add_state("Off", tv::AnimationClip{0.01f}.active(pulse, 0, false).active(banner, 0, false));
    layer.add_transition("Hidden", flag).when(flag);
    layer.add_transition(flag, "Off").when_not(flag);
    layer.add_transition("Off", flag).when(flag);
  }
  // The game stands still while these hints show: they play in real time.
  overlay.add<tv::Animator>(c).update_mode = tv::Animator::UpdateMode::RealTime;
  return overlay;
}

tv::Node& BuildTutorial(const LevelObjectBuild& b, const TutorialSettings& s) {
  tv::Node& n = b.root.add_child("Tutorial");
  n.set_position(b.object.position);
  if (s.part == 3 || s.part == 4) {
    n.set_layer(tv::kLayerIgnoreRaycast);
    n.add<tv::BoxCollider>(s.size).set_trigger(true);
  }
  // The hand's fingertip is the marker's place; the guide line is drawn behind it. Without a guide
  // there is neither.
  if (!s.guide.empty()) {
    tv::Node& follow = n.add_child("LineFollow");
    follow.set_local_position(s.guide.front());
    tv::Node& hand = follow.add_child("Hand");
    hand.set_local_position({0.42f, -0.55f});
    auto& hand_look = hand.add<tv::SpriteRenderer>();
    hand_look.sprite = "HintHand";
    hand_look.size = {1.3f, 1.3f};
    hand_look.sorting_layer = sorting::Effects;
    hand_look.order_in_layer = 20;
    tv::Node& line = n.add_child("Line");
    auto& guide = line.add<tv::LineRenderer>();
    guide.start_width = guide.end_width = 0.14f;
    guide.start_color = guide.end_color = {1, 1, 1, 0.85f};
    guide.corner_vertices = 4;
    guide.cap_vertices = 4;
    guide.sorting_layer = sorting::Effects;
    guide.order_in_layer = 10;
  }
  if (s.part == 2) {
    tv::Node& pointer = n.add_child("Pointer");
    tv::Node& arrow = pointer.add_child("Arrow");
    arrow.set_local_rotation(90);  // the arrow picture points left: now down, at the drop
    auto& look = arrow.add<tv::SpriteRenderer>();
    look.sprite = "Arrow";
    look.size = {0.8f, 0.8f};
    look.color = ui::palette::kGold;
    look.sorting_layer = sorting::Effects;
    pointer.set_active(false);
  }
  n.add<tv::Animator>(GuideController(s.guide, s.guide_speed));
  auto& tutorial = n.add<Tutorial>();
  tutorial.TutorialPart = s.part;
  tutorial.Gap = s.gap;
  BuildOverlay(b.root, s.part, s.hint);
  return n;
}

}  // namespace

LevelObjectKind TutorialKind() {
  return MakeLevelObjectKind<TutorialSettings>("tutorial", ParseTutorial, BuildTutorial);
}

}  // namespace tolvane
