#include "platform/Swipe.h"

#include <cmath>

#include "platform/UI.h"

namespace fl {

std::unique_ptr<SwipeDetector> SwipeDetector::makeDefault(World& world) {
    // The UI claims its presses in its own frame hook, which must run first.
    world.service<UIEvents>();
    auto detector = std::make_unique<SwipeDetector>();
    world.addHook(detector.get());
    // Made by a reader's step in the frame a press began: that press counts.
    const Input& in = world.input();
    if (in.pointerDown()) {
        detector->tracking_ = true;
        detector->start_ = in.pointerPosition();
        detector->startTime_ = world.time().realtimeSinceStartup;
    }
    return detector;
}

void SwipeDetector::beforeUpdate(World& world) {
    const Input& in = world.input();
    const double now = world.time().realtimeSinceStartup;
    left_ = right_ = false;
    if (in.pointerDown()) {
        tracking_ = true;
        start_ = in.pointerPosition();
        startTime_ = now;
    }
    if (!tracking_) return;
    if (!in.pointerUp()) {
        if (!in.pointerHeld()) tracking_ = false;
        return;
    }
    tracking_ = false;
    const Vec2 travel = in.pointerPosition() - start_;
    const float dx = std::abs(travel.x);
    if (now - startTime_ > static_cast<double>(maxSeconds) || dx <= minDistance || std::abs(travel.y) > dx * maxSlope)
        return;
    left_ = travel.x < 0.0f;
    right_ = travel.x > 0.0f;
}

} // namespace fl
