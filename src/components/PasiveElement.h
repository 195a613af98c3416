#pragma once
// A part that is only there to be seen and to stop the pointer: the rig's ray cast hits it, and it offers
// no action. A lid's revealed stage gets one during play.

#include "platform/Engine.h"

class PasiveElement : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<PasiveElement>& c);

    // Puts the object on the touchable layer and gives it a mesh collider if it has none.
    void Init();

protected:
    void start() override;
};
