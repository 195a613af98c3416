#pragma once
// A clock hand: turns about its own z axis all the time, 6 degrees a second times its two factors.

#include "platform/Engine.h"

class ClockArrow : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<ClockArrow>& c);

    // Designer setting: rate factor.
    float scale = 0.0f;
    // The own object and its transform, taken at start.
    fl::ObjectRef arow;
    fl::Transform* arowtrans = nullptr;
    // Designer setting: second rate factor.
    float multiplyer = 0.0f;

protected:
    void start() override;
    void update() override;

private:
    // World rotation at start; kept for the designer's reference.
    fl::Quat rot{1.0f, 0.0f, 0.0f, 0.0f};
};
