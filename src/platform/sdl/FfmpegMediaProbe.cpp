/*
 * Reads media info through FFmpeg alone, or from container headers with FFmpeg as second choice.
 */
#include "platform/sdl/FfmpegMediaProbe.h"

#include "platform/sdl/VideoCodecs.h"

namespace fl {

std::optional<MediaInfo> FfmpegMediaProbe::read(const std::filesystem::path& file, std::string& error) {
    const VideoCodecs* codecs = module_.empty() ? videoCodecs(error) : openVideoModule(module_, error);
    if (!codecs) return std::nullopt;
    return codecs->probe(file, error);
}

std::optional<MediaInfo> DesktopMediaProbe::read(const std::filesystem::path& file, std::string& error) {
    std::string headerError;
    // Each reader writes to its own string, so error stays untouched on success.
    if (const MediaInfo* info = headers_.get(file, headerError)) return *info;
    // Another container or codec: FFmpeg's verdict, unless FFmpeg is not there to give one.
    std::string ffmpegError;
    if (const MediaInfo* info = ffmpeg_.get(file, ffmpegError)) return *info;
    std::string ignored;
    // Without the codecs, ffmpegError only tells that they did not open, so the header reader's
    // reason about the file goes out.
    error = videoCodecs(ignored) ? ffmpegError : headerError;
    return std::nullopt;
}

} // namespace fl
