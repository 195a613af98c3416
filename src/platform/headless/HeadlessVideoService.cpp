/*
 * Answers open from the world's media probe and logs each play with its clocks.
 */
#include "platform/headless/HeadlessVideoService.h"

#include "platform/GameObject.h"

namespace fl {

bool HeadlessVideoService::open(VideoPlayer& player, MediaInfo& info, std::string& error) {
    // On failure info stays as the caller passed it; the probe gets error to fill.
    const MediaInfo* probed = world_.service<MediaProbe>().get(world_.content().asset(player.file.path), error);
    if (!probed) return false;
    info = *probed;
    return true;
}

void HeadlessVideoService::play(VideoPlayer& player) {
    VideoPlay p;
    p.player = player.gameObject().path();
    p.file = player.file.path;
    p.time = player.time();
    p.gameTime = world_.time().time;
    p.realTime = world_.time().realtimeSinceStartup;
    p.frame = world_.time().frameCount;
    plays_.push_back(std::move(p));
}

// since is an index into plays_: with 5 plays recorded, 3 looks at entries 3 and 4, and 5 or more
// gives 0.
int HeadlessVideoService::countPlays(std::string_view file, size_t since) const {
    int n = 0;
    for (size_t i = since; i < plays_.size(); ++i)
        if (file.empty() || plays_[i].file == file) ++n;
    return n;
}

} // namespace fl
