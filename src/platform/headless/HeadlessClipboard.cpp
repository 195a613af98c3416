/*
 * Keeps copied text in memory and reports success each time.
 */
#include "platform/headless/HeadlessClipboard.h"

namespace fl {

bool HeadlessClipboard::setText(const std::string& text) {
    text_ = text;
    ++copies_;
    return true;
}

} // namespace fl
