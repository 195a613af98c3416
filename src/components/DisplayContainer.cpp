/*
 * Splits a time in seconds into six figures, hands them to the digit components, and blinks the
 * figures already shown on request. Both start and UpdateAllDisplays go through a run-once
 * preparation, so either may come first. For a blink, blinkFrozen arms the state, update advances
 * it by frame time, and showDigits switches the lighting without touching the figures.
 */
#include "components/DisplayContainer.h"

#include <array>
#include <cmath>

#include "audio/AudioManager.h"
#include "components/DisplayComponent.h"

void DisplayContainer::reflect(fl::ClassBuilder<DisplayContainer>& c) {
    c.field("DisplaysList", &DisplayContainer::DisplaysList)
        .field("InputTimeInSeconds", &DisplayContainer::InputTimeInSeconds)
        .field("DefaltUnactive", &DisplayContainer::DefaltUnactive)
        .field("DefaltActive", &DisplayContainer::DefaltActive)
        .field("IsOn", &DisplayContainer::IsOn)
        .field("blinkPeriod", &DisplayContainer::blinkPeriod)
        .field("blinkCount", &DisplayContainer::blinkCount)
        .op("UpdateAllDisplays", &DisplayContainer::UpdateAllDisplays);
}
FL_REGISTER_COMPONENT(DisplayContainer);

// The index is not range-checked, so callers stay below DisplaysList.size(); null marks a slot to
// skip.
DisplayComponent* DisplayContainer::digit(size_t index) const {
    fl::GameObject* obj = DisplaysList[index].get();
    return obj ? obj->getComponent<DisplayComponent>() : nullptr;
}

void DisplayContainer::start() {
    prepare();
    audioManager_ = world().find("AudioManager");
}

void DisplayContainer::blinkFrozen() {
    if (blinkCount <= 0 || blinkPeriod <= 0.0f) return;
    blinksLeft_ = blinkCount;
    blinkClock_ = 0.0f;
    blinkDark_ = true;
    showDigits(false);
}

void DisplayContainer::showDigits(bool lit) {
    for (size_t i = 0; i < DisplaysList.size(); ++i) {
        DisplayComponent* d = digit(i);
        if (!d) continue;
        // Lit again shows what IsOn says, as the rig last drew it.
        d->IsActive = lit && IsOn;
        d->UpdateOutput();
    }
}

void DisplayContainer::update() {
    if (blinksLeft_ <= 0) return;
    blinkClock_ += world().time().deltaTime;
    // With a period of 0.5, the digits light at 0.25 s and the blink ends at 0.5 s. The clock runs
    // through both halves, and at most one switch happens per frame.
    const float half = blinkPeriod * 0.5f;
    if (blinkDark_ && blinkClock_ >= half) {
        blinkDark_ = false;
        showDigits(true);
        AudioManager::play(audioManager_, &AudioManager::playTimerBlink);
    } else if (!blinkDark_ && blinkClock_ >= blinkPeriod) {
        // Subtracting the period, not zeroing the clock, carries a frame's overshoot into the next
        // blink.
        blinkClock_ -= blinkPeriod;
        // The last blink ends here with the digits already lit, so they stay that way.
        if (--blinksLeft_ > 0) {
            blinkDark_ = true;
            showDigits(false);
        }
    }
}

void DisplayContainer::prepare() {
    if (prepared_) return;
    // Later calls return early, so digits listed after this get no default materials here.
    prepared_ = true;
    for (size_t i = 0; i < DisplaysList.size(); ++i) {
        DisplayComponent* d = digit(i);
        if (!d) continue;
        d->IsActive = true;
        if (d->Active.empty()) d->Active = DefaltActive;
        if (d->Unactive.empty()) d->Unactive = DefaltUnactive;
    }
}

void DisplayContainer::UpdateAllDisplays() {
    prepare();
    if (IsOn) {
        // Single precision throughout, as the countdown has always been shown.
        const float t = InputTimeInSeconds;
        // For 3725 s, H = 1, M = 2 and S = 5, giving figures 5, 0, 2, 0, 1, 0 from the right.
        const float H = std::trunc(t / 3600.0f);
        const float M = std::trunc(t / 60.0f - H * 60.0f);
        const float S = std::trunc(t - H * 3600.0f - M * 60.0f);
        const float Ht = std::trunc(H / 10.0f), Hu = H - 10.0f * Ht;
        const float Mt = std::trunc(M / 10.0f), Mu = M - 10.0f * Mt;
        const float St = std::trunc(S / 10.0f), Su = S - 10.0f * St;
        // Right to left; the points sit after the minutes units and the hours units.
        const std::array<float, 6> figures{Su, St, Mu, Mt, Hu, Ht};
        const std::array<bool, 6> dots{false, false, true, false, true, false};
        for (size_t i = 0; i < DisplaysList.size() && i < figures.size(); ++i) {
            DisplayComponent* d = digit(i);
            if (!d) continue;
            d->Input_Digit = figures[i];
            d->UseDot = dots[i];
        }
    }
    // Runs when off too, so the digits go blank while keeping their last figures.
    for (size_t i = 0; i < DisplaysList.size(); ++i) {
        DisplayComponent* d = digit(i);
        if (!d) continue;
        d->IsActive = IsOn;
        d->UpdateOutput();
    }
}
