#include "components/CollisionDetect.h"

void CollisionDetect::reflect(fl::ClassBuilder<CollisionDetect>& c) {
    c.field("BombRigObject", &CollisionDetect::BombRigObject).field("IsColliding", &CollisionDetect::IsColliding);
}
FL_REGISTER_COMPONENT(CollisionDetect);

void CollisionDetect::onContactBegin(const fl::Contact&) {
    IsColliding = true;
    report();
}

// The latest notification wins: the first contact to end clears the flag even if another remains.
void CollisionDetect::onContactEnd(const fl::Contact&) {
    IsColliding = false;
    report();
}

void CollisionDetect::report() {
    if (fl::GameObject* obj = BombRigObject.get())
        if (auto* rig = obj->getComponent<CameraBumpListener>()) rig->cameraBumped(IsColliding);
}
