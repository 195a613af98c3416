// Long clips on the SDL_mixer device stream instead of being decoded whole: real clips through
// AudioSource, real channels, real time on SDL's dummy driver. What a streaming channel plays is read
// back by an effect registered after the device's own, before the channel's volume, and compared with the
// same clip decoded whole by SDL_mixer.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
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

using Samples = std::vector<int16_t>;  // interleaved, the mixer's format (16-bit stereo, 48 kHz)

// What a channel's clip effect wrote, gathered on the audio thread.
struct Capture {
    std::mutex mutex;
    Samples samples;
    static void SDLCALL onMix(int, void* buffer, int length, void* self) {
        auto* c = static_cast<Capture*>(self);
        const auto* from = static_cast<const int16_t*>(buffer);
        std::lock_guard lock(c->mutex);
        c->samples.insert(c->samples.end(), from, from + length / 2);
    }
    Samples taken() {
        std::lock_guard lock(mutex);
        return samples;
    }
    size_t size() {
        std::lock_guard lock(mutex);
        return samples.size();
    }
};

// Where `got` starts in `clip` (in samples, a whole frame), found from a loud stretch of `got`; -1 when
// no stretch of the clip matches it.
long startIn(const Samples& clip, const Samples& got) {
    constexpr size_t kWindow = 1024;
    size_t from = 0;
    while (from < got.size() && std::abs(got[from]) < 200) ++from;
    from -= from % 2;
    if (from + kWindow > got.size()) return -1;
    for (size_t at = 0; at + kWindow <= clip.size(); at += 2) {
        bool same = true;
        for (size_t i = 0; i < kWindow && same; ++i) same = std::abs(clip[at + i] - got[from + i]) <= 2;
        if (same) return (static_cast<long>(at) - static_cast<long>(from)) % static_cast<long>(clip.size());
    }
    return -1;
}

// Samples of `got` that are not `clip` from `start` on: looping, the clip over and over; otherwise the
// clip's rest, then silence.
size_t mismatches(const Samples& clip, const Samples& got, long start, bool looping) {
    size_t bad = 0;
    const long n = static_cast<long>(clip.size());
    for (size_t i = 0; i < got.size(); ++i) {
        long at = start + static_cast<long>(i);
        if (looping) at = ((at % n) + n) % n;
        const int want = at >= 0 && at < n ? clip[static_cast<size_t>(at)] : 0;
        if (std::abs(want - got[i]) > 2) ++bad;
    }
    return bad;
}

class MixerStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fltest::installMixer(world, content, mixer));
        int rate = 0, channels = 0;
        Uint16 format = 0;
        ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
        ASSERT_EQ(rate, fl::MixerAudioDevice::kRate);
        ASSERT_EQ(channels, 2);
        ASSERT_EQ(format, AUDIO_S16SYS);
    }

    fl::AudioSource* source(const std::string& name, const std::string& clip, bool loop) {
        auto* s = world.createObject(name)->addComponent<fl::AudioSource>();
        s->playOnAwake = false;
        s->clip.path = clip;
        s->loop = loop;
        return s;
    }
    // The clip decoded whole by SDL_mixer, in the mixer's format.
    Samples whole(const std::string& clip) {
        Samples out;
        Mix_Chunk* chunk = Mix_LoadWAV((content.root() / clip).string().c_str());
        EXPECT_NE(chunk, nullptr) << clip << ": " << Mix_GetError();
        if (!chunk) return out;
        out.resize(chunk->alen / 2);
        std::memcpy(out.data(), chunk->abuf, out.size() * 2);
        Mix_FreeChunk(chunk);
        return out;
    }
    // Starts reading back what `s`'s channel plays.
    void capture(const fl::AudioSource* s, Capture& into) {
        const int channel = mixer->channelOf(s->voice());
        ASSERT_GE(channel, 0);
        ASSERT_NE(Mix_RegisterEffect(channel, &Capture::onMix, nullptr, &into), 0) << Mix_GetError();
    }
    bool waitFor(const std::function<bool()>& done, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            world.step(1.0f / 60.0f);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void run(double seconds) { waitFor([] { return false; }, seconds); }
    static size_t samplesOf(double seconds) { return static_cast<size_t>(seconds * fl::MixerAudioDevice::kRate) * 2; }

    // Declared before the world: the device's channels (and their effects) go first.
    Capture captures[2];
    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
    fl::MixerAudioDevice* mixer = nullptr;
};

