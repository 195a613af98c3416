#pragma once
// A keyboard-and-mouse free camera. Mouse look (cursor locked and hidden) lasts while the primary mouse
// button is held, from its press to its release; Left Shift switches a look that stays on until Shift
// again. The mouse turns with a carried-over momentum, "Horizontal"/"Vertical" fly along the camera's
// own axes, Space while looking boosts the speed fivefold until the look ends. Escape frees a locked
// cursor (and does nothing else in that frame); with the cursor free it quits. Runs after all
// per-frame work. The cursor is the platform's (Application::cursorLocked, cursorVisible).
//
// Directions are the player's: mouse right turns right, mouse up looks up, "Vertical" flies along the
// view (the camera looks along its -z).

#include "platform/Engine.h"

class CameraController : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<CameraController>& c);

    // Share of the previous frame's turn carried into this one.
    float Sensitivity = 0.9f;
    // Units per second at full axis.
    float Speed = 20.0f;
    float RotationSpeed = 7.0f;
    // Mouse look is on: cursor locked and hidden.
    bool LockMouse = false;
    // This frame's turn amounts (yaw, pitch) and the previous frame's.
    float Xaxis = 0.0f;
    float Yaxis = 0.0f;
    float LastX = 0.0f;
    float LastY = 0.0f;
    // Speed multiplier: 1 normal, 5 boosted.
    float AdvanceSpeed = 1.0f;

protected:
    void start() override;
    void lateUpdate() override;
    void onDestroy() override;

private:
    // Turns the look on or off and the cursor with it; `untilRelease`: the look is the held button's.
    void setLook(bool on, bool untilRelease);

    bool lookUntilRelease_ = false;
};
