// The two media probes agree: headless (the containers' own headers) and desktop (FFmpeg) give every one
// of the game's sound and video files the same length, streams and names, so a clip or video lasts as long
// in the runner as in the player's window; and both refuse the same broken files.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless/ContainerProbe.h"
#include "platform/sdl/FfmpegMediaProbe.h"
#include "support/TestContent.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> gameMedia() {
    std::vector<fs::path> files;
    for (const char* dir : {"audio", "video"})
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(FUSELAB_CONTENT_DIR) / dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(MediaProbeTest, BothProbesReadEveryGameFileAlike) {
    fl::ContainerProbe headless;
    fl::FfmpegMediaProbe ffmpeg;
    const std::vector<fs::path> files = gameMedia();
    ASSERT_GE(files.size(), 40u) << "the game's sounds and videos";
    int videos = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::string headlessError, ffmpegError;
        const fl::MediaInfo* h = headless.get(file, headlessError);
        const fl::MediaInfo* f = ffmpeg.get(file, ffmpegError);
        ASSERT_TRUE(f) << ffmpegError;
        ASSERT_TRUE(h) << headlessError;
        EXPECT_EQ(h->duration, f->duration) << "to the microsecond";
        EXPECT_EQ(h->hasAudio, f->hasAudio);
        EXPECT_EQ(h->hasVideo, f->hasVideo);
        EXPECT_EQ(h->width, f->width);
        EXPECT_EQ(h->height, f->height);
        EXPECT_EQ(h->frameRate, f->frameRate);
        EXPECT_EQ(h->sampleRate, f->sampleRate);
        EXPECT_EQ(h->channels, f->channels);
        EXPECT_EQ(h->container, f->container);
        EXPECT_EQ(h->audioCodec, f->audioCodec);
        EXPECT_EQ(h->videoCodec, f->videoCodec);
        videos += f->hasVideo;
    }
    EXPECT_GE(videos, 7);
}

TEST(MediaProbeTest, BothProbesRefuseTheSameBrokenFiles) {
    fltest::TempContent content;
    const std::string wav = [] {
        std::string b;
        fs::path click = fs::path(FUSELAB_CONTENT_DIR) / "audio/click.wav";
        std::ifstream in(click, std::ios::binary);
        b.assign(std::istreambuf_iterator<char>(in), {});
        return b;
    }();
    content.file("garbage.ogg", "this is not an ogg file at all");
    content.file("empty.wav", "");
    content.file("header-only.wav", wav.substr(0, 12));
    content.file("no-data.wav", wav.substr(0, 36));
    fs::create_directories(content.root() / "folder.webm");
    struct Case { const char* file; const char* why; };
    const Case cases[] = {
        {"missing.wav", "no such file"},
        {"folder.webm", "not a file"},
        {"garbage.ogg", "cannot be read as media"},
        {"empty.wav", "cannot be read as media"},
        {"header-only.wav", "cannot be read as media"},
    };
    fl::ContainerProbe headless;
    fl::FfmpegMediaProbe ffmpeg;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string headlessError, ffmpegError;
        EXPECT_FALSE(headless.get(content.root() / c.file, headlessError));
        EXPECT_FALSE(ffmpeg.get(content.root() / c.file, ffmpegError));
        EXPECT_EQ(headlessError.rfind(c.why, 0), 0u) << headlessError;
        EXPECT_EQ(ffmpegError.rfind(c.why, 0), 0u) << ffmpegError;
    }
    // A WAV file with a format and no samples: refused by both, in their own words.
    std::string headlessError, ffmpegError;
    EXPECT_FALSE(headless.get(content.root() / "no-data.wav", headlessError));
    EXPECT_FALSE(ffmpeg.get(content.root() / "no-data.wav", ffmpegError));
}

} // namespace
