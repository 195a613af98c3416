#include "presentation/CameraController.h"

void CameraController::reflect(fl::ClassBuilder<CameraController>& c) {
    c.field("Sensitivity", &CameraController::Sensitivity)
        .field("Speed", &CameraController::Speed)
        .field("RotationSpeed", &CameraController::RotationSpeed)
        .field("LockMouse", &CameraController::LockMouse)
        .field("Xaxis", &CameraController::Xaxis)
        .field("Yaxis", &CameraController::Yaxis)
        .field("LastX", &CameraController::LastX)
        .field("LastY", &CameraController::LastY)
        .field("AdvanceSpeed", &CameraController::AdvanceSpeed);
}
FL_REGISTER_COMPONENT(CameraController);

void CameraController::start() {
    // A look switched on in the scene holds the cursor from the first frame, as any other look does.
    if (LockMouse) setLook(true, false);
}

void CameraController::onDestroy() {
    // Leaving the range while looking must not leave the next scene without a cursor.
    if (LockMouse) setLook(false, false);
}

void CameraController::setLook(bool on, bool untilRelease) {
    LockMouse = on;
    lookUntilRelease_ = on && untilRelease;
    fl::Application& app = world().app();
    app.cursorLocked = on;
    app.cursorVisible = !on;
}

void CameraController::lateUpdate() {
    const fl::Input& input = world().input();
    const float dt = world().time().deltaTime;
    fl::Application& app = world().app();

    if (input.keyDown("Escape")) {
        // A player whose cursor is held gets it back first; only Escape with a free cursor quits.
        if (app.cursorLocked || LockMouse) setLook(false, false);
        else app.quitRequested = true;
    } else if (input.keyDown("LeftShift")) {
        setLook(!LockMouse, false);
    } else if (input.pointerDown() && !LockMouse) {
        setLook(true, true);
    } else if (lookUntilRelease_ && !input.pointerHeld()) {
        setLook(false, false);
    }

    fl::Transform& t = transform();
    if (LockMouse) {
        Xaxis = input.axis("Mouse X") + LastX * Sensitivity;
        LastX = Xaxis;
        Yaxis = LastY * Sensitivity - input.axis("Mouse Y");
        LastY = Yaxis;
        // Positive yaw and pitch of this engine turn left and up; Xaxis means right, Yaxis down.
        t.rotateSelf({-RotationSpeed * Yaxis * dt, -RotationSpeed * Xaxis * dt, 0.0f});
        if (input.key("Space")) AdvanceSpeed = 5.0f;
    } else {
        AdvanceSpeed = 1.0f;
    }

    const float step = AdvanceSpeed * Speed * dt;
    const fl::Vec3 local(step * input.axis("Horizontal"), 0.0f, -step * input.axis("Vertical"));
    t.setLocalPosition(t.localPosition() + t.localRotation() * local);

    const fl::Vec3 e = t.eulerAngles();
    t.setEulerAngles({e.x, e.y, 0.0f});
}
