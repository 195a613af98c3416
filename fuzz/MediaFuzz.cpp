// Media files as the headless probe reads them (readContainer: WAV, Ogg and WebM/Matroska headers): any
// bytes either give streams and a positive length, or come back with the reason they do not.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/headless/ContainerProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As the probe reads a file: its first bytes and its last.
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::string_view head = all.substr(0, fl::kMediaHeadBytes);
    const std::string_view tail = all.substr(size - std::min(size, fl::kMediaTailBytes));
    std::string why;
    const auto info = fl::readContainer(head, tail, size, why);
    if (!info) {
        if (why.empty()) std::abort();
        return 0;
    }
    if (!(info->duration > 0.0) || !std::isfinite(info->duration)) std::abort();
    if (!info->hasAudio && !info->hasVideo) std::abort();
    if (info->hasAudio && (info->sampleRate <= 0 || info->channels <= 0 || info->audioCodec.empty())) std::abort();
    if (info->hasVideo && (info->width < 0 || info->height < 0 || info->frameRate < 0.0 || info->videoCodec.empty())) std::abort();
    return 0;
}
