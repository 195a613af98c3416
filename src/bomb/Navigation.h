#pragma once
// The numbers of the rig's pointer navigation that the headless runner must agree with: its `turn`
// command drags by the distance that turns the pivot by the degrees asked for, and it aims taps with the
// rig's own ray.

#include <cstddef>

namespace navigation {

// A drag across the whole HUD canvas turns the pivot by 360 degrees times this in yaw (across its width)
// and 180 degrees times this in pitch (across its height).
inline constexpr float kTurnGain = 1.2f;
// A press becomes a drag once it has moved more than this many pixels, after kDragSamples frames.
inline constexpr float kDragDistance = 10.0f;
inline constexpr std::size_t kDragSamples = 3;
// How far a tap's ray reaches from the camera, world units.
inline constexpr float kTapRayLength = 10000.0f;

} // namespace navigation
