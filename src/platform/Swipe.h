#pragma once
// Horizontal swipes of the primary pointer (the mouse, or the first finger), as the game sees it: a press
// the UI claimed (it began on a button, say) is never a swipe.

#include <memory>

#include "platform/Math.h"
#include "platform/World.h"

namespace fl {

// A swipe is a press that is released, within `maxSeconds` of real time, more than `minDistance` pixels
// to the left or right of where it went down, with a vertical travel of at most `maxSlope` times the
// horizontal one. It is reported in the frame of the release and that frame only. A slow drag is no
// swipe, so a player dragging something across the screen never flips the page by accident.
class SwipeDetector final : public Service, public FrameHook {
public:
    // Made on first use; a press that began in that frame already counts, earlier ones do not.
    static std::unique_ptr<SwipeDetector> makeDefault(World& world);

    // Least horizontal travel, pixels.
    float minDistance = 50.0f;
    // Longest press, real seconds (the game's time scale does not matter).
    float maxSeconds = 0.5f;
    // Largest |vertical| / |horizontal| travel.
    float maxSlope = 0.5f;

    // A swipe towards the left (the pointer moved right to left) ended in this frame.
    bool swipedLeft() const { return left_; }
    // A swipe towards the right ended in this frame.
    bool swipedRight() const { return right_; }

    void beforeUpdate(World& world) override;

private:
    bool tracking_ = false;
    Vec2 start_{0.0f};
    double startTime_ = 0.0;
    bool left_ = false, right_ = false;
};

} // namespace fl
