/*
 * Copies text to the system clipboard through SDL, up to its first zero byte.
 */
#include "platform/sdl/SdlClipboard.h"

#include <SDL2/SDL.h>

#include "platform/Log.h"

namespace fl {

bool SdlClipboard::setText(const std::string& text) {
    if (SDL_SetClipboardText(text.c_str()) == 0) return true;
    Log::line(std::string("clipboard: ") + SDL_GetError());
    return false;
}

} // namespace fl
