/*
 * Offsets the camera randomly in each frame of a shake and otherwise records where it rests. Other
 * code starts a shake by writing the public fields; update then spends `duration`, and once it is
 * used up clears the flag, refills the budget and puts the camera back.
 */
#include "presentation/CameraShake.h"

void CameraShake::reflect(fl::ClassBuilder<CameraShake>& c) {
    c.field("power", &CameraShake::power)
        .field("duration", &CameraShake::duration)
        .field("camera", &CameraShake::camera)
        .field("slowDownAmount", &CameraShake::slowDownAmount)
        .field("shouldShake", &CameraShake::shouldShake)
        .field("startPosition", &CameraShake::startPosition)
        .field("initialDuration", &CameraShake::initialDuration);
}
FL_REGISTER_COMPONENT(CameraShake);

void CameraShake::start() {
    initialDuration = duration;
    fl::Camera* main = fl::Camera::main(world());
    if (!main) {
        // Without a camera there is nothing to shake; the sequence that sets `shouldShake` still runs.
        camera.reset();
        world().reportError(fl::describe(*this) + ": camera: the scene has no main camera to shake");
        return;
    }
    camera = &main->gameObject();
    startPosition = main->transform().localPosition();
}

void CameraShake::update() {
    fl::GameObject* cam = camera.get();
    if (!cam) return;
    fl::Transform& t = cam->transform();
    if (!shouldShake) {
        startPosition = t.localPosition();
        return;
    }
    if (duration > 0.0f) {
        // Offset from the stored rest position, not the current one, so the offsets do not add up
        // and carry the camera away.
        t.setLocalPosition(startPosition + insideUnitSphere() * power);
        duration -= world().time().deltaTime * slowDownAmount;
    } else {
        shouldShake = false;
        duration = initialDuration;
        t.setLocalPosition(startPosition);
    }
}

fl::Vec3 CameraShake::insideUnitSphere() {
    fl::Random& random = world().random();
    for (;;) {
        // Points are drawn in a cube and redrawn when outside the sphere, which keeps them
        // uniform; about 52% are accepted, so the number of random values used varies.
        const fl::Vec3 p(random.range(-1.0f, 1.0f), random.range(-1.0f, 1.0f), random.range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}
