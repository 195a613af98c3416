/*
 * Registers an empty component, with no fields or operations to reflect.
 */
#include "frontend/ButtonClick.h"

void ButtonClick::reflect(fl::ClassBuilder<ButtonClick>&) {}
FL_REGISTER_COMPONENT(ButtonClick);
