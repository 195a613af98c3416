#pragma once
// The video service of tests and the headless runner (see platform/Video.h): real file lengths, picture
// sizes and rates, no pictures; every start is recorded.

#include <string>
#include <string_view>
#include <vector>

#include "platform/MediaProbe.h"
#include "platform/Video.h"

namespace fl {

// A start of a video, as the headless service records it.
struct VideoPlay {
    std::string player;  // path of the player's object from the scene root
    std::string file;    // below the content folder
    double time = 0.0;   // seconds into the video where it started
    double gameTime = 0.0;
    double realTime = 0.0;
    long long frame = 0;
};

// The video service of tests and the headless runner: real file lengths, no pictures.
class HeadlessVideoService final : public VideoService {
public:
    explicit HeadlessVideoService(World& world) : world_(world) {}

    bool open(VideoPlayer& player, MediaInfo& info, std::string& error) override;
    bool frameReady(const VideoPlayer&) const override { return true; }
    void play(VideoPlayer& player) override;
    void pause(VideoPlayer&) override {}
    void show(VideoPlayer&) override { ++framesShown_; }
    void close(VideoPlayer&) override {}

    // Every start so far, oldest first.
    const std::vector<VideoPlay>& plays() const { return plays_; }
    // A mark to count from: the number of plays recorded so far.
    size_t mark() const { return plays_.size(); }
    // Starts of `file` (every file when empty) recorded at or after `since` (a mark).
    int countPlays(std::string_view file = {}, size_t since = 0) const;
    // Pictures the players moved on to, all players together.
    long long framesShown() const { return framesShown_; }

private:
    World& world_;
    std::vector<VideoPlay> plays_;
    long long framesShown_ = 0;
};

} // namespace fl
