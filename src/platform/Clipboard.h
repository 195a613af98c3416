#pragma once
// The system clipboard, for text the player takes elsewhere (a share link).
//
// Without a backend the clipboard is a recording fake (platform/headless/HeadlessClipboard.h), so tests
// read back what the game put there. The desktop backend installs the system's.

#include <memory>
#include <string>

#include "platform/World.h"

namespace fl {

class Clipboard : public Service {
public:
    // A world without a backend: the headless fake (made in platform/headless, see World.h).
    static std::unique_ptr<Clipboard> makeDefault(World& world);

    // Puts `text` on the clipboard in place of what was there; false (with the reason logged) when the
    // platform could not.
    virtual bool setText(const std::string& text) = 0;
};

} // namespace fl
