/*
 * One countdown, `remaining_`, drives the line: showing a text starts it, the per-frame step runs
 * it down, and hiding sets it back to 0.
 */
#include "share/ShareNotice.h"

void ShareNotice::reflect(fl::ClassBuilder<ShareNotice>& c) {
    c.field("line", &ShareNotice::line)
        .field("copiedText", &ShareNotice::copiedText)
        .field("notSetUpText", &ShareNotice::notSetUpText)
        .field("showSeconds", &ShareNotice::showSeconds)
        .op("ShowCopied", &ShareNotice::ShowCopied)
        .op("ShowNotSetUp", &ShareNotice::ShowNotSetUp);
}
FL_REGISTER_COMPONENT(ShareNotice);

void ShareNotice::start() {
    if (!line) {
        world().reportError(fl::describe(*this) + ": line: not set, share notices are not shown");
        return;
    }
    // A share pressed in the frame the scene came up has shown its notice already.
    if (remaining_ <= 0.0f) hide();
}

void ShareNotice::update() {
    // Leaves early while no notice is up, so the line is hidden once per notice, not every frame.
    if (remaining_ <= 0.0f) return;
    remaining_ -= world().time().unscaledDeltaTime;
    if (remaining_ <= 0.0f) hide();
}

void ShareNotice::ShowCopied() { show(copiedText); }

void ShareNotice::ShowNotSetUp() { show(notSetUpText); }

// Asks for the whole parent chain, so a line under a hidden parent does not count as showing.
bool ShareNotice::showing() const {
    const fl::Text* text = line.get();
    return text && text->gameObject().activeInHierarchy();
}

std::string ShareNotice::shownText() const {
    const fl::Text* text = line.get();
    return showing() ? text->text() : std::string();
}

// The countdown is set, not added to: with 1.0 s left and `showSeconds` at 2.5, it restarts at
// 2.5.
void ShareNotice::show(const std::string& text) {
    fl::Text* label = line.get();
    if (!label) return;
    label->setText(text);
    label->gameObject().setActive(true);
    remaining_ = showSeconds;
}

void ShareNotice::hide() {
    remaining_ = 0.0f;
    if (fl::Text* label = line.get()) label->gameObject().setActive(false);
}
