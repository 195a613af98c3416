/*
 * Turns the gauge arrow by deltaTime times 5 each frame, so its pace does not depend on the frame
 * rate; update uses the transform that start fetches, so start must run first.
 */
#include "components/ArrowControler.h"

void ArrowControler::reflect(fl::ClassBuilder<ArrowControler>& c) {
    c.field("input", &ArrowControler::input)
        .field("end_agle", &ArrowControler::end_agle)
        .field("arow", &ArrowControler::arow);
}
FL_REGISTER_COMPONENT(ArrowControler);

void ArrowControler::start() {
    arow = &gameObject();
    arowtrans = &transform();
    rot = arowtrans->rotation();
}

void ArrowControler::update() {
    if (input == 0.0f) return;
    arowtrans->rotateSelf(fl::Vec3(0.0f, 0.0f, world().time().deltaTime * 5.0f));
}
