// The SDL_mixer device on SDL's dummy driver: real clips through AudioSource, real channels, real time.

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#include <SDL2/SDL_mixer.h>
#pragma GCC diagnostic pop

#include "platform/Engine.h"
#include "platform/sdl/MixerAudioDevice.h"
#include "MixerWorld.h"
#include "support/TestContent.h"

namespace {

// Clip lengths in seconds, from which the tests derive how long to run and wait.
constexpr double kClick = 0.2;  // content/audio/click.wav
constexpr double kTone = 1.0;   // content/audio/tone.ogg

// A Sun AU file of silence: libavformat reads it (so the clip has a length), SDL_mixer does not.
std::string auFile(double seconds) {
    const uint32_t rate = 22050;
    // Two bytes per sample: 0.5 s gives 11025 samples and 22050 bytes.
    const uint32_t bytes = static_cast<uint32_t>(seconds * rate) * 2;
    std::string out;
    // Six words of four bytes make up the 24-byte header, whose size is the second word. Each is
    // written highest byte first, so 24 becomes 0, 0, 0, 24.
    for (uint32_t word : {0x2e736e64u, 24u, bytes, 3u, rate, 1u})
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((word >> shift) & 0xffu);
    out.append(bytes, '\0');
    return out;
}

// Gives each test its own world with a mixer device installed. The device plays in real time while
// frames are stepped by hand, so the tests wait on the clock through waitFor() or run() rather
// than count frames.
class MixerAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fltest::installMixer(world, content, mixer));
    }

    // Makes a new object on each call and only sets the clip; the caller starts it.
    fl::AudioSource* source(const std::string& name, const std::string& clip) {
        auto* s = world.createObject(name)->addComponent<fl::AudioSource>();
        s->clip.path = clip;
        return s;
    }
    // Steps frames in real time until `done` holds or `seconds` pass.
    bool waitFor(const std::function<bool()>& done, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            // Each pass advances the world by 1/60 s but sleeps for only 5 ms, so world time can
            // run ahead of the clock. The limit counts real time.
            world.step(1.0f / 60.0f);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Lets `seconds` of real time pass, frames stepping.
    void run(double seconds) { waitFor([] { return false; }, seconds); }
    // Asks SDL_mixer itself, as a check on what the sources claim. Mix_AllocateChannels(-1)
    // returns the number of channels without changing it, and Mix_Playing also counts paused
    // channels.
    static std::vector<int> playingChannels() {
        std::vector<int> out;
        for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch)
            if (Mix_Playing(ch)) out.push_back(ch);
        return out;
    }

    // Declared before the world so that it is in place when the world is built and still there
    // when it is destroyed. The world in turn is built from `content`, which therefore comes
    // before it.
    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
    // Filled in by installMixer() in SetUp(); the fixture does not delete it.
    fl::MixerAudioDevice* mixer = nullptr;
};

