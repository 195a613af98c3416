/*
 * Provides the default clipboard, which keeps the last text and counts the copies.
 */
#include "platform/Clipboard.h"

namespace fl {

std::unique_ptr<Clipboard> Clipboard::makeDefault(World&) { return std::make_unique<HeadlessClipboard>(); }

bool HeadlessClipboard::setText(const std::string& text) {
    text_ = text;
    ++copies_;
    return true;
}

} // namespace fl
