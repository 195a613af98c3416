#include "components/LedElement.h"

#include <algorithm>
#include <cmath>

#include "audio/AudioManager.h"

void LedElement::reflect(fl::ClassBuilder<LedElement>& c) {
    c.field("id", &LedElement::id)
        .field("period", &LedElement::period)
        .field("active", &LedElement::active)
        .field("intesity_multiplayer", &LedElement::intesity_multiplayer)
        .field("timer", &LedElement::timer)
        .field("glowSeconds", &LedElement::glowSeconds)
        .field("glowEmission", &LedElement::glowEmission)
        .field("glowHalo", &LedElement::glowHalo)
        .field("unlitEmission", &LedElement::unlitEmission)
        .field("defusedColor", &LedElement::defusedColor)
        .op("ConstructLight", &LedElement::ConstructLight);
}
FL_REGISTER_COMPONENT(LedElement);

void LedElement::start() {
    timer = 0.0f;
    ConstructLight();
    increace = true;
    audioManager_ = world().find("AudioManager");
    if (auto* renderer = gameObject().getComponent<fl::MeshRenderer>()) bulb_ = renderer->material(0);
    if (bulb_) baseEmission_ = bulb_->emission();
    if (fl::Light* halo = halo_pointer.get()) baseHaloSize_ = halo->haloSize;
}

void LedElement::glow() {
    glowLeft_ = glowSeconds;
    AudioManager::play(audioManager_, &AudioManager::playLedChange);
}

void LedElement::showDefused() {
    if (defused_) return;
    defused_ = true;
    if (fl::Light* l = light_pointer.get()) l->color = defusedColor;
    if (fl::Light* h = halo_pointer.get()) h->color = defusedColor;
    if (bulb_) {
        bulb_->setColor(fl::Color(fl::Vec3(defusedColor) * 0.5f, 1.0f));
        // As bright as the bulb was, in the new colour.
        const float strength = std::max({baseEmission_.r, baseEmission_.g, baseEmission_.b, 0.5f});
        baseEmission_ = fl::Color(fl::Vec3(defusedColor) * strength, 1.0f);
        bulbLevel_ = -1.0f;
    }
    glowLeft_ = glowSeconds;
}

void LedElement::applyBulb(float litShare) {
    // The glow swells at once and settles over its length: 1 at the change, 0 at its end. Switched off,
    // the bulb flashes and dims; switched on, it flares and settles lit.
    const float u = glowSeconds > 0.0f ? std::clamp(glowLeft_ / glowSeconds, 0.0f, 1.0f) : 0.0f;
    const float swell = u * u;
    const float level = unlitEmission + (1.0f - unlitEmission) * std::clamp(litShare, 0.0f, 1.0f) + glowEmission * swell;
    if (bulb_ && level != bulbLevel_) {
        bulbLevel_ = level;
        bulb_->setEmission(fl::Color(fl::Vec3(baseEmission_) * level, 1.0f));
    }
    if (fl::Light* halo = halo_pointer.get()) halo->haloSize = baseHaloSize_ * (1.0f + glowHalo * std::sin(3.14159265f * (1.0f - u)) * u);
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
    if (seen_ && active != seenActive_) glow();
    seen_ = true;
    seenActive_ = active;
    if (glowLeft_ > 0.0f) glowLeft_ = std::max(0.0f, glowLeft_ - world().time().deltaTime);
    applyBulb(litLevel());
}

float LedElement::litLevel() {
    if (!active) {
        setIntensity(0.0f);
        return 0.0f;
    }
    // A bulb is fully lit from intensity 1 up; a dimmer light dims it too.
    const float dimmed = std::clamp(intesity_multiplayer, 0.0f, 1.0f);
    if (period == 0.0f) {
        setIntensity(intesity_multiplayer);
        return dimmed;
    }

    // Pulsing: the timer runs up to half the period and back, and the LED glows only near the turn.
    const float dt = world().time().deltaTime;
    const float h = period * 0.5f;
    timer = increace ? timer + dt : timer - dt;
    if (timer <= 0.0f || timer >= h) increace = timer <= 0.0f;
    const float x = timer - (h - 0.2f);
    const float level = std::sin(std::clamp(x, 0.0f, 1.0f));
    setIntensity(level * intesity_multiplayer);
    // The pulse peaks where the timer turns (x = 0.2): that is the bulb fully lit.
    return level / std::sin(0.2f) * dimmed;
}
