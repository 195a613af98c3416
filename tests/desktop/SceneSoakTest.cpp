// Scene changes soaked on the real renderer and the desktop services (mixer, FFmpeg video), the way the
// game changes scene: through the loading screen, with the objects kept across loads. One round visits a
// level played to an explosion, one defused with its manual opened and a few sounds, the training, the
// gallery, then on the cheapest graphics tier the congratulations, the largest level and the bomb range,
// and settles in the main menu until the renderer's caches have let go of what the round no longer draws.
// Rounds are alike, so once the first ones have read every model, texture and clip and built every shader
// variant, a round must end holding no more than they did: GL objects of each kind, scene objects, video
// decoders, mixer clips, delayed calls and routines; and the heap may not grow by more than a per-visit
// leak of a few KiB would make it.
// FUSELAB_SOAK_ROUNDS=N runs longer by hand (each round's figures are printed).

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (its header ships with clang, not with every gcc install).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "GlObjectCounter.h"

#include "audio/AudioManager.h"
#include "bomb/BombRig.h"
#include "progression/Progression.h"
#include "progression/SceneChange.h"
#include "level/ManualView.h"
#include "platform/Engine.h"
#include "platform/sdl/FfmpegVideoService.h"
#include "platform/sdl/MixerAudioDevice.h"
#include "platform/sdl/SdlBackend.h"
#include "support/HiddenGame.h"
#include "presentation/PerformenceScaler.h"
#include "support/ProcessMemory.h"

namespace {

namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 20.0f;
constexpr int kWarmUpRounds = 2;
#if defined(__SANITIZE_ADDRESS__)
constexpr int kMeasuredRounds = 1;
#else
constexpr int kMeasuredRounds = 3;
#endif
// Frames in each scene once it runs, and in the menu at the end of a round: past the renderer's keep time
// for meshes and materials not drawn (120 frames, swept every 60).
constexpr int kFramesInScene = 10;
constexpr int kSettleFrames = 200;
// A give-up, never an expectation: a load through the loading screen takes about 30 frames.
constexpr int kMaxFramesPerChange = 2000;
// A round is eight scene visits (and eight of the loading screen): 64 KiB a round is 8 KiB a visit, so an
// hour of play that changes scene every 30 s (120 visits) would stay under 1 MiB. The heap's own noise
// between alike rounds is a few KiB.
constexpr long long kMaxHeapGrowthPerRound = 64 << 10;
// Resident memory follows the heap's fragmentation, new threads' arenas and the driver (it moves by tens of
// MiB between alike rounds): a loose second check only.
constexpr long long kMaxResidentGrowth = 64ll << 20;

// Bytes the program holds on the heap, over every malloc arena (the worker threads' too).
long long heapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    if (!out) return 0;
    malloc_info(0, out);
    std::fclose(out);
    const std::string xml(text, length);
    std::free(text);
    // The totals over all arenas follow the last arena's entry.
    const size_t totals = xml.rfind("</heap>");
    if (totals == std::string::npos) return 0;
    const auto size = [&](const char* tag) -> long long {
        const size_t at = xml.find(tag, totals);
        const size_t value = at == std::string::npos ? std::string::npos : xml.find("size=\"", at);
        return value == std::string::npos ? 0 : std::stoll(xml.substr(value + 6));
    };
    return size("<system type=\"current\"") - size("<total type=\"fast\"") - size("<total type=\"rest\"") +
           size("<total type=\"mmap\"");
#endif
}


// What a round ends holding.
struct Held {
    fltest::GlObjectCounter::Counts gl;
    size_t objects = 0, decoders = 0, clips = 0, invokes = 0, routines = 0;
    long long heap = 0, resident = 0;
};

