/*
 * Answers what a media file holds from a cache keyed by path, calling read() at most once per path
 * and remembering refusals with their reasons.
 */
#include "platform/MediaProbe.h"

#include <system_error>

namespace fl {

const MediaInfo* MediaProbe::get(const std::filesystem::path& file, std::string& error) {
    auto it = probes_.find(file.string());
    if (it == probes_.end()) {
        Probe probe;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec))
            probe.error = std::filesystem::exists(file, ec) ? "not a file" : "no such file";
        else
            probe.info = read(file, probe.error);
        it = probes_.emplace(file.string(), std::move(probe)).first;
    }
    if (!it->second.info) {
        error = it->second.error;
        return nullptr;
    }
    // Map entries stay put when the table grows, so this pointer outlives later get() calls.
    return &*it->second.info;
}

} // namespace fl
