// Sound effects on the hub: the effect table and its volume scale, the mute toggle and its icons,
// the resting variants of the impact and crack families, and the impact sounds of rider parts
// colliding under real physics. The silent backend records what was asked of the effects source.
#include "audio/sound_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/hub_template.h"
#include "audio/bump.h"
#include "audio/music_manager.h"
#include "audio/sound_bank.h"
#include "game/preference_keys.h"
#include "hub/game_manager.h"
#include "platform/audio/audio.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/ui/image_widget.h"
#include "support/headless.h"
#include "support/levels.h"

namespace {

using tolvane::Bump;
using tolvane::GameManager;
using tolvane::SoundManager;
using Kind = tv::AudioCall::Kind;
using Plays = std::vector<std::pair<std::string, float>>;

const std::vector<std::string> kGameEffects = {
    "UISFX",     "PurchaseSFX", "SelectSFX", "DeniedSFX", "WinSFX",   "TrickDoneSFX",
    "PickupSFX", "SpikesSFX",   "BumpSFX1",  "BumpSFX2",  "BumpSFX3", "ColSFX1",
    "ColSFX2",   "ColSFX3",     "CrackSFX1", "CrackSFX2", "CrackSFX3"};

// The three variant families, with what tells them apart.
struct Family {
  const char* name;
  void (*play)(SoundManager&, float);
  std::array<bool, 3> SoundManager::*blocked;
  tv::RoutineHandle (*reset)(SoundManager&, float, int);
  float rest;
};
const Family kFamilies[] = {
    {"BumpSFX", [](SoundManager& s, float v) { s.PlayBumpSfx(v); }, &SoundManager::CantBump,
     [](SoundManager& s, float t, int n) { return s.ResetBumpSFX(t, n); }, 0.2f},
    {"ColSFX", [](SoundManager& s, float v) { s.PlayColSfx(v); }, &SoundManager::CantCol,
     [](SoundManager& s, float t, int n) { return s.ResetColSFX(t, n); }, 0.2f},
    {"CrackSFX", [](SoundManager& s, float v) { s.PlayCrackSfx(v); }, &SoundManager::CantCrack,
     [](SoundManager& s, float t, int n) { return s.ResetCrackSFX(t, n); }, 0.05f},
};

tv::ClipPtr Beep(const std::string& name) {
  return tv::make_clip(name, 44100, 1, std::vector<float>(441, 0.1f));
}

tvtest::HeadlessOptions Options() {
  tvtest::HeadlessOptions o;
  o.open_display = false;
  return o;
}

// A headless engine with physics and the silent sound output, holding a hub with both managers.
class SoundHub : public ::testing::Test {
 protected:
  // One bank for the suite, or each hub would render it again. Let go before the program ends:
  // its worker threads read tables that static destruction frees.
  static void SetUpTestSuite() {
    bank_ = new std::shared_ptr<tolvane::SoundBank>(tolvane::SharedSoundBank());
  }
  static void TearDownTestSuite() {
    delete bank_;
    bank_ = nullptr;
  }
  static std::shared_ptr<tolvane::SoundBank>* bank_;

  SoundHub() {
    tvtest::reset_hub();
    physics.set_gravity({0, 0});
    h.empty_scene();
  }

  // The hub; `setup` runs on it before its components are created.
  tv::Node& MakeHub(const std::function<void(tv::Node&, GameManager&)>& setup = {}) {
    tv::Node& hub = e.instantiate(
        [&](tv::Node& n) {
          tolvane::BuildHub(n);
          if (setup) setup(n, *n.get<GameManager>());
        },
        nullptr, {}, 0, "GameManager");
    som = hub.get<SoundManager>();
    audio.clear_calls();
    return hub;
  }

  // Two sound toggle icons on the hub.
  std::vector<tv::ImageWidget*> AddSoundIcons(tv::Node& hub, GameManager& gm) {
    std::vector<tv::ImageWidget*> images;
    for (const char* name : {"SoundIconA", "SoundIconB"}) {
      tv::Node& icon = hub.add_child(name);
      images.push_back(&icon.add<tv::ImageWidget>());
      gm.SoundIcons.push_back(&icon);
    }
    return images;
  }

  Plays EffectPlays() const {
    Plays plays;
    for (const auto& c : audio.calls())
      if (c.kind == Kind::EffectPlay) plays.emplace_back(c.clip, c.value);
    return plays;
  }
  int CallCount(Kind kind) const {
    int n = 0;
    for (const auto& c : audio.calls()) n += c.kind == kind;
    return n;
  }

