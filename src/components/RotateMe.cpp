/*
 * Scales each turn by frame time, keeping speed independent of frame rate.
 */
#include "components/RotateMe.h"

void RotateMe::reflect(fl::ClassBuilder<RotateMe>&) {}
FL_REGISTER_COMPONENT(RotateMe);

void RotateMe::update() { transform().rotateSelf(fl::Vec3(0.0f, world().time().deltaTime * 6.0f * 10.0f, 0.0f)); }
