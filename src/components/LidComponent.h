#pragma once
// A screw of a lid. The lid numbers its screws and points them back at itself when it starts.

#include "platform/Engine.h"

class LidComponent : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<LidComponent>& c);

    // 0-based position among the lid's screws.
    int id = 0;
    // Set by the lid; a screw taken out is destroyed rather than cleared.
    bool is_atached = false;
    // The lid's object.
    fl::ObjectRef Container_Object;

    // Takes this screw out: it leaves its lid's list and obj (the screw's own object) is destroyed.
    void ActionUnScrew(fl::GameObject* obj);

protected:
    void start() override;
};
