// The game's music on the real desktop backend and mixer: from the splash to the main menu, then through
// every numbered level the way the game changes scene (the loading screen), one frame at a time. Once
// the intro has handed over to the looping main music, that music must sound in every frame, on the
// same voice and the same mixer channel, never started again, with one AudioManager in every scene.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#include <SDL2/SDL_mixer.h>
#pragma GCC diagnostic pop

#include "audio/AudioManager.h"
#include "frontend/LoadingScreenManager.h"
#include "platform/Engine.h"
#include "platform/sdl/MixerAudioDevice.h"
#include "platform/sdl/SdlBackend.h"
#include "support/HiddenGame.h"
#include "progression/Progression.h"
#include "progression/SceneChange.h"

namespace {

namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 30.0f;
// Frames to stay in a level once the loading screen has gone.
constexpr int kFramesInLevel = 5;
// Give-ups, never expectations: the intro is about 131 s of real time, a load a few frames.
constexpr int kMaxFramesPerChange = 3000;
constexpr auto kMaxIntroWait = std::chrono::seconds(240);

// Follows the music's mixer channel from the audio thread: the bytes it mixes, and whether SDL_mixer
// let the channel go (halted, finished or started over all end a registered effect).
struct ChannelWatch {
    std::atomic<long long> bytes{0};
    std::atomic<int> ended{0};

    static void SDLCALL onMix(int, void*, int len, void* self) { static_cast<ChannelWatch*>(self)->bytes += len; }
    static void SDLCALL onDone(int, void* self) { ++static_cast<ChannelWatch*>(self)->ended; }
};

class MusicAcrossScenes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game_.open("music", kFrame, [](fl::Preferences& prefs) {
            // A player who has benchmarked and trained: the splash goes straight to the menu.
            prefs.setInt(progression::kGraphicTear, 4);
            prefs.setInt(progression::kTraining, 1);
            prefs.setFloat(progression::kMusicVolume, 0.5f);
            prefs.setFloat(progression::kSfxVolume, 0.5f);
        }));
        world_ = &game_.world();
        backend_ = &game_.backend();
        prefs_ = &game_.prefs();
        mixer_ = dynamic_cast<fl::MixerAudioDevice*>(world_->findService<fl::AudioDevice>());
        ASSERT_NE(mixer_, nullptr) << "the backend installs the mixer";
    }
    void TearDown() override {
        if (watching_) Mix_UnregisterEffect(watchedChannel_, &ChannelWatch::onMix);
        game_.close();
    }

    bool frame() { return fl::runFrames(*world_, *backend_, 1) == 1; }

    // Objects named "AudioManager", and AudioManager components, anywhere in the scene.
    std::pair<int, int> managers() const {
        int objects = 0, components = 0;
        world_->visit([&](fl::GameObject& o) {
            if (o.name() == "AudioManager") ++objects;
            if (o.getComponent<AudioManager>()) ++components;
            return true;
        });
        return {objects, components};
    }

    // Starts following the music voice that plays now, on its mixer channel.
    void watchMusic() {
        music_ = manager_->musicSource.get();
        ASSERT_NE(music_, nullptr);
        voice_ = music_->voice();
        ASSERT_NE(voice_, 0u);
        watchedChannel_ = mixer_->channelOf(voice_);
        ASSERT_GE(watchedChannel_, 0);
        chunk_ = Mix_GetChunk(watchedChannel_);
        ASSERT_NE(chunk_, nullptr) << "the main music is read by the mixer";
        length_ = music_->clipLength();
        ASSERT_GT(length_, 1.0);
        ASSERT_NO_FATAL_FAILURE(watchChannel());
    }
    // Counts what the channel mixes from now on, from the clip's time now.
    void watchChannel() {
        watch_.ended = 0;
        ASSERT_NE(Mix_RegisterEffect(watchedChannel_, &ChannelWatch::onMix, &ChannelWatch::onDone, &watch_), 0)
            << Mix_GetError();
        watching_ = true;
        lastTime_ = music_->time();
        passStart_ = lastTime_;
        passBytes_ = watch_.bytes;
    }
    // Clip seconds the channel has reached, by what the mixer mixed on it.
    double mixedUpTo() const {
        int rate = 0, channels = 0;
        Uint16 format = 0;
        if (Mix_QuerySpec(&rate, &format, &channels) == 0) return 0.0;
        const double bytesPerSecond = static_cast<double>(rate) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
        return passStart_ + static_cast<double>(watch_.bytes - passBytes_) / bytesPerSecond;
    }

    // The checks of every frame once the main music plays.
    void checkMusic(const std::string& where) {
        SCOPED_TRACE(where);
        const auto [objects, components] = managers();
        ASSERT_EQ(objects, 1) << "one AudioManager object in " << world_->activeScene();
        ASSERT_EQ(components, 1);
        ASSERT_EQ(AudioManager::Instance(), manager_) << "the first manager is kept";
        ASSERT_EQ(manager_->musicSource.get(), music_);

        ASSERT_TRUE(music_->isPlaying()) << "the music stopped in " << world_->activeScene();
        ASSERT_EQ(music_->clip.path, manager_->loop.path);
        ASSERT_TRUE(music_->loop);
        ASSERT_EQ(music_->voice(), voice_) << "the music was started again";
        ASSERT_EQ(mixer_->channelOf(voice_), watchedChannel_);

        if (watching_ && watch_.ended != 0) {
            // The manager turns loop on after play, so the first pass plays once and the device starts the
            // channel again looped at its end, up to a frame later: fine once, after the whole clip.
            const double mixed = mixedUpTo();
            ASSERT_GT(mixed, length_ - 0.5) << "the mixer channel was let go at " << mixed << " s of " << length_;
            ASSERT_FALSE(relaunched_) << "the channel was started over more than once";
            relaunched_ = true;
            watching_ = false;
        }
        if (!watching_) {
            if (Mix_Playing(watchedChannel_) == 0 && silentFrames_++ == 0) return;
            ASSERT_NO_FATAL_FAILURE(watchChannel());
        }
        ASSERT_EQ(Mix_Playing(watchedChannel_), 1) << "the mixer channel fell silent";
        ASSERT_EQ(Mix_GetChunk(watchedChannel_), chunk_);

        const double now = music_->time();
        if (now < lastTime_) {
            ASSERT_GT(lastTime_, length_ / 2) << "the music went back from " << lastTime_ << " to " << now;
        }
        lastTime_ = now;
    }

    fltest::HiddenGame game_;
    fl::World* world_ = nullptr;
    fl::SdlBackend* backend_ = nullptr;
    fl::Preferences* prefs_ = nullptr;
    fl::MixerAudioDevice* mixer_ = nullptr;

    AudioManager* manager_ = nullptr;
    fl::AudioSource* music_ = nullptr;
    fl::VoiceId voice_ = 0;
    int watchedChannel_ = -1;
    Mix_Chunk* chunk_ = nullptr;
    double length_ = 0.0;
    double lastTime_ = 0.0;
    double passStart_ = 0.0;     // clip seconds when the channel was last watched from
    long long passBytes_ = 0;    // bytes mixed by then
    bool watching_ = false;      // the effect is on the channel's current run
    bool relaunched_ = false;
    int silentFrames_ = 0;
    ChannelWatch watch_;
};

