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
    // Two timed waits, on schedule or not, with a frame wait between them or not.
    fl::Routine twoWaits(bool onSchedule, bool frameBetween, float first, float second) {
        auto wait = [&](float s) { return onSchedule ? fl::waitSecondsOnSchedule(s) : fl::waitSeconds(s); };
        co_await wait(first);
        events.push_back("first@" + fl::toText(world().time().time));
        if (frameBetween) co_await fl::nextFrame();
        co_await wait(second);
        events.push_back("second@" + fl::toText(world().time().time));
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

// Waits end on the first frame at or past their time. With frames of 0.25 s a 0.3 s wait ends at 0.5, 0.2
// late: a plain wait after it starts from there, an on-schedule one gives the 0.2 back (never more than
// its own length), also across a frame wait.
TEST_F(SchedulingTest, OnScheduleWaitsGiveBackHowLateTheLastWaitEnded) {
    struct Case {
        bool onSchedule, frameBetween;
        float second;
        const char* secondEnds;
    };
    const Case cases[] = {
        {false, false, 0.3f, "1"},  {true, false, 0.3f, "0.75"},  // due 0.8 / 0.6
        {false, true, 0.3f, "1.25"}, {true, true, 0.3f, "1"},     // from 0.75: due 1.05 / 0.85
        {true, false, 0.1f, "0.75"},                               // due at once: the next frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.onSchedule ? "on schedule" : "plain") + (c.frameBetween ? ", a frame between" : ""));
        fl::World w;
        auto* t = w.createObject("T")->addComponent<Timed>();
        t->startRoutine(t->twoWaits(c.onSchedule, c.frameBetween, 0.3f, c.second));
        for (int i = 0; i < 8; ++i) w.step(0.25f);
        ASSERT_EQ(t->events.size(), 2u);
        EXPECT_EQ(t->events[0], "first@0.5");
        EXPECT_EQ(t->events[1], std::string("second@") + c.secondEnds);
    }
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
