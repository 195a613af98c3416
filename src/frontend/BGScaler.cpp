/*
 * Fits a background to one side of the canvas and derives the other side from the picture's
 * designed proportions. Init is called every frame but goes past its size check only when the
 * canvas's pixel size differs from the one kept in PRD_X and PRD_Y. One flag covers all the error
 * messages, so a component with several bad settings reports just the first it meets.
 */
#include "frontend/BGScaler.h"

void BGScaler::reflect(fl::ClassBuilder<BGScaler>& c) {
    c.field("OriginalHeight", &BGScaler::OriginalHeight)
        .field("OriginalWidth", &BGScaler::OriginalWidth)
        .field("ScalingType", &BGScaler::ScalingType)
        .field("Canvas", &BGScaler::Canvas)
        .field("PRD_X", &BGScaler::PRD_X)
        .field("PRD_Y", &BGScaler::PRD_Y)
        .op("Init", &BGScaler::Init);
}
FL_REGISTER_COMPONENT(BGScaler);

void BGScaler::reportOnce(const std::string& text) {
    if (reported_) return;
    reported_ = true;
    world().reportError(fl::describe(*this) + ": " + text);
}

void BGScaler::Init() {
    if (!Canvas) {
        fl::GameObject* parent = gameObject().parent();
        Canvas = parent ? parent->getComponent<fl::Canvas>() : nullptr;
    }
    const fl::Canvas* canvas = Canvas.get();
    if (!canvas) {
        reportOnce("Canvas: not set and the parent object has no canvas; the background keeps its size");
        return;
    }
    const fl::Rect pixels = canvas->pixelRect();
    const float w = pixels.width;
    const float h = pixels.height;
    if (w == PRD_X && h == PRD_Y) return;
    // Stored before the checks below, so a setup that fails them, or a changed ScalingType, is not
    // looked at again until the canvas changes size.
    PRD_X = w;
    PRD_Y = h;

    if (!gameObject().getComponent<fl::Image>()) {
        reportOnce("no Image on its own object; nothing to fit");
        return;
    }
    auto* rect = gameObject().getComponent<fl::RectTransform>();
    if (!rect) {
        reportOnce("no RectTransform on its own object; nothing to fit");
        return;
    }
    // Constrain, and any number outside the enum, leaves the rectangle untouched.
    if (scalingType() != FillType::FillbyWidth && scalingType() != FillType::FillbyHeight) return;
    // A zero side would give an endless or empty picture.
    if (OriginalWidth <= 0 || OriginalHeight <= 0) {
        reportOnce("OriginalWidth/OriginalHeight: both must be above 0 (" + std::to_string(OriginalWidth) + " x " +
                   std::to_string(OriginalHeight) + "); the background keeps its size");
        return;
    }
    fl::Vec2 size{0.0f};
    if (scalingType() == FillType::FillbyWidth) {
        // A 1600 x 900 picture on a canvas 1200 pixels wide gives 1200 x 675; at a canvas scale of
        // 2 the rectangle becomes 600 x 337.5 units.
        const float ratio = static_cast<float>(OriginalHeight) / static_cast<float>(OriginalWidth);
        size = {w, w * ratio};
    } else {
        const float ratio = static_cast<float>(OriginalWidth) / static_cast<float>(OriginalHeight);
        size = {h * ratio, h};
    }
    // The fit is worked out in screen pixels; the rectangle is sized in canvas units.
    rect->setSizeDelta(size / canvas->scale());
}
