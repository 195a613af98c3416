// The runtime's lifecycle, references and frame order, driven through real frames.

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "support/TestContent.h"

namespace {

// Every step of every Recorder goes into one journal ("Object.step"), so order shows across objects.
std::vector<std::string>& journal() {
    static std::vector<std::string> j;
    return j;
}

class Recorder : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<Recorder>& c) {
        c.field("count", &Recorder::count).field("other", &Recorder::other).op("Mark", &Recorder::Mark);
    }
    int count = 0;
    fl::ObjectRef other;
    // Run once, in the next start or per-frame step.
    std::function<void(Recorder&)> onStart, onUpdate;

    void Mark() { note("mark"); }
    void note(const std::string& step) { journal().push_back(gameObject().name() + "." + step); }

protected:
    void awake() override { note("awake"); }
    void start() override {
        note("start");
        if (auto fn = std::exchange(onStart, nullptr)) fn(*this);
    }
    void update() override {
        ++count;
        note("update");
        if (auto fn = std::exchange(onUpdate, nullptr)) fn(*this);
    }
    void lateUpdate() override { note("late"); }
    void onApplicationFocus(bool focused) override { note(focused ? "focus" : "blur"); }
    void onDestroy() override { note("destroy"); }
};
FL_REGISTER_COMPONENT(Recorder);

using Steps = std::vector<std::string>;

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override { journal().clear(); }
    Recorder* make(const std::string& name, fl::GameObject* parent = nullptr) {
        return world.createObject(name, parent)->addComponent<Recorder>();
    }
    Steps take() { return std::exchange(journal(), {}); }
    void frame() { world.step(1.0f / 60.0f); }

    fl::LogCapture log{true};
    fl::World world;
};

TEST_F(WorldTest, OneFrameRunsStartBeforeUpdateThenLateUpdate) {
    auto* a = make("A");
    make("B", &a->gameObject());
    EXPECT_EQ(take(), (Steps{"A.awake", "B.awake"})) << "creation steps run at once";
    frame();
    EXPECT_EQ(take(), (Steps{"A.start", "B.start", "A.update", "B.update", "A.late", "B.late"}));
    frame();
    EXPECT_EQ(take(), (Steps{"A.update", "B.update", "A.late", "B.late"}));
}

TEST_F(WorldTest, ComponentCreatedDuringAFrameStartsNextFrame) {
    auto* a = make("A");
    a->onUpdate = [this](Recorder&) { make("Late"); };
    take();
    frame();
    EXPECT_EQ(take(), (Steps{"A.start", "A.update", "Late.awake", "A.late"}));
    frame();
    EXPECT_EQ(take(), (Steps{"Late.start", "A.update", "Late.update", "A.late", "Late.late"}));

    // One made by a start step starts in the same start pass.
    make("Starter")->onStart = [this](Recorder&) { make("Child"); };
    take();
    frame();
    EXPECT_EQ(take(), (Steps{"Starter.start", "Child.awake", "Child.start", "A.update", "Late.update", "Starter.update",
                             "Child.update", "A.late", "Late.late", "Starter.late", "Child.late"}));
}

TEST_F(WorldTest, DestroyActsAtOnceAndReferencesReadEmpty) {
    auto* root = make("Root");
    auto* child = make("Child", &root->gameObject());
    fl::ObjectRef rootRef = &root->gameObject();
    fl::ObjectRef childRef = &child->gameObject();
    fl::Ref<Recorder> childComp = child;
    auto* other = make("Other");
    // Other destroys Root in its per-frame step; Root runs first and is already past, Child is skipped.
    other->onUpdate = [&](Recorder& self) {
        self.world().destroy(rootRef.get());
        EXPECT_FALSE(rootRef);
        EXPECT_FALSE(childRef);
        EXPECT_FALSE(childComp);
        EXPECT_EQ(self.world().find("Child"), nullptr);
        EXPECT_EQ(self.world().roots().size(), 1u);
    };
    take();
    frame();
    const Steps steps = take();
    const Steps expected{"Root.start", "Child.start", "Other.start", "Root.update", "Child.update", "Other.update",
                         "Child.destroy", "Root.destroy", "Other.late"};
    EXPECT_EQ(steps, expected) << "children are destroyed before their parent, and passes skip the dead";

    // A reused slot never answers an old reference.
    for (int i = 0; i < 10; ++i) world.createObject("Fresh");
    EXPECT_FALSE(rootRef);
    EXPECT_FALSE(childRef);
}

