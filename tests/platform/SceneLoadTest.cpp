// Scene changes: single-scene loads, objects kept across loads, asynchronous loads held at 0.9.

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "support/TestContent.h"

namespace {

// Exercises scene loading in a small world whose scenes are JSON texts registered with a temporary
// content store. The fixture registers scenes One and Two before each test, and the tests then
// load by name and check which objects survive, in what root order, and what a failed load leaves
// behind. Marker carries loaded field values and counts destructions, while Waiter records the
// frame in which a routine waiting on a background load resumes. Nothing advances by itself:
// asynchronous loads and routines move on only when a test steps the world.
class Marker : public fl::Component {
public:
    // These names are the keys used under "fields" in the scene JSON, so renaming one means
    // changing the scene texts too.
    static void reflect(fl::ClassBuilder<Marker>& c) { c.field("id", &Marker::id).field("peer", &Marker::peer); }
    int id = 0;
    fl::ObjectRef peer;
    static inline int destroyed = 0;

protected:
    void onDestroy() override { ++destroyed; }
};
FL_REGISTER_COMPONENT(Marker);

// Waits for a background load from an object kept across loads, as a loading screen's helper would.
class Waiter : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<Waiter>&) {}
    // Stays at -1 until the wait ends; frame counts start at 0, so -1 cannot be mistaken for a
    // real frame.
    long long resumedAt = -1;
    // The pointer is taken by value so that the suspended coroutine owns a share of the load; a
    // reference could dangle once the caller's variable is gone.
    fl::Routine wait(std::shared_ptr<fl::AsyncLoad> load) {
        co_await fl::waitLoad(load);
        resumedAt = world().time().frameCount;
    }
};
FL_REGISTER_COMPONENT(Waiter);

class SceneLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter is static and outlives each test's world, so it has to start from zero here.
        Marker::destroyed = 0;
        // A's peer names B, which appears later in the text, so the reference can only be resolved
        // once both objects exist.
        content.scene("One", R"({"objects": [{"name": "A", "components": [{"type": "Marker", "fields": {"id": 1, "peer": "B"}}]},
                                             {"name": "B"}]})");
        content.scene("Two", R"({"objects": [{"name": "C", "components": [{"type": "Marker", "fields": {"id": 2}}]}]})");
    }
    void frame() { world.step(1.0f / 60.0f); }
    fl::LogCapture log{true};
    fltest::TempContent content;
    // Declared after content because its initializer uses it; members are destroyed in reverse
    // order, so the world also goes first.
    fl::World world{content.content()};
};

TEST_F(SceneLoadTest, SingleSceneLoadReplacesAllButKeptObjects) {
    ASSERT_TRUE(world.loadSceneNow("One"));
    EXPECT_EQ(world.activeScene(), "One");
    auto* a = world.find("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getComponent<Marker>()->peer.get(), world.find("B"));

    fl::GameObject* keeper = world.createObject("Keeper");
    keeper->addComponent<Marker>();
    world.keepAcrossLoads(keeper);
    // Unlike the raw pointer a, which must not be used after the load, this reference can be
    // tested once its object is gone.
    fl::ObjectRef aRef = a;

    // Requested during a frame, the load happens at its end.
    world.createObject("Requester");
    world.loadScene("Two");
    EXPECT_EQ(world.activeScene(), "Two") << "outside a frame it loads at once";
    EXPECT_FALSE(aRef);
    // Only A's Marker counts: B has none, and the one on Keeper lives on.
    EXPECT_EQ(Marker::destroyed, 1);
    EXPECT_NE(world.find("Keeper"), nullptr);
    EXPECT_NE(world.find("C"), nullptr);
    EXPECT_EQ(world.find("Requester"), nullptr);
    EXPECT_EQ(world.roots().back(), keeper) << "kept objects follow the scene's roots";
}

TEST_F(SceneLoadTest, ObjectsTheFileKeepsSurviveTheNextLoad) {
    content.scene("Splash", R"({"objects": [
        {"name": "AudioManager", "keepAcrossLoads": true, "components": [{"type": "Marker", "fields": {"id": 7}}]},
        {"name": "Intro", "children": [{"name": "Music", "keepAcrossLoads": true}, {"name": "FM/AM"}]}]})");
    ASSERT_TRUE(world.loadSceneNow("Splash")) << world.lastLoadError();
    EXPECT_NE(world.find("FM/AM"), nullptr) << "a name with a slash is found by name";
    ASSERT_TRUE(world.loadSceneNow("Two"));
    fl::GameObject* manager = world.find("AudioManager");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getComponent<Marker>()->id, 7);
    ASSERT_NE(world.find("Music"), nullptr) << "a kept child became a root";
    // Music began under Intro, which is not kept, so it has to be detached to outlive its parent.
    EXPECT_EQ(world.find("Music")->parent(), nullptr);
    EXPECT_EQ(world.find("Intro"), nullptr);
    EXPECT_EQ(world.roots().front(), world.find("C")) << "the scene's roots come first";
}

TEST_F(SceneLoadTest, AFailedLoadKeepsTheOldScene) {
    ASSERT_TRUE(world.loadSceneNow("One"));
    EXPECT_FALSE(world.loadSceneNow("Missing"));
    EXPECT_EQ(world.activeScene(), "One");
    EXPECT_NE(world.find("A"), nullptr);
    EXPECT_NE(world.lastLoadError().find("Missing"), std::string::npos);
    EXPECT_EQ(world.errorCount(), 1);
}

TEST_F(SceneLoadTest, AsyncLoadHoldsAtNinetyPercentUntilAllowed) {
    ASSERT_TRUE(world.loadSceneNow("One"));
    fl::GameObject* keeper = world.createObject("Keeper");
    world.keepAcrossLoads(keeper);
    auto* waiter = keeper->addComponent<Waiter>();

    auto load = world.loadSceneAsync("Two");
    // Cleared before the first step, so no frame gets the chance to activate the scene.
    load->allowSceneActivation = false;
    waiter->startRoutine(waiter->wait(load));
    EXPECT_FLOAT_EQ(load->progress(), 0.0f);
    for (int i = 0; i < 5; ++i) {
        frame();
        EXPECT_FLOAT_EQ(load->progress(), 0.9f);
        EXPECT_FALSE(load->isDone());
        EXPECT_EQ(world.activeScene(), "One");
        EXPECT_NE(world.find("A"), nullptr);
    }
    load->allowSceneActivation = true;
    frame();
    EXPECT_TRUE(load->isDone());
    EXPECT_FLOAT_EQ(load->progress(), 1.0f);
    EXPECT_EQ(world.activeScene(), "Two");
    EXPECT_EQ(world.find("A"), nullptr);
    EXPECT_EQ(waiter->resumedAt, -1);
    frame();
    // Five held frames, one that activates the scene and one that resumes the routine make 5 + 1 +
    // 1 = 7.
    EXPECT_EQ(waiter->resumedAt, 7) << "a routine waiting on the load resumes in the frame after it is done";
}

TEST_F(SceneLoadTest, AsyncLoadOfAMissingSceneFailsWithItsReason) {
    auto load = world.loadSceneAsync("Nowhere");
    frame();
    EXPECT_TRUE(load->failed());
    // A failed load never counts as done, so code that polls for completion must check failed() as
    // well.
    EXPECT_FALSE(load->isDone());
    EXPECT_NE(load->error().find("Nowhere"), std::string::npos);
}

} // namespace
