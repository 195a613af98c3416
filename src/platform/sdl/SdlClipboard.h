#pragma once
// The desktop clipboard through SDL (the backend's video subsystem must be up while it is used).
// Internal to platform/sdl: game code reaches it as fl::Clipboard.

#include <string>

#include "platform/Clipboard.h"

namespace fl {

class SdlClipboard final : public Clipboard {
public:
    // SDL_SetClipboardText; on failure logs "clipboard: " with SDL's reason.
    bool setText(const std::string& text) override;
};

} // namespace fl
