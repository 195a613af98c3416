#pragma once
// One segment of a wire: what the cutters cut and the multimeter probes rest on.

#include "platform/Engine.h"

class WireContainer;

class WireComponent : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<WireComponent>& c);

    // Touchable bomb parts live on this layer, where the rig's ray casts look for them.
    static constexpr int kTouchableLayer = 8;

    fl::ObjectRef ContainerOBJ;
    int ID = 0;
    float potential = 0.0f;

    // Cuts this segment (`obj` is its own object, as the rig's ray cast hit it) if the wire allows it.
    void ActionCut(fl::GameObject* obj);
    float ActionGetPotential();

    // The end-segment rule alone: the wire is still whole and this is neither its first nor its last
    // segment. The rig's cut sound uses it as it stands; ActionCut skips it when the wire lifts protection.
    bool endSegmentRuleAllows() const;
    // The wire this segment belongs to, or nullptr once it is gone (or before it has been enumerated).
    WireContainer* container() const;

protected:
    void start() override;
};
