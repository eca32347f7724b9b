// Nodes and components: hook order, activity, destroy semantics and weak handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "support/headless.h"

namespace {

// Points at the running test's journal, so the recorders need no reference to the fixture. It is
// null between tests.
std::vector<std::string>* g_journal = nullptr;

// Writes every hook it receives into the journal as "name:hook".
class Recorder : public tv::Component {
 public:
  explicit Recorder(std::string name) : name_(std::move(name)) {}
  void on_create() override { note("create"); }
  void on_enable() override { note("enable"); }
  void on_start() override { note("start"); }
  void on_update() override { note("update"); }
  void on_fixed_update() override { note("fixed"); }
  void on_disable() override { note("disable"); }
  void on_destroy() override { note("destroy"); }

 private:
  void note(const char* hook) {
    // Nodes may still be torn down after TearDown has cleared the pointer, and their last hooks
    // must then go nowhere.
    if (g_journal) g_journal->push_back(name_ + ":" + hook);
  }
  std::string name_;
};

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_journal = &journal;
    h.empty_scene();
    // Whatever was recorded while the empty scene was set up is dropped, so each test starts with
    // an empty journal.
    journal.clear();
  }
  void TearDown() override { g_journal = nullptr; }
  // Hands over the entries and leaves the journal empty, so each check sees just what happened
  // since the one before.
  std::vector<std::string> take() { return std::exchange(journal, {}); }
  // Only the entries that are not per-frame noise.
  std::vector<std::string> take_events() {
    // How many update and fixed entries a frame brings depends on timing, so they are filtered out
    // where exact lists are compared.
    std::vector<std::string> out;
    for (auto& e : take())
      if (e.find(":update") == std::string::npos && e.find(":fixed") == std::string::npos) out.push_back(e);
    return out;
  }

  // Declared before the engine so that it is destroyed after it, since members go in reverse
  // order.
  std::vector<std::string> journal;
  tvtest::Headless h;
};

TEST_F(LifecycleTest, InstantiatedTreeCreatesEverythingBeforeAnyStart) {
  tv::Engine& e = h.engine();
  e.instantiate([](tv::Node& root) {
    root.add<Recorder>("root");
    tv::Node& child = root.add_child("child");
    child.add<Recorder>("child");
    tv::Node& off = root.add_child("off");
    // Switched off before the component is added. The other way round, the component would already
    // have been created.
    off.set_active(false);
    off.add<Recorder>("off");
  });
  // Creation and enabling happen at once, node by node, while start waits for the next frame.
  EXPECT_EQ(take(), (std::vector<std::string>{"root:create", "root:enable", "child:create", "child:enable"}));
  h.frames(1);
  std::vector<std::string> frame = take();
  // Two starts and at least two per-frame hooks; the assertion also protects the indexing below.
  ASSERT_GE(frame.size(), 4u);
  EXPECT_EQ(frame[0], "root:start");
  EXPECT_EQ(frame[1], "child:start");
  // Start comes before the first per-frame hook; the inactive node got nothing.
  for (auto& entry : frame) EXPECT_EQ(entry.find("off:"), std::string::npos) << entry;
}

TEST_F(LifecycleTest, ActivityChangesFireEnableAndDisableThroughAncestors) {
  tv::Engine& e = h.engine();
  tv::Node& parent = e.create_node("parent");
  tv::Node& child = parent.add_child("child");
  child.add<Recorder>("child");
  h.frames(1);
  take();

  // The child is disabled at once through its parent, while its own switch stays on, as the two
  // checks after the journal show.
  parent.set_active(false);
  EXPECT_EQ(take(), (std::vector<std::string>{"child:disable"}));
  EXPECT_FALSE(child.active_in_hierarchy());
  EXPECT_TRUE(child.active_self());
  h.frames(2);
  EXPECT_TRUE(take().empty()) << "inactive nodes get no per-frame or physics-step hooks";

  // With its own switch off, the child must stay silent when the parent returns. Both switches
  // have to be on for it to be active.
  child.set_active(false);
  parent.set_active(true);
  EXPECT_TRUE(take().empty()) << "the child is still switched off itself";
  child.set_active(true);
  EXPECT_EQ(take(), (std::vector<std::string>{"child:enable"}));
}

TEST_F(LifecycleTest, DisabledComponentGetsNoHooksAndCreatesOnFirstActivation) {
  tv::Engine& e = h.engine();
  tv::Node& node = e.create_node("n");
  node.set_active(false);
  auto& r = node.add<Recorder>("r");
  EXPECT_TRUE(take().empty()) << "creation waits until the node is first active";
  // Disabled before the node is first active, so the two switches can be told apart: activation
  // creates the component but does not enable it.
  r.set_enabled(false);
  node.set_active(true);
  EXPECT_EQ(take(), (std::vector<std::string>{"r:create"}));
  h.frames(2);
  EXPECT_TRUE(take().empty());
  r.set_enabled(true);
  EXPECT_EQ(take(), (std::vector<std::string>{"r:enable"}));
  h.frames(1);
  // Start was held back through the earlier frames and comes with the first frame in which the
  // component is enabled.
  EXPECT_EQ(take_events(), (std::vector<std::string>{"r:start"}));
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrameAndTakesChildren) {
  tv::Engine& e = h.engine();
  tv::Node& parent = e.create_node("parent");
  parent.add<Recorder>("parent");
  tv::Node& child = parent.add_child("child");
  auto& child_component = child.add<Recorder>("child");
  // Weak handles do not keep their targets alive, so they can be asked after the destruction when
  // the references above can no longer be used.
  tv::Weak<tv::Node> weak_parent(parent), weak_child(child);
  tv::Weak<Recorder> weak_component(child_component);
  h.frames(1);
  take();

  // The call marks the node and runs no hooks yet. Code later in the same frame can still use it.
  e.destroy(parent);
  EXPECT_TRUE(weak_parent) << "still there until the frame ends";
  EXPECT_TRUE(take().empty());
  h.frames(1);
  std::vector<std::string> events = take_events();
  // The parent goes before the child, and each component is disabled before it is destroyed.
  EXPECT_EQ(events,
            (std::vector<std::string>{"parent:disable", "parent:destroy", "child:disable", "child:destroy"}));
  EXPECT_FALSE(weak_parent);
  EXPECT_FALSE(weak_child);
  EXPECT_FALSE(weak_component);
  EXPECT_TRUE(weak_child.expired());
  // The child is gone from the lookups too, not just from its handle.
  EXPECT_EQ(e.find_by_name("child"), nullptr);
}

