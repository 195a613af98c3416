#pragma once
// Tells the bomb rig when the camera rig touches an obstacle, so the rig holds the turn and recoils.

#include "platform/Engine.h"

class CollisionDetect : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<CollisionDetect>& c);

    // The object that carries the bomb rig.
    fl::ObjectRef BombRigObject;
    // Between a contact's beginning and its end.
    bool IsColliding = false;

protected:
    void onContactBegin(const fl::Contact& contact) override;
    void onContactEnd(const fl::Contact& contact) override;

private:
    void report();
};
