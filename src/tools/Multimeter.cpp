#include "tools/Multimeter.h"

#include <fmt/format.h>

#include "bomb/BombRig.h"
#include "tools/ToolPanels.h"

namespace {

constexpr float kRefreshSeconds = 1.0f;
constexpr float kFlicker = 0.01f;
constexpr float kStopDelay = 0.1f;

} // namespace

void Multimeter::reflect(fl::ClassBuilder<Multimeter>& c) {
    c.field("isDragging", &Multimeter::isDragging)
        .field("voltage", &Multimeter::voltage)
        .field("dispay", &Multimeter::dispay)
        .op("StopDragging", &Multimeter::StopDragging)
        .op("UpdateVoltage", &Multimeter::UpdateVoltage);
}
FL_REGISTER_COMPONENT(Multimeter);

void Multimeter::start() {
    isDragging = false;
    RigController = tools::findRigObject(world(), "Bomb3");
    rig_ = tools::rigOn(RigController);
    fl::GameObject* shown = dispay.get();
    voltageText = shown ? shown->getComponent<fl::Text>() : nullptr;
    if (!voltageText)
        world().reportError(fl::describe(*this) + ": dispay: " +
                            (shown ? "the object carries no UI text" : "no display object is set"));
}

void Multimeter::StopDragging() { isDragging = false; }

void Multimeter::onBeginDrag(const fl::PointerEvent&) {
    // A new drag inside the last one's grace time must not be ended by that drag's delayed call.
    cancelInvoke("StopDragging");
    isDragging = true;
    if (const auto* rect = gameObject().getComponent<fl::RectTransform>()) startPosition = fl::Vec3(rect->position(), 0.0f);
}

void Multimeter::onDrag(const fl::PointerEvent& e) {
    if (BombRig* rig = rig_.get()) rig->IngnoreInput = true;
    // The canvas is screen space: the panel's pivot simply follows the finger.
    if (auto* rect = gameObject().getComponent<fl::RectTransform>()) rect->setPosition(e.position);
}

void Multimeter::onEndDrag(const fl::PointerEvent&) { invoke("StopDragging", kStopDelay); }

void Multimeter::UpdateVoltage() {
    fl::Text* text = voltageText.get();
    if (voltage == 0.0f) {
        if (text && text->text() != " 0.00") text->setText(" 0.00");
        return;
    }
    multimeterUpdateTime += world().time().deltaTime;
    if (multimeterUpdateTime < kRefreshSeconds) return;
    multimeterUpdateTime = 0.0f;
    const float offset = world().random().range(-kFlicker, kFlicker);
    // Formatted on the stack: this runs all level long, and a level frame allocates nothing.
    char line[64];
    const auto logged = fmt::format_to_n(line, sizeof line, "Offset{}", offset);
    fl::Log::line(std::string_view(line, std::min(logged.size, sizeof line)));
    char shownText[64];
    // A blank keeps single-digit readings right-aligned with two-digit ones; it looks at the true value.
    const auto written = fmt::format_to_n(shownText, sizeof shownText, "{}{:.2f}", voltage < 10.0f ? " " : "",
                                          voltage + offset);
    if (text) text->setText(std::string(shownText, std::min(written.size, sizeof shownText)));
}
