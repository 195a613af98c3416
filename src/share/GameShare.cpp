#include "share/GameShare.h"

#include <optional>
#include <utility>

#include "platform/Clipboard.h"
#include "platform/Log.h"
#include "platform/World.h"
#include "share/ShareNotice.h"

namespace gameshare {

namespace {

// The first notice of the scene that could be seen: one on a hidden screen would tell nobody.
ShareNotice* activeNotice(fl::World& world) {
    ShareNotice* found = nullptr;
    world.visit([&](fl::GameObject& o) {
        if (ShareNotice* n = o.getComponent<ShareNotice>(); n && n->isActiveAndEnabled()) found = n;
        return found == nullptr;
    });
    return found;
}

} // namespace

void shareLink(fl::World& world, const std::string& link, fl::ShareCallback callback) {
    fl::ShareService& service = world.service<fl::ShareService>();
    ShareNotice* notice = activeNotice(world);
    if (link.empty() || !service.canShare()) {
        if (notice) notice->ShowNotSetUp();
    } else if (world.service<fl::Clipboard>().setText(link) && notice) {
        // The link on the clipboard is the player's to paste anywhere, also when no browser comes up.
        notice->ShowCopied();
    }
    if (link.empty()) return;
    fl::ShareRequest request;
    request.contentUrl = link;
    request.title = "";
    request.description = "";
    request.pictureUrl = std::nullopt;
    service.shareLink(request, std::move(callback));
}

void logResult(const fl::ShareResult& result) {
    if (result.cancelled || !result.error.empty()) {
        fl::Log::line("ShareLink Error: " + result.error);
        return;
    }
    if (result.postId.empty()) fl::Log::line("ShareLink success!");
    else fl::Log::line(result.postId);
}

} // namespace gameshare
