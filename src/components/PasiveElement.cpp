/*
 * Start runs Init, also registered as an operation; repeating it adds no second collider to the
 * object.
 */
#include "components/PasiveElement.h"

void PasiveElement::reflect(fl::ClassBuilder<PasiveElement>& c) { c.op("Init", &PasiveElement::Init); }
FL_REGISTER_COMPONENT(PasiveElement);

void PasiveElement::start() { Init(); }

void PasiveElement::Init() {
    gameObject().setLayer(8);
    if (!gameObject().getComponent<fl::Collider>()) gameObject().addComponent<fl::MeshCollider>();
}
