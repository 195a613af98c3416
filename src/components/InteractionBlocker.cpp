/*
 * Puts its object on layer 9 at start, adding a mesh collider only without an existing collider.
 */
#include "components/InteractionBlocker.h"

void InteractionBlocker::reflect(fl::ClassBuilder<InteractionBlocker>&) {}
FL_REGISTER_COMPONENT(InteractionBlocker);

void InteractionBlocker::start() {
    gameObject().setLayer(9);
    if (!gameObject().getComponent<fl::Collider>()) gameObject().addComponent<fl::MeshCollider>();
}
