#pragma once
// A tappable explosion. Sits on an object with a collider, an animator and an audio source; a tap on
// that object runs the sequence: trigger "Active", 0.2 s, particle burst and the model hidden, 0.4 s,
// the explosion sound, 0.1 s, the camera shake and the end of the blinking text (0.7 s from the tap).
// Every tap on the object runs its own sequence, so a second tap during one runs a second alongside.

#include "components/Blink.h"
#include "platform/Engine.h"
#include "presentation/BlastEffect.h"
#include "presentation/CameraShake.h"

class animation_click : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<animation_click>& c);

    // The scene object under the pointer (mouse or first touch), by a ray from the main camera of
    // `world` up to 1000 units on the default layers; nullptr when nothing is hit or there is no main camera.
    static fl::GameObject* RayCastOnPointer(fl::World& world);
    // Same, in the current world.
    static fl::GameObject* RayCastOnPointer();

    // The animator and audio source of this object, taken when the component starts.
    fl::Ref<fl::Animator> anim;
    fl::Ref<fl::AudioSource> source;
    fl::Ref<fl::ParticleSystem> explosion;
    // The model the explosion hides.
    fl::ObjectRef cube;
    fl::Ref<CameraShake> camera;
    fl::Ref<Blink> blinkingText;
    // The drawn blast, played with the particle burst; may be empty.
    fl::Ref<BlastEffect> blast;

protected:
    void start() override;
    void update() override;

private:
    fl::Routine Explode();
    // Reports a designer setting the sequence needs but does not have.
    void requireSet(bool set, const char* field);
};
