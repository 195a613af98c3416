#pragma once
// Shakes the main camera about where it rests, for a limited budget of frame time, when `shouldShake`
// is set (the explosion sequence sets it). While resting it follows wherever the camera is moved, so a
// shake is always centred on the camera's current place and returns there.

#include "platform/Engine.h"

class CameraShake : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<CameraShake>& c);

    // Radius of the random offset, in the camera's local units.
    float power = 0.2f;
    // Remaining shake budget; runs down while shaking.
    float duration = 1.0f;
    // The camera being shaken: the main camera, taken when the component starts.
    fl::ObjectRef camera;
    // Budget units spent per second of frame time.
    float slowDownAmount = 1.0f;
    // A shake is in progress; set it to start one.
    bool shouldShake = false;
    // The camera's local position to shake around and to return to.
    fl::Vec3 startPosition{0.0f};
    // `duration` as it was when the component started; restored after each shake.
    float initialDuration = 0.0f;

protected:
    void start() override;
    void update() override;

private:
    // A uniformly random point inside the unit sphere, from the world's seeded random source.
    fl::Vec3 insideUnitSphere();
};
