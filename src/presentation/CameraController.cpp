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

void CameraController::lateUpdate() {
    const fl::Input& input = world().input();
    const float dt = world().time().deltaTime;
    fl::Application& app = world().app();

    // A held button toggles every frame it is held: a long click can leave the look either way.
    if (input.pointerHeld() || input.keyDown("LeftShift")) {
        LockMouse = !LockMouse;
        app.cursorLocked = LockMouse;
        app.cursorVisible = !LockMouse;
    }
    if (input.keyDown("Escape")) app.quitRequested = true;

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
