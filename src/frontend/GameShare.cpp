/*
 * Turns a link into a request for the platform's share service, and an answer into one log line.
 * The two functions meet only through the callback that the caller passes in.
 */
#include "frontend/GameShare.h"

#include <optional>
#include <utility>

#include "platform/Log.h"
#include "platform/World.h"

namespace gameshare {

void shareLink(fl::World& world, const std::string& link, fl::ShareCallback callback) {
    if (link.empty()) return;
    fl::ShareRequest request;
    request.contentUrl = link;
    request.title = "";
    request.description = "";
    request.pictureUrl = std::nullopt;
    world.service<fl::ShareService>().shareLink(request, std::move(callback));
}

void logResult(const fl::ShareResult& result) {
    // A cancel without an error text still logs the prefix, with nothing after it.
    if (result.cancelled || !result.error.empty()) {
        fl::Log::line("ShareLink Error: " + result.error);
        return;
    }
    if (result.postId.empty()) fl::Log::line("ShareLink success!");
    else fl::Log::line(result.postId);
}

} // namespace gameshare