  tvtest::Headless h{Options()};
  tv::Engine& e = h.engine();
  tv::PhysicsWorld& physics = e.add_module<tv::PhysicsWorld>(e);
  tv::Audio& audio = e.add_module<tv::Audio>(e);
  SoundManager* som = nullptr;
};

std::shared_ptr<tolvane::SoundBank>* SoundHub::bank_ = nullptr;

// --- The effect table and the volume scale.

TEST_F(SoundHub, EveryGameEffectPlaysAndTheFamiliesTakeTheCallersVolume) {
  tv::LogCapture log;
  MakeHub();
  for (const auto& name : kGameEffects) {
    audio.clear_calls();
    som->PlaySfx(name);
    const Plays plays = EffectPlays();
    ASSERT_EQ(plays.size(), 1u) << name;
    EXPECT_EQ(plays[0].first, name);
    EXPECT_GT(plays[0].second, 0.0f) << name;
  }
  EXPECT_EQ(log.count("Sound not found"), 0);

  // The family rows keep the caller's scale: the impact's strength is what is heard.
  for (const Family& f : kFamilies) {
    audio.clear_calls();
    f.play(*som, 0.37f);
    const Plays plays = EffectPlays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_FLOAT_EQ(plays[0].second, 0.37f) << plays[0].first;
    EXPECT_FLOAT_EQ(som->VolumeScale, 1.0f);
  }
}

TEST_F(SoundHub, ARowsOwnVolumeStaysForTheRowsWithoutOneUntilAFamilyResetsIt) {
  tv::LogCapture log;
  MakeHub();
  som->AllSfx = {{Beep("Half"), 0.5f},    {Beep("Keep"), -1},      {Beep("Zero"), 0.0f},
                 {Beep("BumpSFX1"), -1},  {Beep("BumpSFX2"), -1},  {Beep("BumpSFX3"), -1},
                 {Beep("ColSFX1"), 0.9f}, {Beep("ColSFX2"), 0.9f}, {Beep("ColSFX3"), 0.9f}};
  som->PlaySfx("Keep");
  som->PlaySfx("Half");
  som->PlaySfx("Keep");
  som->PlayBumpSfx(0.2f);
  som->PlaySfx("Keep");
  som->PlayColSfx(0.2f);  // a row with its own volume ignores the caller's
  som->PlaySfx("Keep");
  som->PlaySfx("Half");
  som->PlaySfx("Zero");
  som->PlaySfx("Keep");
  const Plays plays = EffectPlays();
  ASSERT_EQ(plays.size(), 10u);
  const std::vector<float> scales = {1, 0.5f, 0.5f, 0.2f, 1, 0.9f, 1, 0.5f, 0, 0};
  for (std::size_t i = 0; i < plays.size(); ++i)
    EXPECT_FLOAT_EQ(plays[i].second, scales[i]) << i << " " << plays[i].first;
  EXPECT_EQ(plays[3].first.substr(0, 7), "BumpSFX");
  EXPECT_EQ(plays[5].first.substr(0, 6), "ColSFX");
  // A silent scale is a mistake worth one line per effect, and the effect is still asked for.
  EXPECT_EQ(log.count("Volume scale = 0"), 2);
  som->PlaySfx("Zero");
  EXPECT_EQ(log.count("Volume scale = 0"), 2);
}

TEST_F(SoundHub, AnUnknownNameWarnsOnceAndPlaysNothing) {
  tv::LogCapture log;
  MakeHub();
  som->PlaySfx("NoSuchSFX");
  som->PlaySfx("NoSuchSFX");
  som->PlaySfx("NoSuchSFX");
  EXPECT_EQ(log.count("Sound not found"), 1);
  som->PlaySfx("OtherSFX");
  EXPECT_EQ(log.count("Sound not found"), 2);
  EXPECT_TRUE(EffectPlays().empty());
}

TEST_F(SoundHub, BadTableVolumesWarnAndKeepTheCurrentScale) {
  tv::LogCapture log;
  MakeHub([](tv::Node& hub, GameManager&) { hub.get<SoundManager>()->AllSfx = {{Beep("Odd"), -0.5f}}; });
  EXPECT_EQ(log.count("Effect 'Odd' has volume -0.5"), 1);
  som->PlaySfx("Odd");
  ASSERT_EQ(EffectPlays().size(), 1u);
  EXPECT_FLOAT_EQ(EffectPlays()[0].second, 1.0f);
}

// --- Mute.

TEST_F(SoundHub, MutedNothingPlaysNotEvenThroughAFamilyAndUnmutingClicks) {
  tv::LogCapture log;
  std::vector<tv::ImageWidget*> icons;
  MakeHub([&](tv::Node& hub, GameManager& gm) {
    icons = AddSoundIcons(hub, gm);
    gm.SoundIcons.push_back(&hub.add_child("NotAnIcon"));  // a template mistake: one warning
  });
  for (auto* icon : icons) EXPECT_EQ(icon->sprite, "IconSoundOn");

  som->MuteOrUnmuteSound();
  EXPECT_EQ(Get(e.prefs(), tolvane::keys::SoundMuted), 1);
  EXPECT_EQ(CallCount(Kind::EffectPause), 1);
  for (auto* icon : icons) EXPECT_EQ(icon->sprite, "IconSoundOff");

  som->PlaySfx("WinSFX");
  som->PlayUISfx();
  som->PlayBumpSfx(1);
  som->PlayColSfx(1);
  som->PlayCrackSfx(1);
  EXPECT_TRUE(EffectPlays().empty());

  som->MuteOrUnmuteSound();
  EXPECT_EQ(Get(e.prefs(), tolvane::keys::SoundMuted), 0);
  EXPECT_EQ(CallCount(Kind::EffectResume), 1);
  EXPECT_EQ(EffectPlays(), (Plays{{"UISFX", 0.8f}}));
  for (auto* icon : icons) EXPECT_EQ(icon->sprite, "IconSoundOn");
  EXPECT_EQ(log.count("Sound icon 'NotAnIcon' has no image"), 1);
}

TEST_F(SoundHub, AHubMadeWhileMutedPausesTheSourceAndShowsTheOffIcon) {
  Set(e.prefs(), tolvane::keys::SoundMuted, 1);
  std::vector<tv::ImageWidget*> icons;
  // Made without clearing the calls, to see what creation asked.
  e.instantiate(
      [&](tv::Node& n) {
        tolvane::BuildHub(n);
        icons = AddSoundIcons(n, *n.get<GameManager>());
      },
      nullptr, {}, 0, "GameManager");
  EXPECT_EQ(CallCount(Kind::EffectPause), 1);
  EXPECT_TRUE(audio.effects().paused());
  for (auto* icon : icons) EXPECT_EQ(icon->sprite, "IconSoundOff");
}

// --- Variant families.

TEST_F(SoundHub, ADrawOfABlockedVariantPlaysNoOtherVariant) {
  MakeHub();
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    // The variant the next call will draw, from a copy of the engine's random numbers.
    tv::Random next = e.random();
    const int drawn = next.range(0, 3);
    f.reset(*som, 1.0f, drawn);
    f.play(*som, 1);
    EXPECT_TRUE(EffectPlays().empty());
  }
}

