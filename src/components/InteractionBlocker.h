#pragma once
// A part on the blocker layer: whether it stops the rig's ray casts is the rig's layer mask's choice.

#include "platform/Engine.h"

class InteractionBlocker : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<InteractionBlocker>& c);

protected:
    void start() override;
};
