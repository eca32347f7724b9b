/*
 * Turns a level file's event entry into a trigger zone that, on contact with the rider's head,
 * frees a ragdoll and throws it or starts a ball shooter. Parsing fills the settings, building
 * makes the zone and sets a flag from the event word, and linking stores weak handles to the named
 * nodes. Linking has to follow the building of all objects, because the names may belong to ones
 * listed later.
 */
#include "levels/the_final_level.h"

#include <fmt/format.h>

#include <optional>

#include "contents/ball_shooter.h"
#include "levels/level_object_kinds.h"
#include "platform/log.h"
#include "platform/node.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "rider/player_template.h"

namespace tolvane {

void TheFinalLevel::on_trigger_begin(tv::Collider& other) {
  if (other.node().name() != player_parts::pHead) return;
  tv::Node* ragdoll = Ragdoll.get();
  // The head is unfrozen before the throw, since an impulse cannot move a body whose constraints
  // freeze it entirely.
  if (ragdoll)
    if (tv::Node* head = ragdoll->find_child("rHead"))
      if (auto* body = head->get<tv::RigidBody>()) body->set_constraints(tv::kFreezeNone);
  if (Part2) {
    // Cleared before the ragdoll is checked, so the event is used up even when there is nothing to
    // throw.
    Part2 = false;
    if (!ragdoll) return;
    // Each part gets the same impulse, so light limbs gain more speed: an impulse of 6 adds 20 to
    // a mass of 0.3 but 5 to a mass of 1.2.
    for (const auto& child : ragdoll->children())
      if (auto* body = child->get<tv::RigidBody>()) body->add_impulse(AddForce);
  } else if (Part3) {
    Part3 = false;
    tv::Node* shooter = BallShooter.get();
    if (!shooter) {
      tv::warning("The final level's ball shooter is missing");
    } else if (!StartShooting(*shooter)) {
      tv::warningf("The final level's {} is no ball shooter", shooter->name());
    }
  }
}

namespace {

struct FinalLevelEventSettings {
  tv::Vec2 size{2, 6};
  std::string event;  // "throw" or "shoot"
  std::optional<tv::Vec2> force;
  std::string ragdoll = "Ragdoll";
  std::string ball_shooter = "BallShooter";
};

void ParseFinalLevelEvent(LevelFieldReader& r, const nlohmann::json& e, const std::string& field,
                          FinalLevelEventSettings& s) {
  ReadZoneSize(r, e, field, s.size);
  if (const nlohmann::json* j = r.need(e, "event", field + ".event")) {
    if (!j->is_string() || (*j != "throw" && *j != "shoot"))
      r.fail(field + ".event", "must be \"throw\" or \"shoot\"");
    else
      s.event = j->get<std::string>();
  }
  tv::Vec2 force;
  if (LevelFieldReader::maybe(e, "force") && r.read(e, "force", field, force)) s.force = force;
  for (auto [key, out] : {std::pair{"ragdoll", &s.ragdoll}, std::pair{"ball_shooter", &s.ball_shooter}})
    if (const nlohmann::json* j = LevelFieldReader::maybe(e, key)) {
      if (!j->is_string())
        r.fail(field + "." + key, "must be a node name");
      else
        *out = j->get<std::string>();
    }
}

tv::Node& BuildFinalLevelEvent(const LevelObjectBuild& b, const FinalLevelEventSettings& s) {
  tv::Node& n = AddTriggerZone(b, fmt::format("FinalLevelEvent{}", b.index), s.size);
  auto& event = n.add<TheFinalLevel>();
  // An empty event leaves both flags false, and entering the zone then only frees the head.
  event.Part2 = s.event == "throw";
  event.Part3 = s.event == "shoot";
  if (s.force) event.AddForce = *s.force;
  return n;
}

// The ragdoll and the shooter are other objects of the scene, found by name once all exist.
void LinkFinalLevelEvent(const LevelObjectBuild& b, const FinalLevelEventSettings& s, tv::Node& built) {
  auto* event = built.get<TheFinalLevel>();
  // A name that is not found leaves the handle empty, which the trigger checks for.
  if (tv::Node* n = b.root.find_child(s.ragdoll)) event->Ragdoll = tv::Weak<tv::Node>(*n);
  if (tv::Node* n = b.root.find_child(s.ball_shooter)) event->BallShooter = tv::Weak<tv::Node>(*n);
}

}  // namespace

LevelObjectKind FinalLevelEventKind() {
  return MakeLevelObjectKind<FinalLevelEventSettings>("final_level", ParseFinalLevelEvent,
                                                      BuildFinalLevelEvent, LinkFinalLevelEvent);
}

}  // namespace tolvane
