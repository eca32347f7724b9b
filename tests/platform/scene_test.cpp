// Scene loading: background progress, hold-back, the loaded notification, single and additive.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "support/headless.h"

namespace {

class Marker : public tv::Component {
 public:
  // Set by the scene builder after add() has returned, so the creation hook must run later than
  // the builder for the flag to be seen.
  bool* created = nullptr;
  void on_create() override {
    if (created) *created = true;
  }
};

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<tv::SceneDefinition> list;
    // The order gives the build positions used below: "Start" 0, "Loading" 1, "level 1" 2. The
    // lambda copies the pointer, which stays valid because it points to a string literal.
    for (const char* name : {"Start", "Loading", "level 1"})
      list.push_back({name,
                      [this, name](tv::Scene& s) {
                        ++builds;
                        tv::Node& n = s.root().add_child(std::string(name) + " node");
                        n.add<Marker>().created = &created;
                      },
                      4});
    h.engine().scenes().set_build_list(std::move(list));
    loaded_id = h.engine().scenes().scene_loaded.connect([this](tv::Scene& s, tv::LoadMode) {
      loaded.push_back(s.name());
      // Copies the flag at the moment of the notification; looking at created afterwards could not
      // tell which came first.
      created_when_notified = created;
    });
  }
  tvtest::Headless h;
  std::vector<std::string> loaded;
  bool created = false;
  int builds = 0;
  bool created_when_notified = false;
  int loaded_id = 0;
};

TEST_F(SceneTest, BackgroundLoadHeldBackStopsAtNinetyPercent) {
  auto& scenes = h.engine().scenes();
  scenes.load(0);
  h.frames(1);
  ASSERT_EQ(scenes.active_scene()->name(), "Start");
  // The marker in "Start" has set this already; cleared, it tells about the next scene alone.
  created = false;
  auto load = scenes.load_async(2);
  ASSERT_TRUE(load);
  load->set_allow_activation(false);
  float last = 0;
  // Far more frames than the load needs, so progress has to rest at 0.9 and not merely pass
  // through it.
  for (int i = 0; i < 20; ++i) {
    h.frames(1);
    EXPECT_GE(load->progress(), last);
    EXPECT_LE(load->progress(), 0.9f);
    last = load->progress();
  }
  EXPECT_FLOAT_EQ(load->progress(), 0.9f);
  EXPECT_FALSE(load->done());
  EXPECT_EQ(scenes.active_scene()->name(), "Start");
  load->set_allow_activation(true);
  h.frames(1);
  EXPECT_TRUE(load->done());
  EXPECT_FLOAT_EQ(load->progress(), 1.0f);
  EXPECT_EQ(scenes.active_scene()->name(), "level 1");
  EXPECT_EQ(scenes.active_scene()->build_index(), 2);
  EXPECT_EQ(scenes.loaded().size(), 1u) << "a single load replaces what was there";
  EXPECT_EQ(loaded, (std::vector<std::string>{"Start", "level 1"}));
  EXPECT_TRUE(created_when_notified) << "the notification comes after the scene's creation hooks";
  EXPECT_EQ(h.engine().find_by_name("Start node"), nullptr);
}

TEST_F(SceneTest, APreparedSceneIsBuiltOnceAndComesToLifeOnlyWhenShown) {
  auto& scenes = h.engine().scenes();
  scenes.load(0);
  h.frames(1);
  created = false;
  // Forgets the build of "Start", so the counts below are those of the prepared scene.
  builds = 0;
  auto load = scenes.load_async(2);
  load->set_allow_activation(false);
  h.frames(1);
  EXPECT_EQ(scenes.prepare(*load), nullptr) << "not before the load is ready";
  ASSERT_TRUE(h.frames_until([&] { return load->progress() >= 0.9f; }, 10));
  tv::Scene* built = scenes.prepare(*load);
  ASSERT_NE(built, nullptr);
  // A second call hands back the same scene without running the builder again.
  EXPECT_EQ(scenes.prepare(*load), built);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(built->root().child_count(), 1u);
  EXPECT_FALSE(created) << "no hook runs in a scene that is not shown";
  // The node exists under the built root, yet a search by name does not reach it until the scene
  // is shown.
  EXPECT_EQ(h.engine().find_by_name("level 1 node"), nullptr);
  h.frames(3);
  EXPECT_EQ(scenes.active_scene()->name(), "Start");
  EXPECT_EQ(loaded, (std::vector<std::string>{"Start"}));

  load->set_allow_activation(true);
  h.frames(1);
  // The same pointer as before: activation takes over the prepared scene and does not build
  // another.
  EXPECT_EQ(scenes.active_scene(), built);
  EXPECT_EQ(builds, 1) << "shown as it was built";
  EXPECT_TRUE(created_when_notified);
  EXPECT_NE(h.engine().find_by_name("level 1 node"), nullptr);
  EXPECT_EQ(load->prepared(), nullptr);
  EXPECT_EQ(scenes.prepare(*load), nullptr) << "shown already";
}

TEST_F(SceneTest, AdditiveLoadKeepsTheActiveSceneAndUnloadsByName) {
  auto& scenes = h.engine().scenes();
  scenes.load(1);
  h.frames(1);
  auto load = scenes.load_async(2, tv::LoadMode::Additive);
  ASSERT_TRUE(h.frames_until([&] { return load->done(); }, 10));
  EXPECT_EQ(scenes.loaded().size(), 2u);
  // An additive load leaves the active scene alone; "level 1" becomes active further down, once
  // "Loading" is unloaded.
  EXPECT_EQ(scenes.active_scene()->name(), "Loading");
  EXPECT_NE(h.engine().find_by_name("level 1 node"), nullptr);
  EXPECT_TRUE(scenes.unload("Loading"));
  h.frames(1);
  EXPECT_EQ(scenes.loaded().size(), 1u);
  EXPECT_EQ(scenes.active_scene()->name(), "level 1");
  // The name is no longer loaded, which is reported by false.
  EXPECT_FALSE(scenes.unload("Loading"));
}

TEST_F(SceneTest, PositionOutOfRangeIsAWarningNotACrash) {
  tv::LogCapture log;
  auto& scenes = h.engine().scenes();
  EXPECT_EQ(scenes.load_async(7), nullptr);
  scenes.load(-1);
  h.frames(1);
  // One warning for each bad position, 7 past the end and -1 before the start; the valid ones are
  // 0 to 2.
  EXPECT_EQ(log.count("out of range"), 2);
  EXPECT_EQ(scenes.scene_count_in_build(), 3);
}

}  // namespace
