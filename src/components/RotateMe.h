#pragma once
// A part that spins about its own y axis, 60 degrees a second.

#include "platform/Engine.h"

class RotateMe : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<RotateMe>& c);

protected:
    void update() override;
};
