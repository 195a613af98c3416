#include "components/LedElement.h"

#include <algorithm>
#include <cmath>

void LedElement::reflect(fl::ClassBuilder<LedElement>& c) {
    c.field("id", &LedElement::id)
        .field("period", &LedElement::period)
        .field("active", &LedElement::active)
        .field("intesity_multiplayer", &LedElement::intesity_multiplayer)
        .field("timer", &LedElement::timer)
        .op("ConstructLight", &LedElement::ConstructLight);
}
FL_REGISTER_COMPONENT(LedElement);

void LedElement::start() {
    timer = 0.0f;
    ConstructLight();
    increace = true;
}

void LedElement::ConstructLight() {
    light_pointer = gameObject().getComponent<fl::Light>();
    fl::GameObject* first = gameObject().child(0);
    halo_pointer = first ? first->getComponent<fl::Light>() : nullptr;
    // A missing child or main light is a scene mistake: say so once and keep running with what is there.
    if (!first) world().reportError(fl::describe(*this) + ": the LED has no child object for its halo");
    if (!light_pointer) world().reportError(fl::describe(*this) + ": the LED has no light on its own object");
    if (light_pointer && halo_pointer) halo_pointer->color = light_pointer->color;
}

void LedElement::setIntensity(float value) {
    if (halo_pointer) halo_pointer->intensity = value;
    if (light_pointer) light_pointer->intensity = value;
}

void LedElement::update() {
    if (!active) {
        setIntensity(0.0f);
        return;
    }
    if (period == 0.0f) {
        setIntensity(intesity_multiplayer);
        return;
    }

    // Pulsing: the timer runs up to half the period and back, and the LED glows only near the turn.
    const float dt = world().time().deltaTime;
    const float h = period * 0.5f;
    timer = increace ? timer + dt : timer - dt;
    if (timer <= 0.0f || timer >= h) increace = timer <= 0.0f;
    const float x = timer - (h - 0.2f);
    const float level = std::sin(std::clamp(x, 0.0f, 1.0f));
    setIntensity(level * intesity_multiplayer);
}