TEST_F(SoundHub, APlayedVariantRestsAndABlockedDrawDoesNothing) {
  MakeHub();
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    audio.clear_calls();
    // Many hits in one instant: each variant sounds at most once, and no blocked draw falls back
    // on another variant.
    for (int i = 0; i < 40; ++i) f.play(*som, 1);
    const Plays plays = EffectPlays();
    ASSERT_GE(plays.size(), 1u);
    ASSERT_LE(plays.size(), 3u);
    std::set<std::string> distinct;
    for (const auto& [clip, scale] : plays) {
      EXPECT_EQ(clip.substr(0, clip.size() - 1), f.name);
      distinct.insert(clip);
      const int n = clip.back() - '1';
      EXPECT_TRUE((som->*f.blocked)[static_cast<std::size_t>(n)]);
    }
    EXPECT_EQ(distinct.size(), plays.size());

    // At 60 frames a second: still resting a frame before the rest is over, free just after.
    const int rest_frames = static_cast<int>(f.rest * 60 + 0.5f);
    h.frames(rest_frames - 1);
    for (const auto& [clip, scale] : plays)
      EXPECT_TRUE((som->*f.blocked)[static_cast<std::size_t>(clip.back() - '1')]);
    h.frames(2);
    EXPECT_EQ(som->*f.blocked, (std::array<bool, 3>{}));
  }
}

TEST_F(SoundHub, TheDismountSilencesEveryBumpVariantForItsRestInGameTime) {
  tv::LogCapture log;
  MakeHub();
  for (int n = 0; n < 3; ++n) EXPECT_TRUE(som->ResetBumpSFX(0.2f, n).running());
  for (int i = 0; i < 20; ++i) som->PlayBumpSfx(1);
  EXPECT_TRUE(EffectPlays().empty());

  // The rest is game time: a paused game keeps the variants resting.
  e.clock().set_time_scale(0);
  h.frames(30);
  som->PlayBumpSfx(1);
  EXPECT_TRUE(EffectPlays().empty());
  e.clock().set_time_scale(1);
  h.frames(13);
  som->PlayBumpSfx(1);
  EXPECT_EQ(EffectPlays().size(), 1u);

  EXPECT_FALSE(som->ResetCrackSFX(0.05f, 3).valid());
  EXPECT_EQ(log.count("There is no crack sound variant 3"), 1);
}

