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

    // Seconds of the glow when the LED changes (its bulb's emission swells, its halo pulses), and by how
    // much: the emission's extra share and the halo's extra size at the glow's height.
    float glowSeconds = 0.35f;
    float glowEmission = 1.5f;
    float glowHalo = 0.8f;
    // Share of its glow an unlit bulb keeps: the dome still shows its colour, but lit and unlit LEDs
    // read apart at a glance.
    float unlitEmission = 0.06f;
    // The colour of a defused bomb's LEDs.
    fl::Color defusedColor{0.03f, 1.0f, 0.1f, 1.0f};

    // The bomb is defused: both lights and the bulb turn `defusedColor`, with a glow. Whether it is lit
    // stays the rig's to say.
    void showDefused();
    bool isDefusedLook() const { return defused_; }
    // Seconds left of the glow of the last change (0 when none).
    float glowLeft() const { return glowLeft_; }

    fl::Light* mainLight() const { return light_pointer.get(); }
    fl::Light* haloLight() const { return halo_pointer.get(); }

protected:
    void start() override;
    void update() override;

private:
    // Runs the pulse and writes the lights' intensity; gives back how lit the LED is, 0..1.
    float litLevel();
    // Writes one intensity to both lights (the halo only if there is one).
    void setIntensity(float value);

    void glow();
    // Sets the bulb's emission from how lit the LED is (0..1) and the glow of its last change.
    void applyBulb(float litShare);

    bool increace = true;
    // The lit state last seen, and whether one has been seen (changes made while the level sets up
    // before the LED's first frame are not changes a player sees).
    bool seenActive_ = false;
    bool seen_ = false;
    bool defused_ = false;
    float glowLeft_ = 0.0f;
    float baseHaloSize_ = 0.0f;
    fl::Color baseEmission_{0.0f};
    float bulbLevel_ = -1.0f;  // the emission scale last written, so a still bulb is not rewritten
    // The bulb's own material (copied when the LED starts, so its glow is its own).
    std::shared_ptr<fl::Material> bulb_;
    fl::ObjectRef audioManager_;
    fl::Ref<fl::Light> light_pointer;
    fl::Ref<fl::Light> halo_pointer;
};
