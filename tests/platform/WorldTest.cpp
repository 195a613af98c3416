// The runtime's lifecycle, references and frame order, driven through real frames.

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "support/TestContent.h"

namespace {

// Every step of every Recorder goes into one journal ("Object.step"), so order shows across objects.
std::vector<std::string>& journal() {
    // The list is a function-local static, so it outlives each test's world, whose teardown can
    // still write entries. They are gone before the next test because SetUp clears the list.
    static std::vector<std::string> j;
    return j;
}

// A component that journals its own lifecycle steps, so a test can compare a whole frame with one
// list of strings. The std::function members let a test inject behaviour into a chosen step
// without writing another component type.
class Recorder : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<Recorder>& c) {
        c.field("count", &Recorder::count).field("other", &Recorder::other).op("Mark", &Recorder::Mark);
    }
    int count = 0;
    fl::ObjectRef other;
    // Run once, in the next start, per-frame or destruction step.
    std::function<void(Recorder&)> onStart, onUpdate, onDestroyed;

    void Mark() { note("mark"); }
    // The owner's name is read when the step runs, so onDestroy depends on gameObject() still
    // being usable during destruction.
    void note(const std::string& step) { journal().push_back(gameObject().name() + "." + step); }

protected:
    void awake() override { note("awake"); }
    void start() override {
        note("start");
        // std::exchange empties the member before the call, so the action runs once. The local
        // copy keeps the callable alive while it runs, even if it destroys this component or
        // assigns a new onStart.
        if (auto fn = std::exchange(onStart, nullptr)) fn(*this);
    }
    void update() override {
        ++count;
        note("update");
        // The action comes after note(), so whatever it causes is journaled behind this step:
        // "Other.update" stands ahead of the destroy entries it triggers.
        if (auto fn = std::exchange(onUpdate, nullptr)) fn(*this);
    }
    void lateUpdate() override { note("late"); }
    void onApplicationFocus(bool focused) override { note(focused ? "focus" : "blur"); }
    void onDestroy() override {
        note("destroy");
        // This runs in the middle of the component's destruction, which lets a test queue more
        // work from inside it.
        if (auto fn = std::exchange(onDestroyed, nullptr)) fn(*this);
    }
};
FL_REGISTER_COMPONENT(Recorder);

// A frame hook that writes its calls into the journal ("A.before", "A.gone Box") and runs each action
// once, after noting the call.
struct JournalHook : fl::FrameHook {
    std::string name;
    std::function<void(fl::World&)> onBefore, onAfter, onGone;

    void beforeUpdate(fl::World& w) override { note(w, ".before", onBefore); }
    void afterUpdate(fl::World& w) override { note(w, ".after", onAfter); }
    void objectDestroyed(fl::World& w, fl::GameObject& o) override { note(w, ".gone " + o.name(), onGone); }
    // The action is taken by reference so that the exchange empties the hook's own member. With a
    // by-value parameter the member would stay set and the action would run again in the next
    // frame.
    void note(fl::World& w, const std::string& call, std::function<void(fl::World&)>& action) {
        journal().push_back(name + call);
        if (auto fn = std::exchange(action, nullptr)) fn(w);
    }
};

using Steps = std::vector<std::string>;

// Gives each test a fresh world and an empty journal. Tests alternate frame(), which produces
// steps, with take(), which reads and clears them.
class WorldTest : public ::testing::Test {
protected:
    void SetUp() override { journal().clear(); }
    Recorder* make(const std::string& name, fl::GameObject* parent = nullptr) {
        // On an active object, awake has already been journaled when this returns. Tests that
        // don't care about it call take() before their first frame.
        return world.createObject(name, parent)->addComponent<Recorder>();
    }
    // Swapping in an empty list means each comparison sees just the steps since the previous
    // take().
    Steps take() { return std::exchange(journal(), {}); }
    void frame() { world.step(1.0f / 60.0f); }

    // Members are destroyed in reverse order, so the log capture, declared ahead of the world, is
    // still in place while the world is torn down.
    fl::LogCapture log{true};
    fl::World world;
};

