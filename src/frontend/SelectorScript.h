#pragma once
// The bomb gallery ("BombGallery"): one unlocked bomb at a time, turning on its stand. Swipes or the
// next / previous buttons glide the main camera sideways by `offset` to the neighbouring stand while the
// old model is destroyed and the new one is built from "Prefabs/Bomb Gallery Prefabs/level" + n. The
// shown level can be replayed or shared.
//
// Scene layout: stands "Bomb1".."Bomb20" (stand n is moved to local x = offset * (n - 1) when shown), a
// main camera in front of stand 1, and optionally the "AudioManager" object for the click.
//
// Order: the creation step shows bomb 1; the start step reads "lastUnlockedLevel" (writing 1 when it is
// absent) once; the per-frame step turns swipes into Next / Previous and turns the shown model.

#include <string>

#include "platform/Engine.h"

class AudioManager;

class SelectorScript : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<SelectorScript>& c);

    // Seconds the camera takes to glide to the next stand.
    float transitionTime = 0.3f;
    // Turning speed of the shown model, degrees per second.
    float rotationSpeed = 20.0f;
    // Distance between neighbouring stands along the local x axis, scene units.
    float offset = 150.0f;
    // True while the camera glides; Next and Previous wait for it.
    bool transitionInProgress = false;
    // Copy of "lastUnlockedLevel" taken at start: the highest bomb number that may be shown.
    int LevelProgress = 0;
    // Index of the shown bomb; its number is selectedIndex + 1.
    int selectedIndex = 0;
    // The model on show (empty when its resource could not be built).
    fl::ObjectRef activeBomb;
    // The "AudioManager" object's manager, or empty when the scene runs without one.
    fl::Ref<AudioManager> audioManager;

    // Shows the next bomb (higher number), if it is unlocked and no glide is under way.
    void Next();
    // Shows the previous bomb, if there is one and no glide is under way.
    void Previous();
    // Plays the shown bomb's level: writes "currentLevel" and goes there through the loading screen.
    void replayLevel();
    // Places stand `number` and builds the model of bomb `number` on it; returns the model (nullptr,
    // with the error reported, when the stand or the model is missing).
    fl::GameObject* GetBombNumber(int number);
    // Removes the shown model at once and releases resources nobody uses any more.
    void DestroyActiveBomb();
    // The share link of the shown bomb; logs "Sharing link:" with it.
    std::string getLinkForLevel();
    // Hands the shown bomb's link to the share service.
    void ShareOnFacebook();

protected:
    void awake() override;
    void start() override;
    void update() override;

private:
    // Glides the main camera's local position to `target` over `duration` seconds of game time; its
    // first step runs inside the call that starts it.
    fl::Routine MoveCamera(fl::Vec3 target, float duration);
    // One step of `direction` (+1 or -1): click, index, glide, swap the model.
    void step(int direction);
    void click() const;
    // Only logs the outcome, so it is safe when the dialog closes after the gallery is gone.
    static void ShareCallback(const fl::ShareResult& result);

    fl::SwipeDetector* swipes_ = nullptr;
};
