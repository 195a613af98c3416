// The game's sound files as shipped: the extra cues exist at the mixer's rate with the shape asked of
// them, and the training lesson's timeline follows its voice (each line starts with its subtitle, keeps
// it up while it speaks, and ends before the next line or hold), read through the headless probe.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/headless/ContainerProbe.h"

namespace {

namespace fs = std::filesystem;

const fs::path kContent = FUSELAB_CONTENT_DIR;

struct Cue {
    const char* file;
    int channels;
    double minSeconds, maxSeconds;
};

TEST(AudioFilesTest, TheBenchCuesAreShort48kHzClips) {
    const Cue cues[] = {
        {"audio/wire_spark.ogg", 1, 0.1, 0.6},  {"audio/refuse.ogg", 1, 0.1, 0.5},
        {"audio/screw_drop.ogg", 2, 0.5, 1.5},  {"audio/lid_lift.ogg", 2, 0.5, 1.5},
        {"audio/led_change.ogg", 1, 0.02, 0.2}, {"audio/defused_chime.ogg", 2, 1.2, 2.0},
        {"audio/timer_blink.ogg", 1, 0.05, 0.3},
    };
    fl::ContainerProbe probe;
    for (const Cue& c : cues) {
        SCOPED_TRACE(c.file);
        std::string error;
        const fl::MediaInfo* info = probe.get(kContent / c.file, error);
        ASSERT_TRUE(info) << error;
        EXPECT_EQ(info->audioCodec, "vorbis");
        EXPECT_EQ(info->sampleRate, 48000);
        EXPECT_EQ(info->channels, c.channels);
        EXPECT_GE(info->duration, c.minSeconds);
        EXPECT_LE(info->duration, c.maxSeconds);
    }
}

struct Marker {
    double time;
    nlohmann::json json;
};

std::vector<Marker> markersOf(const nlohmann::json& track) {
    std::vector<Marker> out;
    for (const auto& m : track.at("markers")) out.push_back({m.at("time").get<double>(), m});
    return out;
}

TEST(AudioFilesTest, TheTrainingTimelineFollowsItsVoice) {
    std::ifstream file(kContent / "timelines/training.json");
    ASSERT_TRUE(file);
    const nlohmann::json timeline = nlohmann::json::parse(file);
    std::vector<std::pair<double, std::string>> lines;
    std::vector<Marker> subtitles, holds, ends;
    for (const auto& track : timeline.at("tracks")) {
        const std::string name = track.at("name");
        if (track.at("type") == "audio" && name == "Dialogue")
            for (const auto& c : track.at("clips")) lines.emplace_back(c.at("time").get<double>(), c.at("clip"));
        if (name == "Subtitles") subtitles = markersOf(track);
        if (name.rfind("Hold at task", 0) == 0)
            for (const Marker& m : markersOf(track)) holds.push_back(m);
        if (name == "End of the lesson") ends = markersOf(track);
    }
    ASSERT_EQ(lines.size(), 16u);
    ASSERT_EQ(holds.size(), 4u);
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_FALSE(subtitles.empty());

    fl::ContainerProbe probe;
    std::vector<double> stops;  // where something must wait for a line to end: the next line, a hold
    for (const auto& [time, clip] : lines) stops.push_back(time);
    for (const Marker& h : holds) stops.push_back(h.time);
    stops.push_back(ends[0].time);
    std::sort(stops.begin(), stops.end());

    for (const auto& [start, clip] : lines) {
        SCOPED_TRACE(clip);
        std::string error;
        const fl::MediaInfo* info = probe.get(kContent / clip, error);
        ASSERT_TRUE(info) << error;
        EXPECT_EQ(info->sampleRate, 48000);
        EXPECT_EQ(info->channels, 1);
        const double end = start + info->duration;
        const auto next = std::upper_bound(stops.begin(), stops.end(), start + 1e-6);
        ASSERT_NE(next, stops.end());
        EXPECT_GE(*next, end - 0.01) << "the line is still speaking when the lesson goes on at " << *next;
        // Its subtitle shows as it starts, and no subtitle is cleared while it speaks.
        const auto shown = std::find_if(subtitles.begin(), subtitles.end(),
                                        [&](const Marker& m) { return std::abs(m.time - start) < 0.006; });
        ASSERT_NE(shown, subtitles.end()) << "no subtitle at " << start;
        EXPECT_FALSE(shown->json.at("value").get<std::string>().empty());
        for (const Marker& m : subtitles) {
            if (m.time > start && m.time < end - 0.05) {
                EXPECT_FALSE(m.json.at("value").get<std::string>().empty()) << "cleared at " << m.time;
            }
        }
    }
    EXPECT_LE(ends[0].time, timeline.at("duration").get<double>());
}

} // namespace