TEST_F(LifecycleTest, DelayedDestroyCountsGameTimeAndSingleComponentsGoAlone) {
  tv::Engine& e = h.engine();
  tv::Node& node = e.create_node("n");
  auto& a = node.add<Recorder>("a");
  node.add<Recorder>("b");
  tv::Weak<tv::Node> weak(node);
  h.frames(1);
  // Destroying a component leaves its node and the node's other components in place.
  e.destroy(a);
  h.frames(1);
  EXPECT_EQ(node.get_all<Recorder>().size(), 1u);
  take();

  e.destroy(node, 0.5f);
  // With the time scale at zero, frames go by but game time stands still, so 120 of them must not
  // use up the half second.
  e.clock().set_time_scale(0);
  h.frames(120);
  EXPECT_TRUE(weak) << "frozen game time holds a delayed destroy back";
  e.clock().set_time_scale(1);
  // The delay must run out between the 28th and the 31st moving frame. This fits frames of 1/60
  // second: 28 make about 0.467 seconds and 31 about 0.517.
  h.frames(28);
  EXPECT_TRUE(weak);
  h.frames(3);
  EXPECT_FALSE(weak);
}

TEST_F(LifecycleTest, LookupsByTagNamePathAndPersistence) {
  tv::Engine& e = h.engine();
  tv::Node& hub = e.create_node("GameManager");
  hub.set_tag("GameManager");
  hub.add_child("RightSide").add_child("Continue").add_child("PlayIcon");
  tv::Node& hidden = e.create_node("Other");
  hidden.set_tag("GameManager");
  hidden.set_active(false);
  // Two nodes carry the tag, but the second is switched off, so the count is 1.
  EXPECT_EQ(e.count_by_tag("GameManager"), 1) << "inactive nodes are not found by tag";
  EXPECT_EQ(e.find_by_tag("GameManager"), &hub);
  // The path is walked child by child from the node it is called on. A name missing in the middle
  // gives null.
  ASSERT_NE(hub.find("RightSide/Continue/PlayIcon"), nullptr);
  EXPECT_EQ(hub.find("RightSide/Nothing/PlayIcon"), nullptr);
  EXPECT_EQ(hub.find("RightSide/Continue/PlayIcon")->parent()->name(), "Continue");
  EXPECT_EQ(hub.parent(), nullptr) << "scene-level nodes have no parent";

  // Scene loading removes the other nodes. The second handle shows that the load did take place.
  e.keep_across_scenes(hub);
  tv::Weak<tv::Node> kept(hub), dropped(hidden);
  e.scenes().load(0);
  h.frames(1);
  EXPECT_TRUE(kept);
  EXPECT_FALSE(dropped);
  EXPECT_EQ(e.find_by_tag("GameManager"), &hub);
}

TEST_F(LifecycleTest, TransformsComposeThroughParents) {
  tv::Engine& e = h.engine();
  tv::Node& parent = e.create_node("p");
  parent.set_local_position({10, 0});
  parent.set_local_rotation(90);
  parent.set_local_scale({2, 2});
  tv::Node& child = parent.add_child("c");
  child.set_local_position({1, 0});
  // The child's (1, 0) is scaled to (2, 0), turned by 90 degrees to (0, 2) and then moved by 10
  // along x, giving (10, 2).
  EXPECT_NEAR(child.position().x, 10, 1e-4);
  EXPECT_NEAR(child.position().y, 2, 1e-4);
  EXPECT_NEAR(child.rotation(), 90, 1e-4);
  // Sets the place in the world, so the local position has to be worked back through the parent's
  // move, turn and scale.
  child.set_position({0, 0});
  EXPECT_NEAR(child.position().x, 0, 1e-4);
  EXPECT_NEAR(child.position().y, 0, 1e-4);
  // Re-parenting keeps the world pose.
  child.set_parent(nullptr);
  EXPECT_NEAR(child.position().x, 0, 1e-4);
  EXPECT_NEAR(child.rotation(), 90, 1e-4);
  // The parent's scale of 2 moves into the child's own scale; otherwise it would shrink to half
  // its size on leaving.
  EXPECT_NEAR(child.local_scale().x, 2, 1e-4);
  tv::LogCapture log;
  parent.set_local_position({NAN, 0});
  // The whole assignment is refused and the old position stays. A NaN let in here would spread to
  // every child through the composition above.
  EXPECT_EQ(parent.local_position().x, 10);
  EXPECT_EQ(log.count("not finite"), 1);
}

}  // namespace
