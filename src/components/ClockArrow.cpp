/*
 * Turns the hand a little each frame through the transform that start fetched; either factor left
 * at its default of 0 keeps it still.
 */
#include "components/ClockArrow.h"

void ClockArrow::reflect(fl::ClassBuilder<ClockArrow>& c) {
    c.field("scale", &ClockArrow::scale).field("arow", &ClockArrow::arow).field("multiplyer", &ClockArrow::multiplyer);
}
FL_REGISTER_COMPONENT(ClockArrow);

void ClockArrow::start() {
    arow = &gameObject();
    arowtrans = &transform();
    rot = arowtrans->rotation();
}

void ClockArrow::update() {
    const float dt = world().time().deltaTime;
    arowtrans->rotateSelf(fl::Vec3(0.0f, 0.0f, scale * (dt * 6.0f) * multiplyer));
}