TEST_F(MixerAudioTest, WavAndOggClipsPlayToTheirEnd) {
    struct Case { const char* clip; double seconds; };
    for (const Case& c : {Case{"audio/click.wav", kClick}, Case{"audio/tone.ogg", kTone}}) {
        SCOPED_TRACE(c.clip);
        fl::AudioSource* s = source("Player", c.clip);
        // The second round shows that a source which has ended can start again from the beginning.
        for (int round = 0; round < 2; ++round) {
            s->play();
            EXPECT_TRUE(s->isPlaying());
            EXPECT_EQ(playingChannels().size(), 1u);
            EXPECT_GE(s->time(), 0.0);
            EXPECT_LE(s->time(), c.seconds + 1e-6);
            EXPECT_TRUE(waitFor([&] { return !s->isPlaying(); }, c.seconds + 3.0)) << "never ended";
            EXPECT_EQ(s->time(), 0.0);
            // The channel gets up to a second more to fall silent after the source has reported
            // its end.
            EXPECT_TRUE(waitFor([] { return playingChannels().empty(); }, 1.0));
        }
    }
    // Four plays of two files leave two chunks.
    EXPECT_EQ(mixer->chunkCount(), 2u) << "each clip read once";
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(MixerAudioTest, OneShotsOverlapOnTheirOwnChannels) {
    fl::AudioSource* s = source("Panel", "audio/tone.ogg");
    s->play();
    s->playOneShotFile("audio/click.wav");
    s->playOneShotFile("audio/click.wav");
    EXPECT_EQ(s->oneShotsPlaying(), 2);
    // One channel for the clip and one for each of the two one-shots.
    EXPECT_EQ(playingChannels().size(), 3u);
    EXPECT_TRUE(waitFor([&] { return s->oneShotsPlaying() == 0; }, 3.0));
    // Relies on the clicks (0.2 s) ending well before the tone (1 s).
    EXPECT_TRUE(s->isPlaying()) << "the clip goes on under the one-shots";
    EXPECT_TRUE(waitFor([] { return playingChannels().size() == 1; }, 1.0));

    // Many at once: channels grow.
    for (int i = 0; i < 40; ++i) s->playOneShotFile("audio/click.wav");
    EXPECT_EQ(s->oneShotsPlaying(), 40);
    // The tone is still playing, so forty one-shots bring the need to 41 channels.
    EXPECT_GE(mixer->channelCount(), 41);
    EXPECT_EQ(world.errorCount(), 0);
}

// Clips played once (a spoken line) do not stay decoded for good: idle ones past the budget go, the
// least recently started first, and are read again when played again; a playing clip is never freed.
TEST_F(MixerAudioTest, IdleClipsPastTheBudgetAreFreedAndReadAgain) {
    // Looping keeps this clip in use for the whole test, so it must never be freed.
    fl::AudioSource* hum = source("Hum", "audio/tone.ogg");
    hum->loop = true;
    hum->play();
    ASSERT_TRUE(hum->isPlaying());
    // Taken while the tone is the only clip loaded, so this is the size of the tone alone.
    const size_t tone = mixer->chunkBytes();
    ASSERT_GT(tone, 0u);
    // Remembered so that the end of the test can tell an undisturbed voice from one that was
    // restarted or reloaded.
    const int humChannel = mixer->channelOf(hum->voice());
    Mix_Chunk* humChunk = Mix_GetChunk(humChannel);
    // Room for the tone and the click (0.2 s), not for the click and the double beep (0.32 s) as well.
    const size_t budget = tone + static_cast<size_t>(0.26 * fl::MixerAudioDevice::kRate * 4);
    mixer->setClipBudget(budget);

    fl::AudioSource* panel = source("Panel", "audio/click.wav");
    panel->playOneShotFile("audio/click.wav");
    EXPECT_EQ(mixer->chunkCount(), 2u);
    EXPECT_LE(mixer->chunkBytes(), budget);
    ASSERT_TRUE(waitFor([&] { return panel->oneShotsPlaying() == 0; }, kClick + 3.0));

    panel->playOneShotFile("audio/beepx2.ogg");
    // The beep plays although it does not fit: the budget decides what idle clips may stay, not
    // what may play.
    EXPECT_EQ(panel->oneShotsPlaying(), 1);
    EXPECT_EQ(mixer->chunkCount(), 2u) << "the idle click went for the beep";
    ASSERT_TRUE(waitFor([&] { return panel->oneShotsPlaying() == 0; }, 3.0));
    // One more frame after the beep has ended, in which the device can drop it.
    world.step(1.0f / 60.0f);
    EXPECT_EQ(mixer->chunkCount(), 1u) << "the beep, over the budget, goes once it has played";
    EXPECT_EQ(mixer->chunkBytes(), tone);

    EXPECT_TRUE(hum->isPlaying()) << "the playing clip is kept";
    // The same channel and the same chunk: the hum went on without a restart while other clips
    // came and went.
    EXPECT_EQ(mixer->channelOf(hum->voice()), humChannel);
    EXPECT_EQ(Mix_GetChunk(humChannel), humChunk);
    EXPECT_EQ(Mix_Playing(humChannel), 1);

    panel->playOneShotFile("audio/click.wav");
    EXPECT_EQ(panel->oneShotsPlaying(), 1) << "a freed clip is read again";
    EXPECT_EQ(mixer->chunkCount(), 2u);
    EXPECT_LE(mixer->chunkBytes(), budget);
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(MixerAudioTest, LoopingKeepsPlayingAndCanBeTurnedOffOrOnLive) {
    fl::AudioSource* s = source("Hum", "audio/click.wav");
    s->loop = true;
    s->play();
    // Three clip lengths, 0.6 s: a click played once would be over long before.
    run(3 * kClick);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(playingChannels().size(), 1u);
    EXPECT_LT(s->time(), kClick + 1e-6) << "time wraps";

    s->loop = false;  // the pass that plays ends it
    EXPECT_TRUE(waitFor([&] { return !s->isPlaying(); }, kClick + 3.0));
    EXPECT_TRUE(waitFor([] { return playingChannels().empty(); }, 1.0));

    s->play();
    s->loop = true;  // turned on while it plays once
    run(3 * kClick);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(playingChannels().size(), 1u);
    s->stop();
    EXPECT_FALSE(s->isPlaying());
    // Checked without waiting: stop() silences the channel at once.
    EXPECT_TRUE(playingChannels().empty());
}

TEST_F(MixerAudioTest, PauseHoldsTheChannelAndTheClock) {
    fl::AudioSource* s = source("Tone", "audio/tone.ogg");
    s->play();
    // Far enough in for the time to be above zero, and well short of the tone's 1 s.
    run(0.1);
    s->pause();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(s->isPaused());
    // With -1 this returns the number of paused channels, not a yes or no.
    EXPECT_EQ(Mix_Paused(-1), 1);
    const double held = s->time();
    EXPECT_GT(held, 0.0);
    run(kTone + 0.2);  // longer than the clip: a paused voice does not end
    EXPECT_DOUBLE_EQ(s->time(), held);
    EXPECT_TRUE(s->isPaused());

    s->unPause();
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(Mix_Paused(-1), 0);
    // Playback resumes and reaches its end, so pausing did not lose the voice.
    EXPECT_TRUE(waitFor([&] { return !s->isPlaying(); }, kTone + 3.0));
}

TEST_F(MixerAudioTest, VolumeAndMuteReachTheChannel) {
    fl::AudioSource* s = source("Tone", "audio/tone.ogg");
    s->volume = 0.5f;
    s->play();
    ASSERT_EQ(playingChannels().size(), 1u);
    // Stays valid through the cases below, since a volume change or mute leaves the voice on its
    // channel.
    const int channel = playingChannels()[0];
    struct Case { float volume; bool mute; int mixer; };
    // SDL_mixer volumes run from 0 to 128: 0.5 becomes 64 and 0.25 becomes 32. A volume of 3 is
    // held at 128, and mute gives 0 whatever the volume is.
    for (const Case& c : {Case{0.5f, false, 64}, Case{0.25f, false, 32}, Case{1.0f, false, 128}, Case{1.0f, true, 0},
                          Case{3.0f, false, 128}, Case{0.0f, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " mute " << c.mute);
        s->volume = c.volume;
        s->mute = c.mute;
        world.step(1.0f / 60.0f);  // handed over in the after-frame step
        // Passing -1 reads the volume without setting it.
        EXPECT_EQ(Mix_Volume(channel, -1), c.mixer);
        EXPECT_TRUE(s->isPlaying()) << "muted still plays";
    }
    s->volume = 0.25f;
    s->mute = false;
    s->playOneShotFile("audio/click.wav");
    world.step(1.0f / 60.0f);
    // The one-shot is found as the playing channel that is not the clip's.
    int oneShot = -1;
    for (int ch : playingChannels())
        if (ch != channel) oneShot = ch;
    ASSERT_NE(oneShot, -1);
    // 0.25 * 128 = 32: a one-shot takes on its source's volume.
    EXPECT_EQ(Mix_Volume(oneShot, -1), 32);
}

TEST_F(MixerAudioTest, ClipsThatCannotPlayAreReportedOnce) {
    // Missing: the library refuses it, nothing plays.
    fl::AudioSource* missing = source("Missing", "audio/missing.wav");
    missing->play();
    missing->play();
    EXPECT_FALSE(missing->isPlaying());
    // Two calls to play(), one error.
    EXPECT_EQ(world.errorCount(), 1);
    EXPECT_TRUE(log.contains("missing.wav"));

    // Readable as media but not by the mixer: one error, then silence for the clip's length.
    content.file("audio/silence.au", auFile(0.5));
    fl::AudioSource* foreign = source("Foreign", "audio/silence.au");
    foreign->play();
    foreign->play();
    // The count covers the whole world: one error for the missing clip and one for this one,
    // despite four calls to play().
    EXPECT_EQ(world.errorCount(), 2);
    EXPECT_TRUE(log.contains("silence.au: the mixer cannot read this audio clip"));
    // The source keeps time from the clip's known length while no channel sounds, so code waiting
    // for it to end still works.
    EXPECT_TRUE(foreign->isPlaying());
    EXPECT_TRUE(playingChannels().empty());
    EXPECT_TRUE(waitFor([&] { return !foreign->isPlaying(); }, 3.0));
    EXPECT_EQ(world.errorCount(), 2);
}

TEST(MixerAudio, OnlyOneDeviceOpensAtATime) {
    // The last argument 0 keeps a driver that is already set in the environment. This must come
    // before the device is opened, which is when SDL reads it.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Declared before the devices, so it is destroyed after them.
    fl::World world;
    std::string error;
    auto first = fl::MixerAudioDevice::create(world, error);
    ASSERT_TRUE(first) << error;
    auto second = fl::MixerAudioDevice::create(world, error);
    EXPECT_FALSE(second);
    EXPECT_NE(error.find("already open"), std::string::npos) << error;
    // Destroying the device releases the single slot, and the next create() succeeds.
    first.reset();
    error.clear();
    auto again = fl::MixerAudioDevice::create(world, error);
    EXPECT_TRUE(again) << error;
}

} // namespace