// The game's music as it plays: a decoder on a channel, no clip decoded whole, volume on the channel,
// sound coming out; effects next to it are still read whole.
TEST_F(MixerStreamTest, TheMusicStreamsWithoutBeingDecodedWhole) {
    fl::AudioSource* music = source("Music", "audio/music_loop.ogg", true);
    music->volume = 0.5f;
    music->play();
    ASSERT_TRUE(music->isPlaying());
    EXPECT_TRUE(mixer->isStreaming(music->voice()));
    EXPECT_EQ(mixer->streamCount(), 1u);
    EXPECT_EQ(mixer->chunkBytes(), 0u);
    EXPECT_EQ(mixer->chunkCount(), 0u);
    EXPECT_NEAR(music->clipLength(), 128.0, 0.01);
    const int channel = mixer->channelOf(music->voice());
    ASSERT_GE(channel, 0);
    EXPECT_EQ(Mix_Playing(channel), 1);
    EXPECT_EQ(Mix_Volume(channel, -1), 64);
    ASSERT_NO_FATAL_FAILURE(capture(music, captures[0]));

    music->playOneShotFile("audio/general_select.ogg");
    EXPECT_EQ(mixer->chunkCount(), 1u) << "a short effect is read whole";
    EXPECT_LT(mixer->chunkBytes(), size_t{1} << 20);

    run(0.6);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_GT(music->time(), 0.3);
    const Samples heard = captures[0].taken();
    ASSERT_GE(heard.size(), samplesOf(0.3));
    double energy = 0.0;
    for (int16_t x : heard) energy += static_cast<double>(x) * x;
    EXPECT_GT(std::sqrt(energy / static_cast<double>(heard.size())), 300.0)
        << "the channel plays music, not its silent feed";
    EXPECT_LT(mixer->chunkBytes(), size_t{1} << 20) << "still nothing of the music held whole";

    music->stop();
    EXPECT_FALSE(music->isPlaying());
    EXPECT_EQ(Mix_Playing(channel), 0);
    EXPECT_EQ(mixer->streamCount(), 0u);
    EXPECT_EQ(world.errorCount(), 0);
}

