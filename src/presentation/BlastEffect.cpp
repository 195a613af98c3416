/*
 * Drives a one-shot effect from a single clock, `elapsed_`. Play rewinds the clock and clears the
 * per-part started flags, update advances it, and both end in apply, which works out the particle
 * starts, the light and the white-out from the clock's current value. start looks up the camera
 * and its shake beforehand; until it has run, playAt uses the given point unshifted and Play
 * shakes nothing.
 */
#include "presentation/BlastEffect.h"

#include <algorithm>

#include "progression/Progression.h"

void BlastEffect::reflect(fl::ClassBuilder<BlastEffect>& c) {
    c.field("parts", &BlastEffect::parts)
        .field("delays", &BlastEffect::delays)
        .field("flashLight", &BlastEffect::flashLight)
        .field("flashIntensity", &BlastEffect::flashIntensity)
        .field("flashSeconds", &BlastEffect::flashSeconds)
        .field("whiteOut", &BlastEffect::whiteOut)
        .field("whiteOutPeak", &BlastEffect::whiteOutPeak)
        .field("whiteOutRise", &BlastEffect::whiteOutRise)
        .field("whiteOutHold", &BlastEffect::whiteOutHold)
        .field("whiteOutFall", &BlastEffect::whiteOutFall)
        .field("shakePower", &BlastEffect::shakePower)
        .field("shakeSeconds", &BlastEffect::shakeSeconds)
        .field("towardCamera", &BlastEffect::towardCamera)
        .field("tierEmission", &BlastEffect::tierEmission)
        .op("Play", &BlastEffect::Play);
}
FL_REGISTER_COMPONENT(BlastEffect);

void BlastEffect::start() {
    if (delays.size() != parts.size())
        world().reportError(fl::describe(*this) + ": delays: " + std::to_string(delays.size()) + " entries for " +
                            std::to_string(parts.size()) + " parts; a part without one starts at once");
    started_.assign(parts.size(), false);
    // The tier is read once here, so a graphics tier changed afterwards does not reach an effect
    // that has already started.
    const float share = progression::perTier(tierEmission, progression::graphicsTier(world().prefs()));
    for (const fl::Ref<fl::ParticleSystem>& ref : parts)
        if (fl::ParticleSystem* p = ref.get()) p->emissionScale = share;
    if (fl::Light* light = flashLight.get()) light->intensity = 0.0f;
    if (fl::Image* image = whiteOut.get()) image->setEnabled(false);
    if (fl::Camera* main = fl::Camera::main(world())) {
        camera_ = main;
        shake_ = main->gameObject().getComponent<CameraShake>();
    }
}

float BlastEffect::sequenceSeconds() const {
    // With the default numbers the white-out takes 0.05 + 0.08 + 0.6 = 0.73 seconds and outlasts
    // the 0.5 second flash, so only a delay above 0.73 lengthens the sequence.
    float last = std::max(flashSeconds, whiteOutRise + whiteOutHold + whiteOutFall);
    for (float d : delays) last = std::max(last, d);
    return last;
}

float BlastEffect::whiteOutAlpha() const {
    if (!playing_) return 0.0f;
    const float t = elapsed_;
    if (t < whiteOutRise) return whiteOutPeak * (whiteOutRise > 0.0f ? t / whiteOutRise : 1.0f);
    const float fallFrom = whiteOutRise + whiteOutHold;
    if (t < fallFrom) return whiteOutPeak;
    if (whiteOutFall <= 0.0f || t >= fallFrom + whiteOutFall) return 0.0f;
    // Squaring makes the screen clear quickly at first and then ease out. With the defaults, at
    // 0.43 seconds u is 1 - 0.3 / 0.6 = 0.5 and the alpha is 0.9 * 0.25 = 0.225.
    const float u = 1.0f - (t - fallFrom) / whiteOutFall;
    return whiteOutPeak * u * u;
}

void BlastEffect::playAt(const fl::Vec3& position) {
    fl::Vec3 at = position;
    if (const fl::Camera* camera = camera_.get()) {
        const fl::Vec3 toCamera = camera->transform().position() - position;
        const float d = glm::length(toCamera);
        // The shift is capped at half the distance so the blast cannot reach or pass the camera:
        // `towardCamera` 3 at distance 4 moves it 2. The check on d avoids dividing by zero.
        if (d > 1e-4f) at += toCamera * (std::min(towardCamera, d * 0.5f) / d);
    }
    transform().setPosition(at);
    Play();
}

void BlastEffect::Play() {
    // A start step not yet run (played in the frame the effect was made) is run here first.
    if (started_.size() != parts.size()) started_.assign(parts.size(), false);
    std::fill(started_.begin(), started_.end(), false);
    elapsed_ = 0.0f;
    playing_ = true;
    if (shakePower > 0.0f && shakeSeconds > 0.0f)
        if (CameraShake* shake = shake_.get()) {
            // Written on each play, because CameraShake spends `duration` and afterwards puts back
            // its own initial value.
            shake->power = shakePower;
            shake->duration = shakeSeconds;
            shake->shouldShake = true;
        }
    // Applied at once, so parts without a delay and the flash begin in this call instead of at the
    // next update.
    apply();
}

void BlastEffect::update() {
    if (!playing_) return;
    elapsed_ += world().time().deltaTime;
    apply();
}

void BlastEffect::apply() {
    bool waiting = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (started_[i]) continue;
        const float at = i < delays.size() ? delays[i] : 0.0f;
        // The small tolerance lets a part start on time when summed frame times land a hair under
        // its delay.
        if (elapsed_ + 1e-6f < at) {
            waiting = true;
            continue;
        }
        // Marked even when the reference is empty, so a missing part cannot keep the sequence
        // waiting.
        started_[i] = true;
        if (fl::ParticleSystem* p = parts[i].get()) p->play();
    }
    if (fl::Light* light = flashLight.get()) {
        const float u = flashSeconds > 0.0f ? std::clamp(1.0f - elapsed_ / flashSeconds, 0.0f, 1.0f) : 0.0f;
        light->intensity = flashIntensity * u * u;
    }
    const float alpha = whiteOutAlpha();
    if (fl::Image* image = whiteOut.get()) {
        image->color.a = alpha;
        image->setEnabled(alpha > 0.0f);
    }
    // Checked last: by this time the light and the alpha have just been set to 0, so stopping
    // leaves neither of them showing.
    if (!waiting && elapsed_ >= sequenceSeconds()) playing_ = false;
}
