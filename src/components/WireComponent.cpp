#include "components/WireComponent.h"

#include "components/WireContainer.h"
#include "components/WireCutFeel.h"

void WireComponent::reflect(fl::ClassBuilder<WireComponent>& c) {
    c.field("ContainerOBJ", &WireComponent::ContainerOBJ)
        .field("ID", &WireComponent::ID)
        .field("potential", &WireComponent::potential)
        .op("ActionGetPotential", &WireComponent::ActionGetPotential);
}
FL_REGISTER_COMPONENT(WireComponent);

void WireComponent::start() { gameObject().setLayer(kTouchableLayer); }

WireContainer* WireComponent::container() const {
    fl::GameObject* wire = ContainerOBJ.get();
    return wire ? wire->getComponent<WireContainer>() : nullptr;
}

bool WireComponent::endSegmentRuleAllows() const {
    const WireContainer* wire = container();
    return wire && !wire->is_Cuted && ID >= 2 && ID < wire->segmentCount();
}

void WireComponent::ActionCut(fl::GameObject* obj) {
    WireContainer* wire = container();
    if (!wire) return;  // not (or no longer) part of a wire
    if (!wire->DissableEndElementProtection && !endSegmentRuleAllows()) return;
    auto* cut = obj ? obj->getComponent<WireComponent>() : nullptr;
    if (!cut) return;

    if (WireCutFeel* feel = WireCutFeel::find(world())) {
        // The segments either side of this one, while they are still on the wire.
        fl::GameObject* before = nullptr;
        fl::GameObject* after = nullptr;
        for (const fl::ObjectRef& ref : wire->Segments)
            if (fl::GameObject* o = ref.get())
                if (auto* s = o->getComponent<WireComponent>()) {
                    if (s->ID == cut->ID - 1) before = o;
                    if (s->ID == cut->ID + 1) after = o;
                }
        feel->cutAt(*obj, before, after);
    }

    wire->PotentialReMap(cut->ID);
    wire->DelSegment(obj);
    // At once, so a second ray cast in this same frame cannot hit the piece that is gone.
    world().destroy(obj);
    wire->is_Cuted = true;
}

float WireComponent::ActionGetPotential() { return potential; }
