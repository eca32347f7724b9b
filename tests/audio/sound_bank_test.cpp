// The synthesised sounds: every effect the game plays by name, the songs of the playlists, and the
// qualities that make them usable (in range, centred, clean edges, seamless loops, distinct variants).
#include "audio/sound_bank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

namespace {

using tolvane::SoundBank;

// The effect names the game's code plays.
const std::vector<std::string> kGameEffects = {
    "UISFX",     "PurchaseSFX", "SelectSFX", "DeniedSFX", "WinSFX",   "TrickDoneSFX",
    "PickupSFX", "SpikesSFX",   "BumpSFX1",  "BumpSFX2",  "BumpSFX3", "ColSFX1",
    "ColSFX2",   "ColSFX3",     "CrackSFX1", "CrackSFX2", "CrackSFX3"};

struct Measures {
  bool finite = true;
  float peak = 0;
  double mean = 0;
};

Measures measure(const tv::Clip& clip) {
  Measures m;
  double sum = 0;
  const std::size_t n = clip.sample_count();
  for (std::size_t i = 0; i < n; ++i) {
    const float s = clip.sample(i);
    m.finite = m.finite && std::isfinite(s);
    m.peak = std::max(m.peak, std::fabs(s));
    sum += s;
  }
  m.mean = n == 0 ? 0 : sum / static_cast<double>(n);
  return m;
}

// Energy in 24 bands spaced by thirds of an octave from 100 Hz, over the first 50 ms, as shares
// of the total: a rough picture of what a sound sounds like.
std::vector<double> band_profile(const tv::Clip& clip) {
  const std::size_t n =
      std::min<std::size_t>(clip.frames(), static_cast<std::size_t>(clip.sample_rate * 0.05));
  std::vector<double> bands;
  double total = 0;
  for (int b = 0; b < 24; ++b) {
    const double hz = 100 * std::pow(2.0, b / 3.0);
    const double w = 2 * 3.141592653589793 * hz / clip.sample_rate;
    // Goertzel: the energy at one frequency.
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double s = clip.sample(i) + 2 * std::cos(w) * s1 - s2;
      s2 = s1;
      s1 = s;
    }
    const double energy = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    bands.push_back(energy);
    total += energy;
  }
  for (double& e : bands) e /= total;
  return bands;
}

double profile_distance(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0;
  for (std::size_t i = 0; i < a.size(); ++i) d += std::fabs(a[i] - b[i]);
  return d;
}

class SoundBankTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bank_ = new SoundBank(); }
  static void TearDownTestSuite() {
    delete bank_;
    bank_ = nullptr;
  }
  static SoundBank* bank_;
};
SoundBank* SoundBankTest::bank_ = nullptr;

TEST_F(SoundBankTest, EveryGameEffectIsThereAndClean) {
  for (const auto& name : kGameEffects) {
    SCOPED_TRACE(name);
    tv::ClipPtr clip = bank_->effect(name);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name, name);
    EXPECT_EQ(clip->sample_rate, SoundBank::kEffectRate);
    EXPECT_GT(clip->length(), 0.02);
    EXPECT_LT(clip->length(), 3.0);
    const Measures m = measure(*clip);
    EXPECT_TRUE(m.finite);
    EXPECT_GT(m.peak, 0.3f);  // audible
    EXPECT_LT(m.peak, 1.0f);
    EXPECT_LT(std::fabs(m.mean), 1e-4);
    // A one-shot starts and ends at rest: no click when it starts or is cut off at its end.
    EXPECT_LT(std::fabs(clip->sample(0)), 0.01f);
    EXPECT_LT(std::fabs(clip->sample(clip->sample_count() - 1)), 0.01f);
  }
  EXPECT_EQ(SoundBank::effect_names().size(), kGameEffects.size());
}

TEST_F(SoundBankTest, VariantsOfAFamilySoundDifferent) {
  for (const std::string family : {"BumpSFX", "ColSFX", "CrackSFX"}) {
    std::vector<std::vector<double>> profiles;
    for (int v = 1; v <= 3; ++v) profiles.push_back(band_profile(*bank_->effect(family + std::to_string(v))));
    for (int i = 0; i < 3; ++i)
      for (int j = i + 1; j < 3; ++j)
        EXPECT_GT(profile_distance(profiles[i], profiles[j]), 0.15)
            << family << " " << i + 1 << " vs " << j + 1;
  }
}

TEST_F(SoundBankTest, UnknownNamesGiveNothing) {
  EXPECT_EQ(bank_->effect("NoSuchSFX"), nullptr);
  EXPECT_EQ(bank_->effect(""), nullptr);
  EXPECT_EQ(bank_->song("NoSuchSong"), nullptr);
  EXPECT_EQ(bank_->clip("bumpsfx1"), nullptr);  // names are exact
  EXPECT_FALSE(bank_->song_ready("NoSuchSong"));
  EXPECT_TRUE(SoundBank::playlist("credits").empty());
  EXPECT_EQ(tolvane::render_effect("Nope"), nullptr);
}

