#pragma once
// The desktop media probes (see platform/MediaProbe.h). Internal to platform/sdl: game code never
// includes them.
//
// - FfmpegMediaProbe: FFmpeg's libavformat reads a file's container and streams, without decoding
//   anything, and refuses a stream no decoder of this FFmpeg can read. It opens the video codecs
//   (VideoCodecs.h) on its first file; when they cannot be opened every file is refused with that reason.
// - DesktopMediaProbe, the desktop's world probe: the containers' own headers first (ContainerProbe: the
//   game's WAV, Ogg and WebM files, which it reads as FFmpeg does), FFmpeg only for a file they refuse. A
//   launch reads every clip's length and loads no FFmpeg for it.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/MediaProbe.h"
#include "platform/headless/ContainerProbe.h"

namespace fl {

class FfmpegMediaProbe final : public MediaProbe {
public:
    // `module`: the video module to open instead of the program's own codecs (tests); empty: the usual.
    explicit FfmpegMediaProbe(std::filesystem::path module = {}) : module_(std::move(module)) {}

protected:
    std::optional<MediaInfo> read(const std::filesystem::path& file, std::string& error) override;

private:
    std::filesystem::path module_;
};

class DesktopMediaProbe final : public MediaProbe {
protected:
    std::optional<MediaInfo> read(const std::filesystem::path& file, std::string& error) override;

private:
    ContainerProbe headers_;
    FfmpegMediaProbe ffmpeg_;
};

} // namespace fl
