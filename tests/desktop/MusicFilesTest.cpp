// The music as the desktop mixer decodes it: the mixer opens at the files' 48 kHz, the main music's end
// runs into its start with no step a listener would hear as a click, and the intro rings out to silence
// before the loop takes over.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#include <SDL2/SDL_mixer.h>
#pragma GCC diagnostic pop

#include "platform/Engine.h"
#include "platform/sdl/MixerAudioDevice.h"

namespace {

namespace fs = std::filesystem;

// Interleaved stereo, one float per sample, -1..1.
struct Decoded {
    std::vector<float> left, right;
    double seconds(int rate) const { return static_cast<double>(left.size()) / rate; }
};

class MusicFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        std::string error;
        device_ = fl::MixerAudioDevice::create(world_, error);
        ASSERT_TRUE(device_) << error;
        Uint16 format = 0;
        ASSERT_NE(Mix_QuerySpec(&rate_, &format, &channels_), 0) << Mix_GetError();
        ASSERT_EQ(format, AUDIO_S16SYS);
    }

    Decoded decode(const std::string& clip) {
        Decoded d;
        const std::string file = (fs::path(FUSELAB_CONTENT_DIR) / clip).string();
        Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
        EXPECT_NE(chunk, nullptr) << file << ": " << Mix_GetError();
        if (!chunk) return d;
        const size_t frames = chunk->alen / (2 * sizeof(int16_t));
        std::vector<int16_t> pcm(frames * 2);
        std::memcpy(pcm.data(), chunk->abuf, frames * 2 * sizeof(int16_t));
        Mix_FreeChunk(chunk);
        for (size_t i = 0; i < frames; ++i) {
            d.left.push_back(pcm[2 * i] / 32768.0f);
            d.right.push_back(pcm[2 * i + 1] / 32768.0f);
        }
        return d;
    }

    static double rmsDb(const std::vector<float>& x, size_t from, size_t count) {
        double sum = 0.0;
        for (size_t i = from; i < from + count; ++i) sum += static_cast<double>(x[i]) * x[i];
        return 10.0 * std::log10(sum / static_cast<double>(count) + 1e-20);
    }

    fl::LogCapture log_{true};
    fl::World world_;
    std::unique_ptr<fl::MixerAudioDevice> device_;
    int rate_ = 0;
    int channels_ = 0;
};

TEST_F(MusicFilesTest, TheMixerOpensAtTheRateOfTheGamesFiles) {
    EXPECT_EQ(rate_, 48000);
    EXPECT_EQ(rate_, fl::MixerAudioDevice::kRate);
    EXPECT_EQ(channels_, 2);
}

// The step from the loop's last sample to its first is no bigger than the steps the music takes inside
// itself (its 99.9th percentile), and the level on both sides of the seam is the same.
TEST_F(MusicFilesTest, TheMainMusicRunsFromItsEndIntoItsStart) {
    ASSERT_EQ(rate_, 48000) << "decoded without resampling";
    const Decoded loop = decode("audio/music_loop.ogg");
    ASSERT_GE(loop.seconds(rate_), 120.0);
    for (const std::vector<float>* channel : {&loop.left, &loop.right}) {
        const std::vector<float>& x = *channel;
        std::vector<float> steps(x.size() - 1);
        for (size_t i = 1; i < x.size(); ++i) steps[i - 1] = std::abs(x[i] - x[i - 1]);
        std::vector<float> sorted = steps;
        const size_t at = sorted.size() - sorted.size() / 1000;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(at), sorted.end());
        const float usual = sorted[at];
        ASSERT_GT(usual, 0.0f) << "the music is not silent";
        EXPECT_LE(std::abs(x.front() - x.back()), usual) << "a step at the seam";
        // Nor is the seam hidden behind a fade: the bars on both sides are equally loud (a bar is 2 s; the
        // first starts on a downbeat, so shorter windows would compare a hit with the tail before it),
        // and the last and first 20 ms are music, not silence.
        const size_t bar = static_cast<size_t>(2 * rate_);
        EXPECT_NEAR(rmsDb(x, x.size() - bar, bar), rmsDb(x, 0, bar), 3.0);
        const size_t edge = static_cast<size_t>(rate_ / 50);
        EXPECT_GT(rmsDb(x, x.size() - edge, edge), -40.0);
        EXPECT_GT(rmsDb(x, 0, edge), -40.0);
    }
}

TEST_F(MusicFilesTest, TheIntroRingsOutBeforeTheLoopTakesOver) {
    const Decoded intro = decode("audio/music_intro.ogg");
    ASSERT_GE(intro.seconds(rate_), 120.0);
    const size_t edge = static_cast<size_t>(rate_ / 20);
    for (const std::vector<float>* channel : {&intro.left, &intro.right}) {
        EXPECT_LT(rmsDb(*channel, channel->size() - edge, edge), -60.0) << "the last 50 ms are silent";
        EXPECT_GT(rmsDb(*channel, channel->size() / 2, static_cast<size_t>(rate_)), -40.0) << "music in the middle";
    }
}

} // namespace
