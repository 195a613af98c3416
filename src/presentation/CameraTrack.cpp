/*
 * Turns pointer movement into yaw and pitch, then flies the object along its newly turned axes
 * from the held keys. `lastMouse` and `totalRun` carry over between frames.
 */
#include "presentation/CameraTrack.h"

#include <algorithm>

void CameraTrack::reflect(fl::ClassBuilder<CameraTrack>& c) {
    c.field("mainSpeed", &CameraTrack::mainSpeed)
        .field("shiftAdd", &CameraTrack::shiftAdd)
        .field("maxShift", &CameraTrack::maxShift)
        .field("camSens", &CameraTrack::camSens)
        .field("lastMouse", &CameraTrack::lastMouse)
        .field("totalRun", &CameraTrack::totalRun);
}
FL_REGISTER_COMPONENT(CameraTrack);

void CameraTrack::update() {
    const fl::Input& input = world().input();
    const float dt = world().time().deltaTime;
    fl::Transform& t = transform();

    const fl::Vec2 pointer = input.pointerPosition();
    const fl::Vec3 mouse(pointer.x, pointer.y, 0.0f);
    const fl::Vec3 d = mouse - lastMouse;
    const fl::Vec3 e = t.eulerAngles();
    // Positive pitch and yaw of this engine turn up and left.
    t.setEulerAngles({e.x + d.y * camSens, e.y - d.x * camSens, 0.0f});
    lastMouse = mouse;

    fl::Vec3 p(0.0f);
    if (input.key("W")) p += fl::Vec3(0, 0, -1);
    if (input.key("S")) p += fl::Vec3(0, 0, 1);
    if (input.key("A")) p += fl::Vec3(-1, 0, 0);
    if (input.key("D")) p += fl::Vec3(1, 0, 0);

    if (input.key("LeftShift")) {
        totalRun += dt;
        // With the defaults the speed starts near 250 and reaches the bound of 1000 when
        // `totalRun` is 4, after about 3 seconds. Each component is clamped separately, so
        // diagonal flight can be faster.
        p = glm::clamp(p * totalRun * shiftAdd, fl::Vec3(-maxShift), fl::Vec3(maxShift));
    } else {
        // Halved in each frame without Shift, down to 1: a value of 4 is back at 1 after two
        // frames.
        totalRun = std::clamp(totalRun * 0.5f, 1.0f, 1000.0f);
        p *= mainSpeed;
    }
    p *= dt;

    const float y0 = t.position().y;
    t.setLocalPosition(t.localPosition() + t.localRotation() * p);
    if (input.key("Space")) {
        fl::Vec3 at = t.position();
        at.y = y0;
        t.setPosition(at);
    }
}
