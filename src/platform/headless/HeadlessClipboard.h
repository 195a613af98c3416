#pragma once
// The clipboard of tests and the headless runner (see platform/Clipboard.h): it keeps the last text
// copied and counts the copies.

#include <string>

#include "platform/Clipboard.h"

namespace fl {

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