// --- Impact sounds under real physics.

struct Impact {
  const char* tag;
  bool loose;
  const char* other_tag;
  float speed;
  const char* family;  // nullptr: silent
  float scale;
};

class BumpTest : public SoundHub {
 protected:
  BumpTest() { MakeHub(); }

  tv::Node& Part(const char* tag, bool loose, tv::Vec2 at = {0, 2}) {
    tv::Node& n = e.create_node(std::string(tag) + "Part");
    n.set_tag(tag);
    n.set_position(at);
    n.add<tv::RigidBody>();
    n.add<tv::CircleCollider>().set_radius(0.5f);
    n.add<Bump>().Loose = [loose] { return loose; };
    return n;
  }
  tv::Node& Still(const char* tag) {
    tv::Node& n = e.create_node(std::string(tag) + "Thing");
    n.set_tag(tag);
    n.set_position({0, -0.5f});
    n.add<tv::BoxCollider>().set_size({20, 1});
    return n;
  }
  void Launch(tv::Node& part, float speed) { part.get<tv::RigidBody>()->set_velocity({0, -speed}); }
};

TEST_F(BumpTest, HardImpactsSoundByTypeAndAttachedPartsStayQuietAmongThemselves) {
  const Impact cases[] = {
      {"Player", false, "Untagged", 10, nullptr, 0},  // exactly the threshold: quiet
      {"Player", false, "Untagged", 25, "BumpSFX", 0.5f},
      {"Player", false, "Untagged", 40, "BumpSFX", 1.0f},
      {"Player", false, "Start", 25, "BumpSFX", 0.5f},  // only wheels are quiet on the start
      {"Player", false, "Scooter", 25, nullptr, 0},     // attached limb on its own scooter
      {"Player", false, "Player", 25, nullptr, 0},
      {"Player", true, "Scooter", 25, "BumpSFX", 0.5f},  // torn off: it sounds whatever it hits
      {"Scooter", false, "Untagged", 25, "ColSFX", 0.16665f},
      {"Scooter", false, "Wheel", 40, nullptr, 0},
      {"Scooter", true, "Player", 100, "ColSFX", 0.9999f},  // after the dismount
      {"Wheel", false, "Untagged", 25, "ColSFX", 0.16665f},
      {"Wheel", false, "Start", 25, nullptr, 0},
      {"Wheel", true, "Start", 25, nullptr, 0},
      {"Wheel", true, "Scooter", 25, "ColSFX", 0.16665f},
      {"Untagged", false, "Untagged", 25, "ColSFX", 0.16665f},
      {"Untagged", false, "Player", 25, nullptr, 0},
  };
  float x = 0;
  for (const Impact& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + (c.loose ? " loose" : "") + " on " + c.other_tag + " at " +
                 std::to_string(c.speed));
    // Each case far from the others, and its variants rested.
    x += 50;
    tv::Node& ground = Still(c.other_tag);
    ground.set_position({x, -0.5f});
    tv::Node& part = Part(c.tag, c.loose, {x, 0.6f});
    Launch(part, c.speed);
    h.frames(30);
    const Plays plays = EffectPlays();
    if (!c.family) {
      EXPECT_TRUE(plays.empty());
    } else {
      ASSERT_EQ(plays.size(), 1u);
      EXPECT_EQ(plays[0].first.substr(0, plays[0].first.size() - 1), c.family);
      EXPECT_NEAR(plays[0].second, c.scale, 1e-3f);
    }
    e.destroy(part);
    e.destroy(ground);
    h.frames(1);
    audio.clear_calls();
  }
}

TEST_F(BumpTest, LimbsSoundAgainOnANewContactTheScooterOnlyOnce) {
  for (auto [tag, sounds] : {std::pair{"Player", 2u}, std::pair{"Scooter", 1u}}) {
    SCOPED_TRACE(tag);
    tv::Node& ground = Still("Untagged");
    tv::Node& part = Part(tag, false);
    for (int hit = 0; hit < 2; ++hit) {
      part.set_position({0, 0.6f});
      Launch(part, 30);
      h.frames(20);
      // Lifted clear: the contact ends.
      part.set_position({0, 5});
      part.get<tv::RigidBody>()->set_velocity({0, 0});
      h.frames(20);
    }
    EXPECT_EQ(EffectPlays().size(), sounds);
    e.destroy(part);
    e.destroy(ground);
    h.frames(1);
    audio.clear_calls();
  }
}

}  // namespace