// A streamed clip played looped runs from its last sample into its first with nothing lost, doubled or
// inserted; played once it is the whole clip once, then silence, and the voice ends. Two files: one in
// the mixer's own format, one mono (converted on the way).
TEST_F(MixerStreamTest, StreamedClipsLoopSeamlesslyOrPlayOnceToTheirEnd) {
    mixer->setStreamSeconds(1.0);
    struct Case { const char* clip; double seconds; bool loop; };
    for (const Case& c : {Case{"audio/defused_chime.ogg", 1.6, true}, Case{"audio/training/cutters.ogg", 3.23, true},
                          Case{"audio/defused_chime.ogg", 1.6, false}}) {
        SCOPED_TRACE(testing::Message() << c.clip << (c.loop ? " looped" : " once"));
        const Samples clip = whole(c.clip);
        ASSERT_NEAR(static_cast<double>(clip.size()) / static_cast<double>(samplesOf(1.0)), c.seconds, 0.01);
        Capture capture;
        fl::AudioSource* s = source("Player", c.clip, c.loop);
        s->play();
        ASSERT_TRUE(mixer->isStreaming(s->voice()));
        ASSERT_NO_FATAL_FAILURE(this->capture(s, capture));
        const int channel = mixer->channelOf(s->voice());
        if (c.loop) {
            const size_t twice = clip.size() * 2 + samplesOf(0.2);
            ASSERT_TRUE(waitFor([&] { return capture.size() > twice; }, 3 * c.seconds + 3.0));
            EXPECT_TRUE(s->isPlaying());
            EXPECT_LT(s->time(), c.seconds + 1e-6);
        } else {
            EXPECT_TRUE(waitFor([&] { return !s->isPlaying(); }, c.seconds + 3.0)) << "never ended";
            EXPECT_EQ(s->time(), 0.0);
            EXPECT_EQ(Mix_Playing(channel), 0) << "the channel is let go";
            EXPECT_EQ(mixer->streamCount(), 0u);
        }
        const Samples heard = capture.taken();
        const long start = startIn(clip, heard);
        ASSERT_GE(start, 0);
        EXPECT_LT(start, static_cast<long>(samplesOf(0.2))) << "the capture began near the clip's start";
        EXPECT_EQ(mismatches(clip, heard, start, c.loop), 0u) << "of " << heard.size() << " samples from " << start;
        if (!c.loop) {
            EXPECT_GE(static_cast<long>(heard.size()) + start, static_cast<long>(clip.size())) << "all of it";
        }
        s->stop();
        EXPECT_EQ(mixer->chunkBytes(), 0u);
        world.destroy(&s->gameObject());
        world.step(1.0f / 60.0f);
    }
    EXPECT_EQ(world.errorCount(), 0);
}