TEST_F(MusicAcrossScenes, MainMusicGoesOnThroughEveryLevel) {
    ASSERT_TRUE(world_->loadSceneNow(progression::kSplashScreen)) << world_->lastLoadError();
    manager_ = AudioManager::Instance();
    ASSERT_NE(manager_, nullptr);
    ASSERT_NE(manager_->musicSource.get(), nullptr);

    int frames = 0;
    // The splash's video opens on a thread of its own while the video module loads, and holds its time
    // until its first picture: frames here take no time at all, so give it some.
    while (world_->activeScene() != progression::kMainMenu && frames++ < kMaxFramesPerChange) {
        ASSERT_TRUE(frame());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(world_->activeScene(), progression::kMainMenu) << "the splash went elsewhere";
    ASSERT_TRUE(manager_->introFinished);

    // The intro plays out in real time on the menu, once; the manager then switches to the loop.
    fl::AudioSource* music = manager_->musicSource.get();
    ASSERT_EQ(music->clip.path, manager_->intro.path);
    const fl::VoiceId intro = music->voice();
    ASSERT_NE(intro, 0u) << "the splash started the intro";
    const auto giveUp = std::chrono::steady_clock::now() + kMaxIntroWait;
    while (music->clip.path != manager_->loop.path && std::chrono::steady_clock::now() < giveUp) {
        ASSERT_EQ(music->voice(), intro) << "the intro was started again";
        ASSERT_EQ(managers(), std::make_pair(1, 1));
        ASSERT_TRUE(frame());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(music->clip.path, manager_->loop.path) << "the intro never handed over";
    ASSERT_NO_FATAL_FAILURE(watchMusic());
    ASSERT_NO_FATAL_FAILURE(checkMusic("menu"));

    std::set<std::string> scenesSeen;
    for (int level = 1; level <= progression::kLastLevel; ++level) {
        const std::string target = progression::levelScene(level);
        progression::loadScene(*world_, target);
        frames = 0;
        // Until the level has taken over from the loading screen.
        while ((world_->activeScene() != target || world_->findComponent<LoadingScreenManager>()) &&
               frames++ < kMaxFramesPerChange) {
            ASSERT_TRUE(frame());
            scenesSeen.insert(world_->activeScene());
            ASSERT_NO_FATAL_FAILURE(checkMusic(target + " loading"));
        }
        ASSERT_EQ(world_->activeScene(), target);
        for (int i = 0; i < kFramesInLevel; ++i) {
            ASSERT_TRUE(frame());
            ASSERT_NO_FATAL_FAILURE(checkMusic(target));
        }
        ASSERT_EQ(world_->errorCount(), 0) << "in " << target;
    }
    EXPECT_TRUE(scenesSeen.count(progression::kLoadingScreen));
    EXPECT_EQ(scenesSeen.size(), static_cast<size_t>(progression::kLastLevel) + 1) << "every level and the loading screen";
    EXPECT_GT(watch_.bytes.load(), 0) << "the mixer mixed the music's channel";
    EXPECT_EQ(world_->errorCount(), 0);
}

} // namespace
