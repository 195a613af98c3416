#pragma once
// A free camera that follows the pointer and flies with W, A, S, D: the view turns by `camSens` degrees
// per pixel the pointer moved since the last frame; Left Shift accelerates the longer it is held; Space
// keeps the height. Its first frame measures the pointer against (255, 255, 255), so the view jumps once.
//
// Directions are the player's: pointer right turns right, pointer up looks up, W flies along the view.

#include "platform/Engine.h"

class CameraTrack : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<CameraTrack>& c);

    // Units per second.
    float mainSpeed = 100.0f;
    // Acceleration factor while Left Shift is held.
    float shiftAdd = 250.0f;
    // Bound of each movement component while Shift is held, units per second.
    float maxShift = 1000.0f;
    // Degrees of turn per pixel of pointer movement.
    float camSens = 0.1f;
    // Pointer position of the previous frame, pixels.
    fl::Vec3 lastMouse{255.0f, 255.0f, 255.0f};
    // Time factor of the Shift acceleration.
    float totalRun = 1.0f;

protected:
    void update() override;
};
