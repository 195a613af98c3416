// Delayed calls by name and resumable routines, stepped at a fixed frame time.

#include <gtest/gtest.h>

#include "platform/Engine.h"

namespace {

class Timed : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<Timed>& c) {
        c.op("Ping", &Timed::Ping).op("Chain", &Timed::Chain).op("Count", &Timed::Count);
    }
    std::vector<std::string> events;
    int counted = 0;
    void Ping() { events.push_back("ping@" + fl::toText(world().time().frameCount)); }
    // Schedules another call due at once: it runs in the same pass, after this one.
    void Chain() {
        events.push_back("chain");
        invoke("Ping", 0.0f);
    }
    void Count(int n) { counted += n; }

    fl::Routine waits() {
        events.push_back("begin@" + fl::toText(world().time().frameCount));
        co_await fl::nextFrame();
        events.push_back("frame@" + fl::toText(world().time().frameCount));
        co_await fl::waitSeconds(0.5f);
        events.push_back("game@" + fl::toText(world().time().frameCount));
        co_await fl::waitRealSeconds(0.5f);
        events.push_back("real@" + fl::toText(world().time().frameCount));
    }
    fl::Routine forever() {
        for (;;) {
            ++counted;
            co_await fl::nextFrame();
        }
    }
    fl::Routine loadThen(std::shared_ptr<fl::AsyncLoad> load) {
        co_await fl::waitLoad(load);
        events.push_back("loaded");
    }
};
FL_REGISTER_COMPONENT(Timed);

class SchedulingTest : public ::testing::Test {
protected:
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(0.1f);
    }
    fl::LogCapture log{true};
    fl::World world;
    Timed* timed = world.createObject("T")->addComponent<Timed>();
};

TEST_F(SchedulingTest, DelayedCallsRunWhenTheirGameTimeHasPassed) {
    timed->invoke("Ping", 0.25f);
    timed->invoke("Chain", 0.05f);
    EXPECT_TRUE(timed->isInvoking("Ping"));
    frames(3); // t = 0.1, 0.2, 0.3
    EXPECT_EQ(timed->events, (std::vector<std::string>{"chain", "ping@1", "ping@3"}));
    EXPECT_FALSE(timed->isInvoking(""));
}

TEST_F(SchedulingTest, TimeScaleSlowsGameTimeButNotRealTime) {
    world.time().timeScale = 0.5f;
    timed->invoke("Ping", 0.25f);
    frames(5); // game time 0.05 per frame: due at frame 5
    EXPECT_EQ(timed->events, (std::vector<std::string>{"ping@5"}));
    EXPECT_NEAR(world.time().time, 0.25, 1e-6);
    EXPECT_NEAR(world.time().realtimeSinceStartup, 0.5, 1e-6);
}

TEST_F(SchedulingTest, CancelledAndOrphanedCallsNeverRun) {
    timed->invoke("Ping", 0.1f);
    timed->cancelInvoke("Ping");
    auto* other = world.createObject("O")->addComponent<Timed>();
    other->invoke("Ping", 0.1f);
    world.destroy(&other->gameObject());
    frames(3);
    EXPECT_TRUE(timed->events.empty());
}

TEST_F(SchedulingTest, AnUnknownOperationIsAnEngineErrorNamingIt) {
    timed->invoke("NoSuchThing", 0.1f);
    EXPECT_EQ(world.errorCount(), 1);
    EXPECT_TRUE(log.contains("T:Timed: no operation named NoSuchThing"));
}

TEST_F(SchedulingTest, RoutinesWaitFramesGameTimeAndRealTime) {
    world.time().timeScale = 2.0f;  // game time runs twice as fast as real time
    timed->startRoutine(timed->waits());
    EXPECT_EQ(timed->events, (std::vector<std::string>{"begin@0"})) << "runs to its first wait at once";
    frames(8);
    // Frame wait -> frame 1; 0.5 game s at 0.2 per frame -> frame 4 (t=0.8 >= 0.2+0.5);
    // 0.5 real s at 0.1 per frame -> frame 9.
    EXPECT_EQ(timed->events, (std::vector<std::string>{"begin@0", "frame@1", "game@4"}));
    frames(1);
    EXPECT_EQ(timed->events.back(), "real@9");
}

TEST_F(SchedulingTest, RoutinesEndWithTheirOwner) {
    timed->startRoutine(timed->forever());
    frames(3);
    EXPECT_EQ(timed->counted, 4);
    timed->gameObject().setActive(false);
    frames(2);
    timed->gameObject().setActive(true);
    frames(2);
    EXPECT_EQ(timed->counted, 4) << "deactivating the object stopped the routine";

    timed->startRoutine(timed->forever());
    world.destroy(&timed->gameObject());
    frames(2);
    SUCCEED() << "a destroyed owner's routine is dropped without touching it (ASan checks)";
}

TEST_F(SchedulingTest, OperationsTakeTheirArgumentThroughTheRegistry) {
    const fl::OperationInfo* op = timed->componentClass().operation("Count");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->arg, fl::ArgType::Int);
    op->call(*timed, 3);
    op->call(*timed, std::string("wrong type is ignored"));
    EXPECT_EQ(timed->counted, 3);
}

TEST_F(SchedulingTest, GuardedCallsReachAClassByNameOrDoNothing) {
    fl::GameObject* o = &timed->gameObject();
    EXPECT_TRUE(fl::callOperation(o, "Timed", "Count", 2));
    EXPECT_EQ(timed->counted, 2);
    EXPECT_FALSE(fl::callOperation(o, "Timed", "Count")) << "missing argument";
    EXPECT_FALSE(fl::callOperation(o, "Timed", "Count", 1.5f)) << "wrong argument type";
    EXPECT_FALSE(fl::callOperation(o, "Timed", "NoSuchOp"));
    EXPECT_FALSE(fl::callOperation(o, "AbsentManager", "Count", 1));
    EXPECT_FALSE(fl::callOperation(nullptr, "Timed", "Count", 1));
    EXPECT_EQ(timed->counted, 2);
    EXPECT_EQ(world.errorCount(), 0) << "a guarded call that finds nothing is silent";
}

} // namespace
