// Soak runs: one simulated hour (216,000 frames at 60 fps) of a timed level that explodes, of an untimed
// one that keeps running, and of the main menu. After five minutes of warm-up, resident memory may not grow by a megabyte, and delayed calls and routines may not
// pile up. The sanitizer build runs ten simulated minutes and skips the memory figure, which its
// quarantine and shadow memory make meaningless.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "bomb/BombRig.h"
#include "platform/Engine.h"
#include "platform/headless/HeadlessBackend.h"
#include "progression/SceneChange.h"
#include "support/ProcessMemory.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr long long kFrames = 36'000;
constexpr bool kMeasureMemory = false;
#else
constexpr long long kFrames = 216'000;
constexpr bool kMeasureMemory = true;
#endif
// Long enough for a timed level to reach its explosion, whose effects allocate once.
constexpr long long kWarmUp = 18'000;
constexpr long long kSampleEvery = 6'000;
constexpr long kMaxGrowthBytes = 1L << 20;

// Counts log lines without keeping them, so the log itself cannot look like a leak.
class LogCounter {
public:
    LogCounter() : sink_(fl::Log::addSink([this](std::string_view) { ++lines_; })) { fl::Log::setStdout(false); }
    ~LogCounter() {
        fl::Log::removeSink(sink_);
        fl::Log::setStdout(true);
    }
    LogCounter(const LogCounter&) = delete;
    LogCounter& operator=(const LogCounter&) = delete;
    long long lines() const { return lines_; }

private:
    long long lines_ = 0;
    int sink_;
};

// The counts the soak watches: the lose view's controls are one delayed call, the loading screen's
// load one routine, and both are gone once done.
TEST(PendingWork, CountsFollowDelayedCallsAndRoutines) {
    fl::LogCapture log(true);
    fl::Preferences prefs;
    fl::World world(fl::Content(FUSELAB_CONTENT_DIR), &prefs);
    auto seconds = [&](float s) {
        for (int i = 0; i < static_cast<int>(s * 60.0f); ++i) world.step(1.0f / 60.0f);
    };
    ASSERT_TRUE(world.loadSceneNow("Level_1")) << world.lastLoadError();
    seconds(0.5f);
    ASSERT_EQ(world.pendingInvokeCount(), 0u);
    ASSERT_EQ(world.runningRoutineCount(), 0u);
    world.findComponent<BombRig>()->BombExplode();
    EXPECT_EQ(world.pendingInvokeCount(), 1u);
    seconds(2.5f);
    EXPECT_EQ(world.pendingInvokeCount(), 0u);

    progression::loadScene(world, "MainMenu");
    for (int i = 0; i < 600 && world.activeScene() != "LoadingScreen"; ++i) world.step(1.0f / 60.0f);
    seconds(0.1f);
    EXPECT_EQ(world.runningRoutineCount(), 1u);
    for (int i = 0; i < 6000 && world.activeScene() != "MainMenu"; ++i) world.step(1.0f / 60.0f);
    ASSERT_EQ(world.activeScene(), "MainMenu");
    seconds(0.1f);
    EXPECT_EQ(world.runningRoutineCount(), 0u);
}

class SoakTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SoakTest, AnHourOfPlayKeepsMemoryAndPendingWorkFlat) {
    const std::string& scene = GetParam();
    LogCounter log;
    fl::Preferences prefs;
    fl::World world(fl::Content(FUSELAB_CONTENT_DIR), &prefs);
    fl::HeadlessBackend backend(60);
    ASSERT_TRUE(world.loadSceneNow(scene)) << world.lastLoadError();

    long warmResident = 0, peakResident = 0;
    std::string samples; // growth over warm-up in KiB, every 100 simulated seconds
    size_t warmInvokes = 0, warmRoutines = 0, peakInvokes = 0, peakRoutines = 0, lateInvokes = 0, lateRoutines = 0;
    for (long long f = 0; f < kFrames; ++f) {
        world.step(backend.frameSeconds(world));
        const size_t invokes = world.pendingInvokeCount(), routines = world.runningRoutineCount();
        if (f < kWarmUp) {
            warmInvokes = std::max(warmInvokes, invokes);
            warmRoutines = std::max(warmRoutines, routines);
            continue;
        }
        if (f == kWarmUp) warmResident = fltest::residentBytes();
        peakInvokes = std::max(peakInvokes, invokes);
        peakRoutines = std::max(peakRoutines, routines);
        // The last sixth of the run may hold no more pending work than the warm-up did.
        if (f >= kFrames - kFrames / 6) {
            lateInvokes = std::max(lateInvokes, invokes);
            lateRoutines = std::max(lateRoutines, routines);
        }
        if (f % kSampleEvery == 0 || f == kFrames - 1) {
            const long now = fltest::residentBytes();
            peakResident = std::max(peakResident, now);
            samples += fmt::format(" {}", (now - warmResident) / 1024);
        }
    }
    const long growth = peakResident - warmResident;
    std::printf("[          ] %s: %lld frames, resident %ld KiB after warm-up, growth %ld KiB; pending calls %zu "
                "(warm-up %zu), routines %zu (warm-up %zu); %lld log lines; %d errors; ends in %s\n",
                scene.c_str(), kFrames, warmResident / 1024, growth / 1024, peakInvokes, warmInvokes, peakRoutines,
                warmRoutines, log.lines(), world.errorCount(), world.activeScene().c_str());
    std::printf("[          ] growth samples (KiB):%s\n", samples.c_str());

    EXPECT_EQ(world.errorCount(), 0);
    EXPECT_EQ(world.activeScene(), scene);
    if (const BombRig* rig = world.findComponent<BombRig>()) {
        // The timed bomb has gone off and stays stopped; the untimed one is still waiting for the player.
        EXPECT_EQ(rig->lastOutcome, rig->BombHasTimer ? 2 : 0);
        EXPECT_EQ(rig->Pause, rig->BombHasTimer);
    }
    EXPECT_LE(lateInvokes, warmInvokes) << "delayed calls pile up";
    EXPECT_LE(lateRoutines, warmRoutines) << "routines pile up";
    EXPECT_LE(peakInvokes, warmInvokes + 8);
    EXPECT_LE(peakRoutines, warmRoutines + 8);
    if (kMeasureMemory) {
        EXPECT_LT(growth, kMaxGrowthBytes) << "resident memory grew by " << growth << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(LevelsAndMenu, SoakTest, ::testing::Values("Level_5", "Level_18", "MainMenu"));

} // namespace
