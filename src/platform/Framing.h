#pragma once
// Framing: where a camera must stand, and how far its lens must shift, to show a set of points inside
// one rectangle of the screen; and which rectangles of a screen a set of others leaves free.
//
// Usage, to keep a model clear of a HUD:
//
//     std::vector<fl::Rect> free = fl::freeRectangles(screenRect, hudRects);
//     fl::FramingView view{pivot, cameraRotation, back, camera.fieldOfView, camera.nearClip, screen};
//     fl::Framing f = fl::frameInto(view, corners, free.front());
//     camera.transform().setPosition(pivot + back * f.distance);
//     camera.lensShift = f.lensShift;
//
// Guarantees: with the camera placed so, every point projects inside the target rectangle (up to float
// rounding), the projected box is centred in it, and no point is nearer the camera than `minDepth`. The
// field of view is never changed: the distance does the fitting, the lens shift the placing.

#include <vector>

#include "platform/Math.h"
#include "platform/UI.h"

namespace fl {

// The maximal rectangles inside `area` that overlap none of `obstacles`: none of them can grow on any
// side without overlapping an obstacle or leaving `area`. Rectangles that only touch do not overlap;
// obstacles of no area are ignored. Largest area first; empty when the obstacles cover everything.
std::vector<Rect> freeRectangles(const Rect& area, const std::vector<Rect>& obstacles);

// A camera that orbits a pivot: it stands at `pivot` + `back` * distance with world rotation `rotation`.
struct FramingView {
    Vec3 pivot{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    // Unit direction from the pivot to the camera, world space; it must lie behind the camera's view
    // direction (the camera looks towards the pivot's side).
    Vec3 back{0.0f, 0.0f, 1.0f};
    // Vertical field of view, degrees.
    float fieldOfView = 60.0f;
    // Points closer than this in front of the camera are not allowed, scene units.
    float minDepth = 0.1f;
    // Pixels of the whole view (the camera's viewport covers the screen).
    Vec2 screen{1280.0f, 720.0f};
};

// The result of frameInto.
struct Framing {
    // False when no distance works (no points, a camera that faces away, a target of no size).
    bool ok = false;
    // From the pivot along `back`, scene units.
    float distance = 0.0f;
    // For Camera::lensShift (fractions of the viewport; the third number 0).
    Vec3 lensShift{0.0f};
    // The points' projected bounding box with that distance and shift, screen pixels.
    Rect drawn;
};

// The smallest distance at which the projection of `points` (world space) fits inside `target` (screen
// pixels, origin bottom left), and the lens shift that centres it there. When the points fit even at
// the nearest distance `minDepth` allows, that distance is taken and they are drawn smaller.
Framing frameInto(const FramingView& view, const std::vector<Vec3>& points, const Rect& target);

} // namespace fl
