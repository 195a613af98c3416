#pragma once
// Tells the bomb rig when the camera rig touches an obstacle, so the rig holds the turn and recoils.

#include "platform/Engine.h"

// What the collision detector tells the object it reports to (the bomb rig): the camera rig touches an
// obstacle, or no longer does. Declared here so the parts need not know the rig.
class CameraBumpListener {
public:
    virtual ~CameraBumpListener() = default;
    virtual void cameraBumped(bool touching) = 0;
};

class CollisionDetect : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<CollisionDetect>& c);

    // The object that carries the bomb rig (a component that is a CameraBumpListener).
    fl::ObjectRef BombRigObject;
    // Between a contact's beginning and its end.
    bool IsColliding = false;

protected:
    void onContactBegin(const fl::Contact& contact) override;
    void onContactEnd(const fl::Contact& contact) override;

private:
    void report();
};