TEST_F(SoundBankTest, PlaylistsHoldEnoughSongsAndTheScoreboardSong) {
  const auto menu = SoundBank::playlist("menu"), gameplay = SoundBank::playlist("gameplay");
  EXPECT_GE(menu.size(), 3u);
  EXPECT_GE(gameplay.size(), 3u);
  EXPECT_NE(std::find(gameplay.begin(), gameplay.end(), "ScoreboardSong"), gameplay.end());
  for (const auto& list : {menu, gameplay})
    for (const auto& name : list)
      EXPECT_NE(std::find(SoundBank::song_names().begin(), SoundBank::song_names().end(), name),
                SoundBank::song_names().end())
          << name;
}

TEST_F(SoundBankTest, SongsLastOneToTwoMinutesAndLoopSeamlessly) {
  std::size_t bytes = 0;
  std::vector<tv::ClipPtr> held;
  for (const auto& name : SoundBank::song_names()) {
    SCOPED_TRACE(name);
    tv::ClipPtr song = bank_->song(name);
    held.push_back(song);
    ASSERT_NE(song, nullptr);
    EXPECT_TRUE(bank_->song_ready(name));
    EXPECT_EQ(song->name, name);
    EXPECT_GE(song->length(), 60.0);
    EXPECT_LE(song->length(), 120.0);
    const Measures m = measure(*song);
    EXPECT_TRUE(m.finite);
    EXPECT_LT(m.peak, 1.0f);
    EXPECT_GT(m.peak, 0.5f);
    EXPECT_LT(std::fabs(m.mean), 1e-4);

    // The step from the last sample to the first is no bigger than the steps just before and after
    // the join: a tail cut off at the end would jump there.
    auto x = [&](std::size_t i) { return song->sample(i); };
    const std::size_t n = song->sample_count(), window = 32;
    double before = 0, after = 0;
    for (std::size_t i = n - window; i < n; ++i) before += std::fabs(x(i) - x(i - 1));
    for (std::size_t i = 0; i < window; ++i) after += std::fabs(x(i + 1) - x(i));
    const double local = std::max(before, after) / window;
    EXPECT_LE(std::fabs(x(0) - x(n - 1)), local + 0.002);
    bytes += song->bytes();
  }
  EXPECT_GE(bank_->pcm_bytes(), bytes);
}

// A song is rendered piece by piece; the pieces' size must not show in a single sample, whether
// the whole song is one piece or the pieces split notes, echoes and the loop's join anywhere.
TEST_F(SoundBankTest, ASongRenderedInPiecesIsTheSongRenderedWhole) {
  for (const std::string name : {"GameplaySong2", "ScoreboardSong"}) {
    SCOPED_TRACE(name);
    const tv::ClipPtr whole = tolvane::render_song(name, SIZE_MAX);
    ASSERT_NE(whole, nullptr);
    ASSERT_GT(whole->samples16.size(), 0u);
    for (std::size_t chunk : {std::size_t{37}, std::size_t{4097}, std::size_t{0}}) {
      SCOPED_TRACE(chunk);
      const tv::ClipPtr pieces = tolvane::render_song(name, chunk);
      ASSERT_NE(pieces, nullptr);
      ASSERT_EQ(pieces->samples16.size(), whole->samples16.size());
      EXPECT_TRUE(pieces->samples16 == whole->samples16);
    }
  }
}

}  // namespace

namespace {

// Songs are rendered when asked for, at 16 bits, and held only while someone plays them; a bank
// for a run with no sound device gives their lengths alone.
TEST_F(SoundBankTest, ASongIsInMemoryOnlyWhileHeldAndWithoutADeviceIsOnlyItsLength) {
  SoundBank silent(SoundBank::Songs::LengthOnly);
  std::size_t effects = 0;
  for (const auto& effect : SoundBank::effect_names()) effects += bank_->effect(effect)->bytes();
  const std::string name = "GameplaySong2";
  while (!bank_->song_ready(name)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  {
    tv::ClipPtr song = bank_->song(name);
    tv::ClipPtr length = silent.song(name);
    ASSERT_NE(song, nullptr);
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(song->bytes(), song->frames() * sizeof(std::int16_t));
    EXPECT_EQ(length->frames(), song->frames());
    EXPECT_EQ(length->bytes(), 0u);
    EXPECT_TRUE(silent.song_ready(name));
    EXPECT_EQ(bank_->song(name), song);  // the one in play, not a second copy
    EXPECT_EQ(bank_->pcm_bytes(), effects + song->bytes());
    EXPECT_EQ(silent.pcm_bytes(), 0u) << "effects too are only their lengths";
  }
  EXPECT_EQ(silent.effect("UISFX")->frames(), bank_->effect("UISFX")->frames());
  EXPECT_EQ(bank_->pcm_bytes(), effects);
}

}  // namespace

TEST(SoundBankPrepared, EffectsMadeAheadAreTheOnesABankMakesInTheirPlaces) {
  tolvane::PrepareSoundEffects();
  tolvane::SoundBank prepared(tolvane::SoundBank::Songs::OnDemand);
  tolvane::SoundBank made(tolvane::SoundBank::Songs::OnDemand);
  for (const std::string& name : tolvane::SoundBank::effect_names()) {
    tv::ClipPtr a = prepared.effect(name), b = made.effect(name);
    ASSERT_TRUE(a && b) << name;
    EXPECT_EQ(a->name, name);
    EXPECT_EQ(a->samples16, b->samples16) << name;
  }
}
