#pragma once
// What a media file holds — its length, streams, picture size and rate — read from the container without
// decoding anything. The audio library gives clips these lengths and the video services give players
// them; the headless audio and video services play files for exactly these lengths.
//
// Each backend installs the probe that matches its decoders: headless, the containers' own headers are
// read (WAV, Ogg and WebM/Matroska: platform/headless/ContainerProbe.h), with no media library; the
// desktop backend asks FFmpeg (platform/sdl/FfmpegMediaProbe.h). For the game's files both give the same
// answers, field for field.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/World.h"

namespace fl {

struct MediaInfo {
    // Seconds, whole microseconds: from the container, else the longest stream, else the last packet's end.
    double duration = 0.0;
    bool hasAudio = false;
    bool hasVideo = false;
    // The first video stream: picture size in pixels and frames per second (0 when unknown).
    int width = 0;
    int height = 0;
    double frameRate = 0.0;
    // The first audio stream: samples per second and channel count.
    int sampleRate = 0;
    int channels = 0;
    // Names as FFmpeg gives them: container ("wav", "ogg", "matroska,webm") and codecs ("pcm_s16le",
    // "vorbis", "vp9").
    std::string container;
    std::string audioCodec;
    std::string videoCodec;
};

class MediaProbe : public Service {
public:
    // A world without a backend: the headless probe (made in platform/headless, see World.h).
    static std::unique_ptr<MediaProbe> makeDefault(World& world);

    // `file`'s container and streams, each file read once. A file that is missing, does not open, has no
    // audio or video stream, has a stream no decoder here can read, or has no length is refused: nullptr,
    // and `error` says why, the same reason every time (the reason only; callers name the file and who asked).
    const MediaInfo* get(const std::filesystem::path& file, std::string& error);

protected:
    // Reads a regular file's container and streams; nullopt with `error` set when it is refused.
    virtual std::optional<MediaInfo> read(const std::filesystem::path& file, std::string& error) = 0;

private:
    struct Probe {
        std::optional<MediaInfo> info;
        std::string error;
    };
    std::unordered_map<std::string, Probe> probes_;
};

} // namespace fl