// Each pass covers both objects before the next pass begins, hence "A.start", "B.start" and not
// "A.start", "A.update". The second frame has no start entries because a component starts once.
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
    // The new object appears in the middle of the update pass. Its awake runs inside make(), but
    // it gets no start, update or late step in this frame.
    a->onUpdate = [this](Recorder&) { make("Late"); };
    take();
    frame();
    EXPECT_EQ(take(), (Steps{"A.start", "A.update", "Late.awake", "A.late"}));
    frame();
    // Late.start comes ahead of A.update because the start pass finishes before the first update.
    EXPECT_EQ(take(), (Steps{"Late.start", "A.update", "Late.update", "A.late", "Late.late"}));

    // One made by a start step starts in the same start pass.
    make("Starter")->onStart = [this](Recorder&) { make("Child"); };
    // Drops "Starter.awake", so the comparison below holds the frame's steps alone.
    take();
    frame();
    // Child is born during the start pass and so also gets its update and late steps in this
    // frame, unlike Late above, which was born during the update pass and had to wait.
    EXPECT_EQ(take(), (Steps{"Starter.start", "Child.awake", "Child.start", "A.update", "Late.update", "Starter.update",
                             "Child.update", "A.late", "Late.late", "Starter.late", "Child.late"}));
}

TEST_F(WorldTest, DestroyActsAtOnceAndReferencesReadEmpty) {
    auto* root = make("Root");
    auto* child = make("Child", &root->gameObject());
    // The references are taken while the objects live. After the destruction, tests ask these and
    // not the raw pointers, which must no longer be followed.
    fl::ObjectRef rootRef = &root->gameObject();
    fl::ObjectRef childRef = &child->gameObject();
    fl::Ref<Recorder> childComp = child;
    auto* other = make("Other");
    // Other destroys Root in its per-frame step; Root runs first and is already past, Child is skipped.
    other->onUpdate = [&](Recorder& self) {
        // Destroying Root takes Child and its component along, so the three references already
        // read empty on the next lines, inside the same step.
        self.world().destroy(rootRef.get());
        EXPECT_FALSE(rootRef);
        EXPECT_FALSE(childRef);
        EXPECT_FALSE(childComp);
        EXPECT_EQ(self.world().find("Child"), nullptr);
        // Root has left the root list at once, which leaves Other as its one entry.
        EXPECT_EQ(self.world().roots().size(), 1u);
    };
    take();
    frame();
    const Steps steps = take();
    // Root and Child were created before Other, so both have updated when it destroys them. What
    // they lose is the late step, which leaves "Other.late" alone at the end.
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
        // The component is destroyed while its own update is still on the call stack. onDestroy
        // runs inside this call, but the memory must last until update returns, or the write below
        // would touch freed storage.
        r.world().destroy(&r.gameObject());
        // Still safe to touch our own members until the step returns.
        r.count += 100;
    };
    take();
    frame();
    frame();
    // There is no "Self.late", and the second frame adds nothing.
    EXPECT_EQ(take(), (Steps{"Self.start", "Self.update", "Self.destroy"}));
}

TEST_F(WorldTest, DestroyLaterWaitsForTheEndOfTheFrame) {
    auto* a = make("A");
    auto* b = make("B");
    // Capturing b by reference is fine here because the action runs within this test's frame()
    // call, while b is in scope.
    a->onUpdate = [&](Recorder& r) { r.world().destroyLater(&b->gameObject()); };
    take();
    frame();
    // The queued object still gets its update and late steps. "B.destroy" comes after the last
    // late step of the frame.
    EXPECT_EQ(take(), (Steps{"A.start", "B.start", "A.update", "B.update", "A.late", "B.late", "B.destroy"}));
    EXPECT_EQ(world.find("B"), nullptr);
}

