/*
 * Turns the object once by its offset and runs a coroutine that flashes a light. start resolves
 * the light before it launches Flash.
 */
#include "presentation/CopLight.h"

void CopLight::reflect(fl::ClassBuilder<CopLight>& c) {
    c.field("Offset", &CopLight::Offset)
        .field("rotation", &CopLight::rotation)
        .field("flickering", &CopLight::flickering)
        .field("flicker", &CopLight::flicker)
        .field("delayFlicker", &CopLight::delayFlicker)
        .field("speedFlicker", &CopLight::speedFlicker)
        .field("testLight", &CopLight::testLight);
}
FL_REGISTER_COMPONENT(CopLight);

void CopLight::start() {
    transform().rotateSelf({0.0f, Offset, 0.0f});
    // A light found on this object replaces the assigned one; with none there, an assigned light
    // stays in use.
    if (auto* own = gameObject().getComponent<fl::Light>()) testLight = own;
    if (flickering && !testLight)
        world().reportError(fl::describe(*this) + ": testLight: no light on its own object to flash");
    startRoutine(Flash());
}

fl::Routine CopLight::Flash() {
    // Read only once: changing `flickering` later neither starts nor stops the flashing.
    if (!flickering) co_return;
    co_await fl::waitSeconds(delayFlicker);
    // The light keeps its own intensity through both waits: with 0.2 and 0.4 it first goes dark
    // after about 0.6 seconds.
    co_await fl::waitSeconds(speedFlicker);
    // A wait of 0 or less still lasts a frame, so a bad speed flashes every frame rather than hanging.
    for (;;) {
        setIntensity(0.0f);
        co_await fl::waitSeconds(speedFlicker);
        setIntensity(3.0f);
        co_await fl::waitSeconds(speedFlicker);
    }
}

void CopLight::setIntensity(float intensity) {
    if (fl::Light* light = testLight.get()) light->intensity = intensity;
}
