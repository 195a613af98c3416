// What starting the music costs on the real desktop backend and mixer: the splash to the main menu (the
// intro starts), then the hand-over to the looping music, one frame at a time. Figures only, printed for
// whoever tunes the mixer: the wall time of the frame that starts each piece against a usual frame, the
// bytes the mixer holds decoded, and the process's resident memory once the music plays. What it asserts
// is that the music starts on the frames it should and plays.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioManager.h"
#include "platform/Engine.h"
#include "platform/sdl/MixerAudioDevice.h"
#include "platform/sdl/SdlBackend.h"
#include "support/HiddenGame.h"
#include "progression/Progression.h"

namespace {

namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 30.0f;
// Give-ups, never expectations.
constexpr int kMaxFrames = 3000;
constexpr auto kMaxSplashWait = std::chrono::seconds(60);

// Kilobytes from /proc/self/status: "VmRSS" now, "VmHWM" the peak.
long statusKb(const char* key) {
    long kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t keyLength = std::char_traits<char>::length(key);
        while (std::fgets(line, sizeof line, f))
            if (std::string(line).compare(0, keyLength, key) == 0) kb = std::strtol(line + keyLength + 1, nullptr, 10);
        std::fclose(f);
    }
    return kb;
}

class MusicStartCost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game_.open("music-cost", kFrame, [](fl::Preferences& prefs) {
            // Benchmarked and trained: the splash goes straight to the menu.
            prefs.setInt(progression::kGraphicTear, 4);
            prefs.setInt(progression::kTraining, 1);
        }));
        world_ = &game_.world();
        backend_ = &game_.backend();
        prefs_ = &game_.prefs();
        mixer_ = dynamic_cast<fl::MixerAudioDevice*>(world_->findService<fl::AudioDevice>());
        ASSERT_NE(mixer_, nullptr);
    }
    void TearDown() override {
        game_.close();
    }

    // One frame; its wall time in milliseconds.
    double frame() {
        const auto from = std::chrono::steady_clock::now();
        EXPECT_EQ(fl::runFrames(*world_, *backend_, 1), 1);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
    }
    static double median(std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    }

    fltest::HiddenGame game_;
    fl::World* world_ = nullptr;
    fl::SdlBackend* backend_ = nullptr;
    fl::Preferences* prefs_ = nullptr;
    fl::MixerAudioDevice* mixer_ = nullptr;
};

TEST_F(MusicStartCost, FramesThatStartTheMusic) {
    ASSERT_TRUE(world_->loadSceneNow(progression::kSplashScreen)) << world_->lastLoadError();
    AudioManager* manager = AudioManager::Instance();
    ASSERT_NE(manager, nullptr);
    fl::AudioSource* music = manager->musicSource.get();
    ASSERT_NE(music, nullptr);

    // The splash: frames until the intro sounds. The splash waits for its video, which decodes on a
    // thread of its own in real time: on a busy machine many fast frames may pass first.
    std::vector<double> usual;
    double introFrame = 0.0;
    const auto giveUp = std::chrono::steady_clock::now() + kMaxSplashWait;
    while (music->voice() == 0 && std::chrono::steady_clock::now() < giveUp) {
        const double ms = frame();
        (music->voice() == 0 ? usual.push_back(ms) : void(introFrame = ms));
        // The splash's video opens on a thread of its own while the video module loads, and holds its
        // time until its first picture: give it real time between the (measured) frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(music->voice(), 0u) << "the intro never started";
    ASSERT_EQ(music->clip.path, manager->intro.path);
    for (int i = 0; i < 30; ++i) usual.push_back(frame());
    EXPECT_TRUE(music->isPlaying());
    const long introRss = statusKb("VmRSS");
    const size_t introBytes = mixer_->chunkBytes();

    // The hand-over: the manager loops the main music on the first frame the music source is silent.
    for (int i = 0; !manager->introFinished && i < kMaxFrames; ++i) usual.push_back(frame());
    ASSERT_TRUE(manager->introFinished);
    music->stop();
    const double loopFrame = frame();
    ASSERT_EQ(music->clip.path, manager->loop.path);
    EXPECT_TRUE(music->isPlaying());
    for (int i = 0; i < 30; ++i) usual.push_back(frame());
    EXPECT_TRUE(music->isPlaying());

    std::printf("[ figures  ] other frames: median %.3f ms, slowest %.3f ms; the frame starting the intro %.3f ms, "
                "the loop %.3f ms\n",
                median(usual), *std::max_element(usual.begin(), usual.end()), introFrame, loopFrame);
    std::printf("[ figures  ] decoded clip bytes: %.1f MiB with the intro, %.1f MiB with the loop\n",
                static_cast<double>(introBytes) / (1 << 20), static_cast<double>(mixer_->chunkBytes()) / (1 << 20));
    std::printf("[ figures  ] resident: %.1f MiB with the intro, %.1f MiB with the loop, peak %.1f MiB\n",
                static_cast<double>(introRss) / 1024, static_cast<double>(statusKb("VmRSS")) / 1024,
                static_cast<double>(statusKb("VmHWM")) / 1024);
    EXPECT_EQ(world_->errorCount(), 0);
}

} // namespace
