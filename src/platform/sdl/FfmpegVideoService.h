#pragma once
// The desktop video service: each open player gets a decoder on a worker thread (libavformat,
// libavcodec, libswscale to RGBA rows from the top, in the video module that the first open loads: see
// VideoCodecs.h; until it is loaded a player's decoder opens on a thread of its own, and the player shows
// no picture and holds its time) that decodes a few frames ahead into a small ring with
// their presentation times. On `show` the main thread takes the newest decoded frame due at the player's
// time; a jump backwards (a loop, a restart) or far forwards makes the worker seek. The worker never
// touches the world or GL; its errors are reported by the main thread, once per player.
// Paced freely (a player's window), the main thread never waits: a decoder that is behind shows an
// older picture for a frame. In lockstep (the runner, whose frames are game time, not wall time) the main
// thread waits for the decoder instead, so every frame shows the same picture whatever the machine's speed.
// Internal to platform/sdl: game code never includes it.

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/Video.h"
#include "platform/sdl/FfmpegMediaProbe.h"
#include "platform/sdl/VideoCodecs.h"

namespace fl {

class FfmpegVideoService final : public VideoService {
public:
    // How `show` and `frameReady` meet a decoder that is behind.
    enum class Pacing {
        // Never wait: the newest picture decoded so far.
        Free,
        // `show` waits until the picture due at the player's time is decoded (or the file ends), and
        // `frameReady` until the decoder is open and the first picture is: pictures and players' times
        // follow game time alone.
        Lockstep,
    };

    // `module`: the video module to open instead of the program's own codecs (tests); empty: the usual.
    explicit FfmpegVideoService(World& world, Pacing pacing = Pacing::Free, std::filesystem::path module = {});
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

    // Players with a decoder, running or still opening.
    size_t workerCount() const { return decoders_.size(); }
    // Presentation time (seconds) of the picture the player shows, or -1 when there is none.
    double shownTime(const VideoPlayer& player) const;
    // Seeks the player's decoder has been asked to make so far.
    int seekCount(const VideoPlayer& player) const;

private:
    class Entry;
    struct Opened {
        std::unique_ptr<VideoDecoder> decoder;
        std::string error;
    };
    // The codecs when they are loaded already, else nullptr (nothing is loaded here).
    const VideoCodecs* loadedCodecs() const;

    World& world_;
    Pacing pacing_;
    std::filesystem::path module_;
    std::atomic<const VideoCodecs*> codecs_{nullptr};
    std::unordered_map<const VideoPlayer*, std::unique_ptr<Entry>> decoders_;
    // Lengths and picture sizes from the files' headers as the world's probe reads them, so a video opens
    // before FFmpeg is loaded.
    DesktopMediaProbe probes_;
    unsigned long long nextSerial_ = 1;
};

} // namespace fl
