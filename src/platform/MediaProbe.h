#pragma once
// What a media file holds — its length, streams, picture size and rate — read from the container with
// FFmpeg's libavformat, without decoding anything. The headless audio and video services play files for
// exactly these lengths; the desktop ones decode the same files.

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

namespace fl {

struct MediaInfo {
    // Seconds, from the container, else the longest stream, else the last packet's end.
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
    // FFmpeg's names: container ("wav", "ogg", "matroska,webm") and codecs ("pcm_s16le", "vorbis", "vp9").
    std::string container;
    std::string audioCodec;
    std::string videoCodec;
};

// Reads `file`'s container and streams. A file that does not open, has no audio or video stream, has a
// stream no decoder here can read, or has no length is refused: nullopt, and `error` says why (the reason
// only; callers name the file and who asked).
std::optional<MediaInfo> probeMedia(const std::filesystem::path& file, std::string& error);

// The length of `file` in seconds; nullopt and `error` as for probeMedia.
std::optional<double> probeDuration(const std::filesystem::path& file, std::string& error);

// FFmpeg's text for one of its error codes ("Invalid data found when processing input").
std::string mediaErrorText(int code);

// probeMedia's answers, each file read once: the video services ask again whenever a player prepares.
class MediaProbeCache {
public:
    // The file's streams, or nullptr with `error` set (the same reason every time it is asked).
    const MediaInfo* get(const std::filesystem::path& file, std::string& error);

private:
    struct Probe {
        std::optional<MediaInfo> info;
        std::string error;
    };
    std::unordered_map<std::string, Probe> probes_;
};

} // namespace fl
