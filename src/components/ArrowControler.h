#pragma once
// A gauge arrow the rig drives: it turns about its own z axis at a fixed pace while `input` is not 0.

#include "platform/Engine.h"

class ArrowControler : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<ArrowControler>& c);

    // Fed by the rig, 0 to 1; only 0 stops the arrow, the size does not change its pace.
    float input = 0.0f;
    // Kept for the level designer; the arrow does not stop at it.
    float end_agle = -0.4f;
    // The own object and its transform, taken at start.
    fl::ObjectRef arow;
    fl::Transform* arowtrans = nullptr;

protected:
    void start() override;
    void update() override;

private:
    // World rotation at start; kept for the designer's reference.
    fl::Quat rot{1.0f, 0.0f, 0.0f, 0.0f};
};
