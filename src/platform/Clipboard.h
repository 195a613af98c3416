#pragma once
// The system clipboard, for text the player takes elsewhere (a share link).
//
// The default service (headless) is a recording fake: it keeps the last text copied and counts the
// copies, so tests read back what the game put there. The desktop backend installs the system's.

#include <memory>
#include <string>

#include "platform/World.h"

namespace fl {

class Clipboard : public Service {
public:
    // The headless fake (HeadlessClipboard).
    static std::unique_ptr<Clipboard> makeDefault(World& world);

    // Puts `text` on the clipboard in place of what was there; false (with the reason logged) when the
    // platform could not.
    virtual bool setText(const std::string& text) = 0;
};

class HeadlessClipboard final : public Clipboard {
public:
    bool setText(const std::string& text) override;

    // The last text copied ("" before the first copy).
    const std::string& text() const { return text_; }
    // How many copies were made.
    int copyCount() const { return copies_; }

private:
    std::string text_;
    int copies_ = 0;
};

} // namespace fl
