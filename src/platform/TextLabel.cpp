/*
 * Exposes the label's fields and its SetText operation by name, and keeps the label in the world's
 * render list from awake to destruction.
 */
#include "platform/TextLabel.h"

#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/MeshRenderer.h"
#include "platform/World.h"

namespace fl {

void TextLabel::reflect(ClassBuilder<TextLabel>& c) {
    c.field("text", &TextLabel::text)
        .field("fontSize", &TextLabel::fontSize)
        .field("characterSize", &TextLabel::characterSize)
        .field("lineSpacing", &TextLabel::lineSpacing)
        .field("color", &TextLabel::color)
        .field("alignment", &TextLabel::alignment)
        .field("font", &TextLabel::font)
        .op("SetText", &TextLabel::setText);
}
FL_REGISTER_COMPONENT(TextLabel);

TextAlignment TextLabel::textAlignment() const {
    // Any value but 1 or 2 reads as left, so alignment 7 is reported once in awake() and the label
    // still works.
    return alignment == 1 ? TextAlignment::Center : alignment == 2 ? TextAlignment::Right : TextAlignment::Left;
}

void TextLabel::awake() {
    if (alignment < 0 || alignment > 2)
        world().reportError(fmt::format("{}: alignment: {} is no alignment (0 left, 1 centre, 2 right)", describe(*this), alignment));
    world().service<RenderList>().add(this);
}

void TextLabel::onDestroy() {
    // findService may return null, unlike the lookup in awake(), so teardown copes with a list
    // that isn't there.
    if (auto* list = world().findService<RenderList>()) list->remove(this);
}

} // namespace fl