TEST_F(WorldTest, ComponentMayDestroyItsOwnObjectInItsStep) {
    auto* self = make("Self");
    self->onUpdate = [](Recorder& r) {
        r.world().destroy(&r.gameObject());
        // Still safe to touch our own members until the step returns.
        r.count += 100;
    };
    take();
    frame();
    frame();
    EXPECT_EQ(take(), (Steps{"Self.start", "Self.update", "Self.destroy"}));
}

TEST_F(WorldTest, DestroyLaterWaitsForTheEndOfTheFrame) {
    auto* a = make("A");
    auto* b = make("B");
    a->onUpdate = [&](Recorder& r) { r.world().destroyLater(&b->gameObject()); };
    take();
    frame();
    EXPECT_EQ(take(), (Steps{"A.start", "B.start", "A.update", "B.update", "A.late", "B.late", "B.destroy"}));
    EXPECT_EQ(world.find("B"), nullptr);
}

TEST_F(WorldTest, DestroyingAComponentLeavesItsObject) {
    auto* a = make("A");
    fl::Ref<Recorder> ref = a;
    world.destroy(a);
    EXPECT_FALSE(ref);
    ASSERT_NE(world.find("A"), nullptr);
    EXPECT_EQ(world.find("A")->getComponent<Recorder>(), nullptr);
    frame();
    EXPECT_EQ(take(), (Steps{"A.awake", "A.destroy"}));
}

TEST_F(WorldTest, InactiveObjectsWaitAndAreNotFound) {
    fl::GameObject* parent = world.createObject("Parent");
    parent->setActive(false);
    auto* c = world.createObject("Kid", parent)->addComponent<Recorder>();
    frame();
    EXPECT_TRUE(take().empty()) << "no creation or start step while inactive";
    EXPECT_EQ(world.find("Kid"), nullptr);
    EXPECT_EQ(world.findAny("Kid"), &c->gameObject());
    EXPECT_FALSE(c->isActiveAndEnabled());
    parent->setActive(true);
    EXPECT_EQ(take(), (Steps{"Kid.awake"}));
    frame();
    EXPECT_EQ(take(), (Steps{"Kid.start", "Kid.update", "Kid.late"}));
    c->setEnabled(false);
    frame();
    EXPECT_TRUE(take().empty());
}

TEST_F(WorldTest, FindTakesTheFirstActiveMatchInChildOrder) {
    auto* a = world.createObject("A");
    auto* x1 = world.createObject("X", a);
    auto* x2 = world.createObject("X", a);
    EXPECT_EQ(world.find("X"), x1);
    x1->setActive(false);
    EXPECT_EQ(world.find("X"), x2);
    EXPECT_EQ(a->child(1), x2);
    EXPECT_EQ(a->child(2), nullptr);
    EXPECT_EQ(world.findPath("A/X"), x1) << "paths follow names, active or not";
    EXPECT_EQ(x2->path(), "A/X");
}

TEST_F(WorldTest, FocusChangesReachEveryActiveComponentOnce) {
    make("A");
    frame();
    take();
    world.setFocus(false);
    world.setFocus(false);
    frame();
    EXPECT_EQ(take(), (Steps{"A.blur", "A.update", "A.late"}));
    EXPECT_FALSE(world.app().focused);
    world.setFocus(true);
    frame();
    EXPECT_EQ(take(), (Steps{"A.focus", "A.update", "A.late"}));
}

TEST_F(WorldTest, TransformsComposeThroughParents) {
    auto* parent = world.createObject("P");
    auto* child = world.createObject("C", parent);
    parent->transform().setLocalPosition({1, 0, 0});
    parent->transform().setLocalEulerAngles({0, 90, 0});
    child->transform().setLocalPosition({0, 0, 1});
    const fl::Vec3 p = child->transform().position();
    EXPECT_NEAR(p.x, 2.0f, 1e-5f);
    EXPECT_NEAR(p.z, 0.0f, 1e-5f);
    child->transform().setPosition({5, 5, 5});
    EXPECT_NEAR(child->transform().position().y, 5.0f, 1e-5f);
    // Re-parenting keeps the world pose.
    child->setParent(nullptr);
    EXPECT_NEAR(child->transform().position().x, 5.0f, 1e-4f);
    const fl::Vec3 e = fl::eulerFromQuat(fl::quatFromEuler({30, 45, 10}));
    EXPECT_NEAR(e.x, 30.0f, 1e-3f);
    EXPECT_NEAR(e.y, 45.0f, 1e-3f);
    EXPECT_NEAR(e.z, 10.0f, 1e-3f);
}

} // namespace