// Paused (or at pitch 0) the decoder stays where it is: nothing is mixed and the clock holds; let go,
// the clip goes on from the very sample it stopped at. Stop lets the channel and the decoder go.
TEST_F(MixerStreamTest, PauseHoldsAStreamWhereItIsAndStopEndsIt) {
    mixer->setStreamSeconds(1.0);
    const Samples clip = whole("audio/training/cutters.ogg");
    struct Case { const char* hold; std::function<void(fl::AudioSource&, bool)> apply; };
    const Case cases[] = {
        {"pause", [](fl::AudioSource& s, bool on) { on ? s.pause() : s.unPause(); }},
        {"pitch 0", [](fl::AudioSource& s, bool on) { s.pitch = on ? 0.0f : 1.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hold);
        Capture capture;
        fl::AudioSource* s = source("Line", "audio/training/cutters.ogg", false);
        s->play();
        ASSERT_NO_FATAL_FAILURE(this->capture(s, capture));
        const int channel = mixer->channelOf(s->voice());
        run(0.5);
        c.apply(*s, true);
        world.step(1.0f / 60.0f);
        EXPECT_EQ(Mix_Paused(channel), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a buffer being mixed as it paused
        const size_t mixed = capture.size();
        const double held = s->time();
        run(0.5);
        EXPECT_EQ(capture.size(), mixed) << "nothing mixed while held";
        EXPECT_DOUBLE_EQ(s->time(), held);
        EXPECT_TRUE(mixer->isStreaming(s->voice()));

        c.apply(*s, false);
        world.step(1.0f / 60.0f);
        EXPECT_TRUE(s->isPlaying());
        ASSERT_TRUE(waitFor([&] { return capture.size() > mixed + samplesOf(0.5); }, 3.0));
        const Samples heard = capture.taken();
        const long start = startIn(clip, heard);
        ASSERT_GE(start, 0);
        EXPECT_EQ(mismatches(clip, heard, start, false), 0u) << "the clip went on from where it was held";

        s->stop();
        EXPECT_FALSE(s->isPlaying());
        EXPECT_EQ(Mix_Playing(channel), 0);
        EXPECT_EQ(mixer->streamCount(), 0u);
        EXPECT_EQ(s->time(), 0.0);
        world.destroy(&s->gameObject());
        world.step(1.0f / 60.0f);
    }
    EXPECT_EQ(world.errorCount(), 0);
}

// Loop turned off while a stream loops ends it at the end of the pass it plays; turned on while it
// plays once, it goes on into the next pass with no seam and no restart.
TEST_F(MixerStreamTest, LoopChangesTakeEffectAtTheEndOfThePass) {
    mixer->setStreamSeconds(1.0);
    const Samples clip = whole("audio/defused_chime.ogg");
    const double length = 1.6;

    fl::AudioSource* s = source("Chime", "audio/defused_chime.ogg", true);
    s->play();
    run(length + 0.3);  // into the second pass
    ASSERT_TRUE(s->isPlaying());
    s->loop = false;
    world.step(1.0f / 60.0f);
    EXPECT_TRUE(s->isPlaying()) << "the pass that plays goes on";
    EXPECT_TRUE(waitFor([&] { return !s->isPlaying(); }, length + 3.0));
    EXPECT_FALSE(waitFor([&] { return s->isPlaying(); }, 0.3));

    Capture capture;
    s->play();
    const fl::VoiceId voice = s->voice();
    ASSERT_NO_FATAL_FAILURE(this->capture(s, capture));
    s->loop = true;
    world.step(1.0f / 60.0f);
    ASSERT_TRUE(waitFor([&] { return capture.size() > clip.size() + samplesOf(0.5); }, 2 * length + 3.0));
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(s->voice(), voice) << "not started over";
    const Samples heard = capture.taken();
    const long start = startIn(clip, heard);
    ASSERT_GE(start, 0);
    EXPECT_EQ(mismatches(clip, heard, start, true), 0u);
    EXPECT_EQ(world.errorCount(), 0);
}

// Each streaming voice has its own decoder: two long clips asked at once both play, each on its own
// channel, and stopping one leaves the other; the same piece twice plays twice, independently. A source
// started again lets its old decoder go.
TEST_F(MixerStreamTest, TwoLongClipsAtOnceBothPlay) {
    fl::AudioSource* intro = source("Intro", "audio/music_intro.ogg", false);
    fl::AudioSource* loop = source("Loop", "audio/music_loop.ogg", true);
    fl::AudioSource* again = source("Again", "audio/music_loop.ogg", true);
    for (fl::AudioSource* s : {intro, loop, again}) s->play();
    for (fl::AudioSource* s : {intro, loop, again}) {
        SCOPED_TRACE(s->gameObject().name());
        EXPECT_TRUE(s->isPlaying());
        EXPECT_TRUE(mixer->isStreaming(s->voice()));
    }
    EXPECT_EQ(mixer->streamCount(), 3u);
    EXPECT_EQ(mixer->chunkBytes(), 0u);
    const int channels[] = {mixer->channelOf(intro->voice()), mixer->channelOf(loop->voice()),
                            mixer->channelOf(again->voice())};
    EXPECT_NE(channels[0], channels[1]);
    EXPECT_NE(channels[1], channels[2]);
    ASSERT_NO_FATAL_FAILURE(capture(loop, captures[0]));
    ASSERT_NO_FATAL_FAILURE(capture(again, captures[1]));
    run(0.3);
    intro->stop();
    EXPECT_EQ(Mix_Playing(channels[0]), 0);
    run(0.3);
    EXPECT_TRUE(loop->isPlaying());
    EXPECT_TRUE(again->isPlaying());
    EXPECT_EQ(mixer->streamCount(), 2u);
    EXPECT_GT(captures[0].size(), samplesOf(0.4));
    EXPECT_GT(captures[1].size(), samplesOf(0.4));

    const fl::VoiceId before = again->voice();
    again->play();
    EXPECT_NE(again->voice(), before);
    EXPECT_FALSE(mixer->isStreaming(before));
    EXPECT_EQ(mixer->streamCount(), 2u) << "the restarted source's old decoder is gone";
    EXPECT_EQ(world.errorCount(), 0);
}

} // namespace
