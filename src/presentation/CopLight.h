#pragma once
// One light of the police-style light bar. It starts turned by `Offset` about its own vertical axis;
// the bar's LightManager spins it with the siren mode. A flickering light flashes on its own from
// `delayFlicker` seconds after it starts, for as long as it lives: intensity 0 and 3 in turns, each
// for `speedFlicker` seconds.

#include "platform/Engine.h"

class CopLight : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<CopLight>& c);

    // Initial turn about the light's own vertical axis, degrees.
    float Offset = 0.0f;
    // Spins with the siren mode.
    bool rotation = false;
    // Flashes on its own.
    bool flickering = false;
    // Written by the LightManager from the siren mode (on in the fast mode); nothing reads it.
    bool flicker = false;
    // Seconds before flashing starts, and the length of each flash phase.
    float delayFlicker = 0.0f;
    float speedFlicker = 0.4f;
    // The light whose intensity flashes: the one on this object, taken when the component starts.
    fl::Ref<fl::Light> testLight;

protected:
    void start() override;

private:
    fl::Routine Flash();
    void setIntensity(float intensity);
};
