#pragma once
// The desktop media probe (see platform/MediaProbe.h): FFmpeg's libavformat reads a file's container and
// streams, without decoding anything, and refuses a stream no decoder of this FFmpeg can read. Internal
// to platform/sdl: game code never includes it.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/MediaProbe.h"

namespace fl {

class FfmpegMediaProbe final : public MediaProbe {
protected:
    std::optional<MediaInfo> read(const std::filesystem::path& file, std::string& error) override;
};

// FFmpeg's text for one of its error codes ("Invalid data found when processing input").
std::string mediaErrorText(int code);

} // namespace fl
