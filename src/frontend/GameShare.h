#pragma once
// What the game's three share buttons (in-level menu, gallery, main menu) have in common: the same
// request shape and the same log lines for the answer.

#include <string>

#include "platform/Share.h"

namespace fl {
class World;
}

namespace gameshare {

// Sends `link` with an empty title and description and no picture, the answer going to `callback`
// (a static function: the dialog may close after the caller is gone). An empty link sends nothing: the
// unusable base address behind it has been reported already.
void shareLink(fl::World& world, const std::string& link, fl::ShareCallback callback);

// The answer's log line: "ShareLink Error: " and the error for an error or a cancel, "ShareLink success!"
// without a post id, else the post id.
void logResult(const fl::ShareResult& result);

} // namespace gameshare
