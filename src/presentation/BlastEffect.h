#pragma once
// A bomb going off, drawn: a flash of light, a fireball, smoke, flying debris and a shock ring (each a
// particle system among `parts`, started `delays` seconds after play), a shake of the main camera and a
// white-out of the screen that clears again. Every number is the prefab's ("BlastEffect"), placed with
// the in-level menu and in the bomb range; the graphics tier thins the particles out.
//
// Playing it changes nothing the game's rules or views read: the in-level menu plays it in the same call
// that shows its lose view, and the lose view's controls still come 2 seconds later. Once loaded it
// allocates nothing: the particle systems keep room for their most particles.

#include <vector>

#include "platform/Engine.h"
#include "presentation/CameraShake.h"

class BlastEffect : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<BlastEffect>& c);

    // The particle systems of the blast and the seconds after play at which each starts.
    std::vector<fl::Ref<fl::ParticleSystem>> parts;
    std::vector<float> delays;
    // The flash's light: up to `flashIntensity` at once, dying away over `flashSeconds`.
    fl::Ref<fl::Light> flashLight;
    float flashIntensity = 8.0f;
    float flashSeconds = 0.5f;
    // A full-screen image: its alpha rises to `whiteOutPeak` in `whiteOutRise` seconds, holds for
    // `whiteOutHold` and clears over `whiteOutFall`.
    fl::Ref<fl::Image> whiteOut;
    float whiteOutPeak = 0.9f;
    float whiteOutRise = 0.05f;
    float whiteOutHold = 0.08f;
    float whiteOutFall = 0.6f;
    // The main camera's shake (when it carries a CameraShake): its radius and seconds; 0 power: none.
    float shakePower = 0.15f;
    float shakeSeconds = 0.9f;
    // World units playAt moves the blast from its point towards the main camera, so a blast at the
    // middle of a casing bursts out in front of it rather than inside.
    float towardCamera = 0.0f;
    // Share of the particles at graphics tiers 1 to 4.
    std::vector<float> tierEmission{1.0f, 0.7f, 0.45f, 0.25f};

    // Plays the blast where its object stands.
    void Play();
    // Moves the object to `position` (world), `towardCamera` nearer the main camera, and plays it there.
    void playAt(const fl::Vec3& position);

    // From Play until the last part has started, the white-out has cleared and the light is out.
    bool isPlaying() const { return playing_; }
    // Seconds since Play.
    float elapsed() const { return elapsed_; }
    // Alpha of the white-out now (0 when it shows nothing).
    float whiteOutAlpha() const;
    // Seconds the whole sequence lasts (not counting particles still living out their lifetime).
    float sequenceSeconds() const;

protected:
    void start() override;
    void update() override;

private:
    void apply();

    // The main camera's shake, found when the effect starts (a camera lookup allocates).
    fl::Ref<CameraShake> shake_;
    fl::Ref<fl::Camera> camera_;
    std::vector<bool> started_;
    float elapsed_ = 0.0f;
    bool playing_ = false;
};
