#pragma once
// The desktop video service: each open player gets a decoder on a worker thread (libavformat,
// libavcodec, libswscale to RGBA rows from the top) that decodes a few frames ahead into a small ring with
// their presentation times. On `show` the main thread takes the newest decoded frame due at the player's
// time; a jump backwards (a loop, a restart) or far forwards makes the worker seek. The worker never
// touches the world or GL; its errors are reported by the main thread, once per player.
// Paced freely (a player's window), the main thread never waits: a decoder that is behind shows an
// older picture for a frame. In lockstep (the runner, whose frames are game time, not wall time) the main
// thread waits for the decoder instead, so every frame shows the same picture whatever the machine's speed.
// Internal to platform/sdl: game code never includes it.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/Video.h"
#include "platform/sdl/FfmpegMediaProbe.h"

namespace fl {

class FfmpegVideoService final : public VideoService {
public:
    // How `show` and `frameReady` meet a decoder that is behind.
    enum class Pacing {
        // Never wait: the newest picture decoded so far.
        Free,
        // `show` waits until the picture due at the player's time is decoded (or the file ends), and
        // `frameReady` until the first picture is: pictures and players' times follow game time alone.
        Lockstep,
    };

    explicit FfmpegVideoService(World& world, Pacing pacing = Pacing::Free);
    // Stops and joins every worker.
    ~FfmpegVideoService() override;
    FfmpegVideoService(const FfmpegVideoService&) = delete;
    FfmpegVideoService& operator=(const FfmpegVideoService&) = delete;

    bool open(VideoPlayer& player, MediaInfo& info, std::string& error) override;
    bool frameReady(const VideoPlayer& player) const override;
    void play(VideoPlayer& player) override;
    void pause(VideoPlayer& player) override;
    void show(VideoPlayer& player) override;
    void close(VideoPlayer& player) override;
    const VideoFrame* currentFrame(const VideoPlayer& player) const override;

    // Decoder threads running now.
    size_t workerCount() const { return decoders_.size(); }
    // Presentation time (seconds) of the picture the player shows, or -1 when there is none.
    double shownTime(const VideoPlayer& player) const;
    // Seeks the player's decoder has been asked to make so far.
    int seekCount(const VideoPlayer& player) const;

private:
    class Decoder;

    World& world_;
    Pacing pacing_;
    std::unordered_map<const VideoPlayer*, std::unique_ptr<Decoder>> decoders_;
    // Its own probe: the files it decodes are read by the same library that decodes them.
    FfmpegMediaProbe probes_;
    unsigned long long nextSerial_ = 1;
};

} // namespace fl