TEST_F(WorldTest, DestroyLaterOfAComponentWaitsForTheEndOfTheFrameAndLeavesItsObject) {
    // A asks for B's component to go: in A's per-frame step, or between frames (before the frame).
    struct Case {
        const char* what;
        // When set, the request is made before the step and not from A's update. The expected
        // steps are the same, so a request made between frames waits for the end of the next one.
        bool betweenFrames;
        std::function<void(fl::World&, Recorder& a, Recorder& b)> request;
        Steps expected;
        // Tells whether object B survives. It is false just for the case that destroys the object
        // itself, as the other requests name a component.
        bool objectStays;
    };
    // The undisturbed frame with one destruction at its end, shared by the cases where queuing
    // changes nothing earlier.
    const Steps whole{"A.start", "B.start", "A.update", "B.update", "A.late", "B.late", "B.destroy"};
    const std::vector<Case> cases{
        {"queued in a step", false, [](fl::World& w, Recorder&, Recorder& b) { w.destroyLater(&b); }, whole, true},
        {"queued between frames", true, [](fl::World& w, Recorder&, Recorder& b) { w.destroyLater(&b); }, whole, true},
        {"queued twice", false,
         [](fl::World& w, Recorder&, Recorder& b) {
             w.destroyLater(&b);
             // The second request for the same component must not produce a second "B.destroy".
             w.destroyLater(&b);
         },
         whole, true},
        {"destroyed at once after queuing", false,
         [](fl::World& w, Recorder&, Recorder& b) {
             w.destroyLater(&b);
             // The immediate call wins: "B.destroy" lands inside A's update, so B's own update and
             // late steps never come. The request still in the queue then finds its target gone
             // and adds no entry.
             w.destroy(&b);
         },
         {"A.start", "B.start", "A.update", "B.destroy", "A.late"}, true},
        {"its object destroyed first", false,
         [](fl::World& w, Recorder&, Recorder& b) {
             w.destroyLater(&b);
             // This gives the same steps as destroying the component at once, but find("B") must
             // return null afterwards.
             w.destroy(&b.gameObject());
         },
         {"A.start", "B.start", "A.update", "B.destroy", "A.late"}, false},
        {"its destruction step queues another", false,
         [](fl::World& w, Recorder& a, Recorder& b) {
             // A is queued while the end-of-frame destructions are already running. "A.destroy" is
             // expected in the same frame, so the queue has to be worked until it is empty,
             // including entries added on the way.
             b.onDestroyed = [&w, &a](Recorder&) { w.destroyLater(&a); };
             w.destroyLater(&b);
         },
         {"A.start", "B.start", "A.update", "B.update", "A.late", "B.late", "B.destroy", "A.destroy"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A world per case keeps objects and queued requests from leaking into the next one. The
        // fixture's own world stays out of this test.
        fl::World w;
        auto* a = w.createObject("A")->addComponent<Recorder>();
        auto* b = w.createObject("B")->addComponent<Recorder>();
        fl::Ref<Recorder> ref = b;
        take();
        // The request goes in either directly or as A's one-shot update action. The action
        // captures locals of this iteration by reference, which holds because the step below runs
        // it before they go out of scope.
        if (c.betweenFrames) c.request(w, *a, *b);
        else a->onUpdate = [&](Recorder& self) { c.request(w, self, *b); };
        w.step(1.0f / 60.0f);
        EXPECT_EQ(take(), c.expected);
        EXPECT_FALSE(ref);
        fl::GameObject* object = w.find("B");
        EXPECT_EQ(object != nullptr, c.objectStays);
        if (object) {
            // The object may stay, but its Recorder must no longer be found on it.
            EXPECT_EQ(object->getComponent<Recorder>(), nullptr);
        }
        // Nothing is left queued for later frames.
        w.step(1.0f / 60.0f);
        // A usually survives and keeps journaling updates, so the check looks for destroy entries
        // instead of expecting an empty list.
        for (const std::string& step : take()) EXPECT_EQ(step.find("destroy"), std::string::npos) << step;
    }
}

TEST_F(WorldTest, FrameHooksMayBeAddedAndRemovedWhileTheyAreCalled) {
    // Hooks A, B, C are in the world; D is added by one case. Box is an object A's after-frame call destroys
    // in one case, so the hooks are called again from inside that round.
    struct Case {
        const char* what;
        // Sets one-shot actions on the hooks before the first frame. firstFrame shows the change
        // taking effect in the middle of a round, secondFrame shows that it lasts.
        std::function<void(fl::World&, std::vector<JournalHook>&)> arrange;
        Steps firstFrame, secondFrame;
    };
    const Steps all{"A.before", "B.before", "C.before", "A.after", "B.after", "C.after"};
    const std::vector<Case> cases{
        {"a hook removes itself",
         [](fl::World&, std::vector<JournalHook>& h) { h[0].onBefore = [&h](fl::World& w) { w.removeHook(&h[0]); }; },
         {"A.before", "B.before", "C.before", "B.after", "C.after"},
         {"B.before", "C.before", "B.after", "C.after"}},
        {"a hook removes the next one",
         [](fl::World&, std::vector<JournalHook>& h) { h[0].onBefore = [&h](fl::World& w) { w.removeHook(&h[1]); }; },
         {"A.before", "C.before", "A.after", "C.after"},
         {"A.before", "C.before", "A.after", "C.after"}},
        {"a hook removes the one before it",
         [](fl::World&, std::vector<JournalHook>& h) { h[1].onBefore = [&h](fl::World& w) { w.removeHook(&h[0]); }; },
         {"A.before", "B.before", "C.before", "B.after", "C.after"},
         {"B.before", "C.before", "B.after", "C.after"}},
        {"a hook adds one, which is called last in the same round",
         [](fl::World&, std::vector<JournalHook>& h) { h[0].onBefore = [&h](fl::World& w) { w.addHook(&h[3]); }; },
         {"A.before", "B.before", "C.before", "D.before", "A.after", "B.after", "C.after", "D.after"},
         {"A.before", "B.before", "C.before", "D.before", "A.after", "B.after", "C.after", "D.after"}},
        {"a hook removes itself in a round inside another",
         [](fl::World& scene, std::vector<JournalHook>& h) {
             // Box carries no Recorder, so its destruction shows up only as the hooks' ".gone Box"
             // entries.
             fl::ObjectRef box = scene.createObject("Box");
             // The reference is captured by value because the local box is gone by the time the
             // action runs.
             h[0].onAfter = [box](fl::World& w) { w.destroy(box.get()); };
             // A leaves during the inner round, while the outer after-frame round is still at A.
             // Neither round may lose its place: B and C still get their "gone" call and then
             // their "after" call.
             h[0].onGone = [&h](fl::World& w) { w.removeHook(&h[0]); };
         },
         {"A.before", "B.before", "C.before", "A.after", "A.gone Box", "B.gone Box", "C.gone Box", "B.after", "C.after"},
         {"B.before", "C.before", "B.after", "C.after"}},
        {"a hook removes the next one in a round inside another",
         [](fl::World& scene, std::vector<JournalHook>& h) {
             fl::ObjectRef box = scene.createObject("Box");
             h[0].onAfter = [box](fl::World& w) { w.destroy(box.get()); };
             // C is removed before either round has reached it, so it gets neither "C.gone Box"
             // nor "C.after".
             h[1].onGone = [&h](fl::World& w) { w.removeHook(&h[2]); };
         },
         {"A.before", "B.before", "C.before", "A.after", "A.gone Box", "B.gone Box", "B.after"},
         {"A.before", "B.before", "A.after", "B.after"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The hooks outlive the world, which calls them as it destroys its objects.
        std::vector<JournalHook> hooks(4);
        // Index 0 becomes "A" and index 3 becomes "D". All four are named, although D starts
        // outside the world.
        for (size_t i = 0; i < hooks.size(); ++i) hooks[i].name = std::string(1, static_cast<char>('A' + i));
        fl::World w;
        // The world is given addresses into the vector, so the vector must not be resized while
        // the world lives.
        for (size_t i = 0; i < 3; ++i) w.addHook(&hooks[i]);
        c.arrange(w, hooks);
        take();
        w.step(1.0f / 60.0f);
        EXPECT_EQ(take(), c.firstFrame);
        w.step(1.0f / 60.0f);
        EXPECT_EQ(take(), c.secondFrame);
    }
    // Untouched, the hooks are called in the order they were added.
    std::vector<JournalHook> hooks(3);
    for (size_t i = 0; i < hooks.size(); ++i) hooks[i].name = std::string(1, static_cast<char>('A' + i));
    fl::World w;
    // The loop variable is a reference so that the address handed over is the vector element's and
    // not that of a short-lived copy.
    for (auto& hook : hooks) w.addHook(&hook);
    take();
    w.step(1.0f / 60.0f);
    EXPECT_EQ(take(), all);
}

TEST_F(WorldTest, DestroyingAComponentLeavesItsObject) {
    auto* a = make("A");
    fl::Ref<Recorder> ref = a;
    // The raw pointer a must not be used after this line; the test goes on through ref and through
    // a lookup by name.
    world.destroy(a);
    EXPECT_FALSE(ref);
    ASSERT_NE(world.find("A"), nullptr);
    EXPECT_EQ(world.find("A")->getComponent<Recorder>(), nullptr);
    frame();
    // The journal has not been read since creation, so it holds the awake too. There is no start,
    // because the component died before its first frame.
    EXPECT_EQ(take(), (Steps{"A.awake", "A.destroy"}));
}

TEST_F(WorldTest, InactiveObjectsWaitAndAreNotFound) {
    fl::GameObject* parent = world.createObject("Parent");
    // The parent is switched off before Kid exists, so Kid's awake is held back from the moment
    // its component is added.
    parent->setActive(false);
    auto* c = world.createObject("Kid", parent)->addComponent<Recorder>();
    frame();
    EXPECT_TRUE(take().empty()) << "no creation or start step while inactive";
    EXPECT_EQ(world.find("Kid"), nullptr);
    EXPECT_EQ(world.findAny("Kid"), &c->gameObject());
    // Neither the component nor its own object was switched off; the inactive parent is enough.
    EXPECT_FALSE(c->isActiveAndEnabled());
    parent->setActive(true);
    // Activation runs the overdue awake immediately, inside setActive, while start waits for the
    // next frame.
    EXPECT_EQ(take(), (Steps{"Kid.awake"}));
    frame();
    EXPECT_EQ(take(), (Steps{"Kid.start", "Kid.update", "Kid.late"}));
    // Disabling the component alone stops its update and late steps although the object stays
    // active.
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
    // With x1 inactive, the search moves on to the next sibling of that name.
    EXPECT_EQ(world.find("X"), x2);
    EXPECT_EQ(a->child(1), x2);
    // An index past the last child gives null, so callers can probe without checking the count
    // first.
    EXPECT_EQ(a->child(2), nullptr);
    EXPECT_EQ(world.findPath("A/X"), x1) << "paths follow names, active or not";
    EXPECT_EQ(x2->path(), "A/X");
}

TEST_F(WorldTest, FocusChangesReachEveryActiveComponentOnce) {
    make("A");
    frame();
    take();
    world.setFocus(false);
    // Repeating the current state is no change, so the journal below holds one "A.blur" and not
    // two.
    world.setFocus(false);
    frame();
    EXPECT_EQ(take(), (Steps{"A.blur", "A.update", "A.late"}));
    EXPECT_FALSE(world.app().focused);
    world.setFocus(true);
    // The focus entry comes ahead of the frame's update, so update code already sees the new
    // state.
    frame();
    EXPECT_EQ(take(), (Steps{"A.focus", "A.update", "A.late"}));
}

TEST_F(WorldTest, TransformsComposeThroughParents) {
    auto* parent = world.createObject("P");
    auto* child = world.createObject("C", parent);
    parent->transform().setLocalPosition({1, 0, 0});
    parent->transform().setLocalEulerAngles({0, 90, 0});
    child->transform().setLocalPosition({0, 0, 1});
    // The parent's 90 degree turn about y carries the child's offset (0, 0, 1) to (1, 0, 0).
    // Adding the parent's position (1, 0, 0) gives (2, 0, 0).
    const fl::Vec3 p = child->transform().position();
    EXPECT_NEAR(p.x, 2.0f, 1e-5f);
    EXPECT_NEAR(p.z, 0.0f, 1e-5f);
    // This sets the world position, so the local one has to be worked back through the parent's
    // turn and offset for the next line to read 5.
    child->transform().setPosition({5, 5, 5});
    EXPECT_NEAR(child->transform().position().y, 5.0f, 1e-5f);
    // Re-parenting keeps the world pose.
    child->setParent(nullptr);
    EXPECT_NEAR(child->transform().position().x, 5.0f, 1e-4f);
    // Converts degrees to a quaternion and back. Many angle triples describe the same rotation, so
    // the test uses moderate angles that should come back as the same three numbers.
    const fl::Vec3 e = fl::eulerFromQuat(fl::quatFromEuler({30, 45, 10}));
    EXPECT_NEAR(e.x, 30.0f, 1e-3f);
    EXPECT_NEAR(e.y, 45.0f, 1e-3f);
    EXPECT_NEAR(e.z, 10.0f, 1e-3f);
}

} // namespace
