#pragma once
// An LED on the bomb: the defuse rules switch it on and off by id; lit, it glows steadily or pulses with
// a period of its own. It drives two lights: the one on its own object and its halo, the light on its
// first child object.

#include "platform/Engine.h"
#include "platform/Light.h"

class LedElement : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<LedElement>& c);

    // Designer settings.
    int id = 0;
    // Seconds of one pulse cycle; 0 is a steady light.
    float period = 0.0f;
    // Lit or not; the rig writes it.
    bool active = false;
    // Intensity of a steady LED, scale of a pulsing one.
    float intesity_multiplayer = 0.0f;

    // Position inside the pulse cycle, 0 to period/2.
    float timer = 0.0f;

    // Finds both lights and gives the halo the main light's colour.
    void ConstructLight();

    fl::Light* mainLight() const { return light_pointer.get(); }
    fl::Light* haloLight() const { return halo_pointer.get(); }

protected:
    void start() override;
    void update() override;

private:
    // Writes one intensity to both lights (the halo only if there is one).
    void setIntensity(float value);

    bool increace = true;
    fl::Ref<fl::Light> light_pointer;
    fl::Ref<fl::Light> halo_pointer;
};