class SceneSoak : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game_.open("soak", kFrame, [](fl::Preferences& prefs) {
            // A player on the best tier (shadows, antialiasing, post effects) with every level open.
            prefs.setInt(progression::kGraphicTear, 1);
            prefs.setInt(progression::kTraining, 1);
            prefs.setInt(progression::kLastUnlockedLevel, progression::kLastLevel);
        }));
        world_ = &game_.world();
        backend_ = &game_.backend();
        prefs_ = &game_.prefs();
        gl_.install(backend_->gl());
    }
    void TearDown() override {
        if (backend_) backend_->detachWorld();
        gl_.uninstall();
        game_.close();
    }

    void frames(int n) { fl::runFrames(*world_, *backend_, n); }

    // Changes scene the game's way and runs until the new scene has run its first frame.
    void visit(const std::string& scene) {
        progression::loadScene(*world_, scene);
        for (int i = 0; i < kMaxFramesPerChange && !(world_->activeScene() == scene && world_->sceneHasRunAFrame()); ++i)
            frames(1);
        ASSERT_EQ(world_->activeScene(), scene);
        frames(kFramesInScene);
    }

    // Camera settings of graphics tier `tier` in every scene from now on, as the benchmark's choice is.
    void tier(int tier) { scaler_->SetRenderTear(tier); }

    void round() {
        tier(1);
        ASSERT_NO_FATAL_FAILURE(visit("Level_1"));
        BombRig* rig = world_->findComponent<BombRig>();
        ASSERT_NE(rig, nullptr);
        rig->BombExplode();  // the explosion's particles, shake, sound and the lose view
        frames(50);

        ASSERT_NO_FATAL_FAILURE(visit("Level_5"));
        ManualView* manual = world_->findComponent<ManualView>();
        ASSERT_NE(manual, nullptr);
        manual->OpenManual();
        frames(5);
        manual->ScrollManual(300.0f);
        frames(5);
        manual->CloseManual();
        AudioManager* audio = AudioManager::Instance();
        ASSERT_NE(audio, nullptr);
        audio->playWirecuttersDraw();
        audio->playError();
        audio->playScrwdriverDraw();
        audio->playGeneralSelect();
        rig = world_->findComponent<BombRig>();
        ASSERT_NE(rig, nullptr);
        rig->BombDefused();
        frames(30);

        for (const char* scene : {progression::kTrainingScene, progression::kBombGallery}) ASSERT_NO_FATAL_FAILURE(visit(scene));
        // The cheapest tier draws with other shaders, samplers and no shadow map or post targets.
        tier(4);
        for (const char* scene : {progression::kCongratulations, "Level_20", "BombRange"}) ASSERT_NO_FATAL_FAILURE(visit(scene));
        tier(1);
        ASSERT_NO_FATAL_FAILURE(visit(progression::kMainMenu));
        frames(kSettleFrames);
    }

    Held held() const {
        Held h;
        h.gl = gl_.counts();
        world_->visit([&](fl::GameObject&) { return ++h.objects, true; });
        if (auto* video = dynamic_cast<fl::FfmpegVideoService*>(world_->findService<fl::VideoService>()))
            h.decoders = video->workerCount();
        if (auto* mixer = dynamic_cast<fl::MixerAudioDevice*>(world_->findService<fl::AudioDevice>()))
            h.clips = mixer->chunkCount();
        h.invokes = world_->pendingInvokeCount();
        h.routines = world_->runningRoutineCount();
        h.heap = heapBytes();
        h.resident = fltest::residentBytes();
        return h;
    }

    fltest::HiddenGame game_;
    fl::World* world_ = nullptr;
    fl::SdlBackend* backend_ = nullptr;
    fl::Preferences* prefs_ = nullptr;
    fltest::GlObjectCounter gl_;
    PerformenceScaler* scaler_ = nullptr;
};

TEST_F(SceneSoak, RoundsOfSceneChangesHoldNoMoreThanTheFirst) {
    // The splash's benchmark leaves this object behind, kept across loads, to set each scene's camera.
    fl::GameObject* scaler = world_->instantiate("PerformenceScaler");
    ASSERT_NE(scaler, nullptr);
    scaler_ = scaler->getComponent<PerformenceScaler>();
    ASSERT_NE(scaler_, nullptr);
    ASSERT_TRUE(world_->loadSceneNow(progression::kMainMenu)) << world_->lastLoadError();
    frames(2);
    ASSERT_NE(world_->findComponent<PerformenceScaler>(), nullptr) << "the scaler is kept across loads";
    ASSERT_NE(dynamic_cast<fl::FfmpegVideoService*>(world_->findService<fl::VideoService>()), nullptr);
    int measured = kMeasuredRounds;
    if (const char* rounds = std::getenv("FUSELAB_SOAK_ROUNDS")) measured = std::max(1, std::atoi(rounds) - kWarmUpRounds);

    Held warm;
    for (int r = 0; r < kWarmUpRounds; ++r) {
        ASSERT_NO_FATAL_FAILURE(round());
        const Held h = held();
        warm.gl = warm.gl.max(h.gl);
        warm.objects = std::max(warm.objects, h.objects);
        warm.decoders = std::max(warm.decoders, h.decoders);
        warm.clips = std::max(warm.clips, h.clips);
        warm.invokes = std::max(warm.invokes, h.invokes);
        warm.routines = std::max(warm.routines, h.routines);
        warm.heap = h.heap;
        warm.resident = h.resident;
    }
    ASSERT_GT(warm.gl.textures + warm.gl.buffers, 0u) << "the counter sees the renderer's objects";
    ASSERT_GT(warm.clips, 0u) << "the mixer read the game's clips";
    std::printf("[          ] after %d warm-up rounds: heap %lld KiB, resident %lld KiB; GL %s; %zu objects, %zu decoders, "
                "%zu clips\n",
                kWarmUpRounds, warm.heap / 1024, warm.resident / 1024, warm.gl.text().c_str(), warm.objects, warm.decoders,
                warm.clips);

    Held last = warm;
    for (int r = 1; r <= measured; ++r) {
        SCOPED_TRACE("round " + std::to_string(kWarmUpRounds + r));
        ASSERT_NO_FATAL_FAILURE(round());
        last = held();
        std::printf("[          ] round %d: heap %+lld KiB, resident %+lld KiB; GL %s\n", kWarmUpRounds + r,
                    (last.heap - warm.heap) / 1024, (last.resident - warm.resident) / 1024, last.gl.text().c_str());
        EXPECT_TRUE(warm.gl.covers(last.gl)) << "GL objects pile up: " << last.gl.text() << " after warm-up " << warm.gl.text();
        EXPECT_LE(last.objects, warm.objects) << "scene objects pile up";
        EXPECT_LE(last.decoders, warm.decoders) << "video decoders pile up";
        EXPECT_LE(last.clips, warm.clips) << "mixer clips pile up";
        EXPECT_LE(last.invokes, warm.invokes) << "delayed calls pile up";
        EXPECT_LE(last.routines, warm.routines) << "routines pile up";
    }
    EXPECT_LT(last.heap - warm.heap, kMaxHeapGrowthPerRound * measured) << "the heap grew";
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(last.resident - warm.resident, kMaxResidentGrowth) << "resident memory grew";
#endif
    EXPECT_EQ(world_->errorCount(), 0);
}

} // namespace
