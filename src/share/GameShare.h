#pragma once
// What the game's three share buttons (in-level menu, gallery, main menu) have in common: the same
// request shape, the same feedback on screen and the same log lines for the answer.

#include <string>

#include "platform/Share.h"

namespace fl {
class World;
}

namespace gameshare {

// Sends `link` with an empty title and description and no picture, the answer going to `callback`
// (a static function: the dialog may close after the caller is gone). When the share service can share,
// the link is also put on the clipboard and the scene's ShareNotice says so; when it cannot, or the
// link is empty, the notice says sharing is not set up (the service still answers the request, with
// its error). An empty link sends nothing: the unusable base address behind it has been reported already.
void shareLink(fl::World& world, const std::string& link, fl::ShareCallback callback);

// The answer's log line: "ShareLink Error: " and the error for an error or a cancel, "ShareLink success!"
// without a post id, else the post id.
void logResult(const fl::ShareResult& result);

} // namespace gameshare
