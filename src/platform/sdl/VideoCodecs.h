#pragma once
// What the desktop backend asks of FFmpeg: a file's streams, and a decoder per playing video. FFmpeg and
// the hundred-odd libraries it brings cost a launch tens of milliseconds in the dynamic loader, and the
// first video plays well after the first frame, so the FFmpeg side (platform/sdl/ffmpeg/) is a module of
// its own that the backend opens on first use (SDL_LoadObject) — or, built with
// FUSELAB_VIDEO_MODULE=OFF, part of the program, as a build without loadable libraries needs.
// A module that cannot be opened is reported (naming the module) and leaves the game without videos.
// Internal to platform/sdl: game code never includes it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/MediaProbe.h"
#include "platform/Video.h"

namespace fl {

// One open file's decoder, which decodes a few pictures ahead on a worker thread of its own (see
// FfmpegVideoService.h for how it meets the player's time).
class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;

    // Opens the container and the video decoder; false with `error` set to the reason.
    virtual bool open(const std::filesystem::path& file, double frameRate, std::string& error) = 0;
    // Starts decoding from the beginning on the worker thread.
    virtual bool start(std::string& error) = 0;
    // Takes the newest picture due at `t` (seconds), seeking on a jump; with `wait`, first waits until
    // the picture due at `t` is decoded. True when a new picture was taken; `problem` receives a worker
    // error not yet reported.
    virtual bool show(double t, unsigned long long serial, bool wait, std::string& problem) = 0;
    // A picture for the current time is decoded, or none will come.
    virtual bool ready() const = 0;
    // Waits until `ready`; false when the decoder gave nothing in time.
    virtual bool waitReady() = 0;
    // The picture shown, or nullptr before the first; main thread only.
    virtual const VideoFrame* picture() const = 0;
    // Presentation time of the picture shown, or -1.
    virtual double shownTime() const = 0;
    // Seeks asked for so far.
    virtual int seeks() const = 0;
    virtual void setPlaying(bool playing) = 0;
};

class VideoCodecs {
public:
    // Changes whenever this interface does: a module built from other sources is refused.
    static constexpr int kInterfaceVersion = 1;

    virtual ~VideoCodecs() = default;
    virtual int interfaceVersion() const { return kInterfaceVersion; }
    // FFmpeg's reading of a file's container and streams (see MediaProbe.h); nullopt with `error` set.
    virtual std::optional<MediaInfo> probe(const std::filesystem::path& file, std::string& error) const = 0;
    virtual std::unique_ptr<VideoDecoder> makeDecoder() const = 0;
};

// The module's file name, and its one entry point: `const VideoCodecs* fuselab_video_codecs()`.
inline constexpr const char* kVideoModuleFile = "libfuselab_video.so";
inline constexpr const char* kVideoModuleEntry = "fuselab_video_codecs";

// The codecs: built in, or the module opened on the first call (beside the program, else in the build
// folder that made it). nullptr with `error` naming the module and why when it cannot be opened; the
// same answer every call.
const VideoCodecs* videoCodecs(std::string& error);
// The codecs if built in or already opened by `videoCodecs`, else nullptr: never loads anything.
const VideoCodecs* loadedVideoCodecs();
// The module at `file` (any build): nullptr with `error` naming it and why when it cannot be opened.
const VideoCodecs* openVideoModule(const std::filesystem::path& file, std::string& error);
// Whether the codecs are the program's own (FUSELAB_VIDEO_MODULE=OFF).
bool videoCodecsBuiltIn();

} // namespace fl
