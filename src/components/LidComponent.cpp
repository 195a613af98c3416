#include "components/LidComponent.h"

#include "components/LidContainer.h"
#include "components/RemovedPartGhost.h"

void LidComponent::reflect(fl::ClassBuilder<LidComponent>& c) {
    c.field("id", &LidComponent::id)
        .field("is_atached", &LidComponent::is_atached)
        .field("Container_Object", &LidComponent::Container_Object);
}
FL_REGISTER_COMPONENT(LidComponent);

void LidComponent::start() { gameObject().setLayer(8); }

void LidComponent::ActionUnScrew(fl::GameObject* obj) {
    if (!obj) return;
    if (Container_Object)
        if (auto* lid = Container_Object->getComponent<LidContainer>()) lid->DelSegment(obj);
    // The screw itself goes at once; what the player sees turn out is a copy that only draws.
    RemovedPartGhost::leaveBehind(*obj, RemovedPartGhost::Motion::ScrewOut);
    world().destroy(obj);
}
