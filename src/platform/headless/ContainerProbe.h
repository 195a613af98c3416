#pragma once
// The headless media probe: a file's length and streams read from its container's own headers, with no
// media library, for the formats the game ships.
//
// - WAV: PCM (8-, 16-, 24-, 32-bit integer, 32- and 64-bit float, A-law, mu-law); the length from the
//   data chunk (a cut file: the samples that are there).
// - Ogg: Vorbis and Opus; the length from the last page's granule position (less Opus's pre-skip).
// - WebM and Matroska: the segment's duration (else the end of the last block in the first megabyte);
//   the picture size, and the rate from the track's default frame duration (0 when the track has none, or
//   when it is not between 5 and 1000 frames a second).
// Lengths are whole microseconds and names are FFmpeg's, so for these files the desktop probe (FFmpeg)
// gives the same answers. A codec FFmpeg could not decode, or another container, is refused.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/MediaProbe.h"

namespace fl {

// The probe reads a file's first kMediaHeadBytes and its last kMediaTailBytes (where Ogg's last page is).
inline constexpr size_t kMediaHeadBytes = size_t{1} << 20;
inline constexpr size_t kMediaTailBytes = size_t{1} << 16;

// Reads a media file of `size` bytes from `head`, its first min(size, kMediaHeadBytes) bytes, and `tail`,
// its last min(size, kMediaTailBytes) bytes. Refused: nullopt, and `error` says why.
std::optional<MediaInfo> readContainer(std::string_view head, std::string_view tail, uint64_t size, std::string& error);

class ContainerProbe final : public MediaProbe {
protected:
    std::optional<MediaInfo> read(const std::filesystem::path& file, std::string& error) override;
};

} // namespace fl
