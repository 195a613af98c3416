#pragma once
// Cameras: a perspective view from the object's transform (looking along its forward, -z), with the
// per-camera render settings the graphics tiers switch.
//
// A lens shift slides the picture across the viewport without turning the camera, as an architect's
// shift lens does: what lies straight ahead lands off the viewport's centre. Drawing, ray casts and
// worldToScreenPoint all follow it, so a tap still hits what it is drawn over.

#include <array>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Registry.h"

namespace fl {

enum class Antialiasing { None = 0, FastApproximate = 1, SubpixelMorphological = 2 };

struct Ray {
    Vec3 origin{0.0f};
    Vec3 direction{0.0f, 0.0f, -1.0f};  // unit length
};

class Camera;

// The half-space where dot(normal, x) + offset >= 0.
struct Plane {
    Vec3 normal{0.0f, 1.0f, 0.0f};
    float offset = 0.0f;
};

// Screen pixels: x, y (bottom left) to x + width, y + height.
struct ScreenRect {
    Vec2 min{0.0f}, max{0.0f};
    bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// Rays from one camera pose through any number of screen points: the camera's frame, field of view and
// viewport worked out once, for a search that casts hundreds of rays from one tap.
class ScreenRays {
public:
    ScreenRays(const Camera& camera, Vec2 screen);
    // The ray through a screen point in pixels (origin bottom left).
    Ray through(Vec2 pixel) const;
    // Every screen point whose ray can meet the box from `lo` to `hi` (world space) lies in the rectangle
    // returned: the box's corners projected, or the whole plane when a corner is level with the camera or
    // behind it, where projecting says nothing.
    ScreenRect bounds(const Vec3& lo, const Vec3& hi) const;
    // The four planes through the camera that hold every ray through `rect` (a pyramid from the eye).
    std::array<Plane, 4> pyramid(const ScreenRect& rect) const;

private:
    Mat4 viewProjection_;
    Vec3 origin_, forward_, right_, up_;
    float tanHalf_, aspect_;
    Vec4 rect_;
    Vec2 shift_;
};

class Camera : public Component {
public:
    static void reflect(ClassBuilder<Camera>& c);

    // Vertical field of view, degrees.
    float fieldOfView = 60.0f;
    // The narrowest the view may be across, degrees (0: no limit). In a window narrower than that allows
    // (a phone held upright) the vertical field of view widens instead, so what the scene frames across
    // stays in view.
    float minHorizontalFieldOfView = 0.0f;
    float nearClip = 0.1f;
    float farClip = 1000.0f;
    // Part of the screen drawn into, 0..1 from the bottom left: x, y, width, height.
    Vec4 viewport{0.0f, 0.0f, 1.0f, 1.0f};
    // Where the point straight ahead lands, as a fraction of the viewport's width and height from its
    // centre: (0.25, 0) draws it three quarters of the way across. (0, 0) is the ordinary camera. The
    // third number is ignored (scene files write three).
    Vec3 lensShift{0.0f};
    // The scene's main camera (the first active one with this set; else the first active camera).
    bool isMain = false;
    int antialiasing = 0;  // Antialiasing
    bool shadows = true;
    bool postProcessing = true;
    // Higher depth draws later, over lower ones.
    int depth = 0;
    Color background{0.05f, 0.05f, 0.08f, 1.0f};

    static Camera* main(const World& world);

    Antialiasing antialiasingMode() const { return static_cast<Antialiasing>(antialiasing); }
    // Pixels of the viewport on a screen of `screen` pixels: x, y (bottom left), width, height.
    Vec4 pixelRect(Vec2 screen) const;
    float aspect(Vec2 screen) const;
    // The vertical field of view drawn on a screen of `screen` pixels: fieldOfView, or wider to keep
    // minHorizontalFieldOfView. Degrees.
    float verticalFieldOfView(Vec2 screen) const;
    Mat4 viewMatrix() const;
    // The perspective projection with the lens shift applied (clip space, OpenGL conventions).
    Mat4 projectionMatrix(Vec2 screen) const;
    // A world point to screen pixels (origin bottom left); z is the distance in front of the camera
    // (negative behind it).
    Vec3 worldToScreenPoint(const Vec3& world, Vec2 screen) const;
    // The ray from the camera through a screen point in pixels (origin bottom left).
    Ray screenPointToRay(Vec2 pixel, Vec2 screen) const;
    // Same, on the current screen size (the world's input state).
    Vec3 worldToScreenPoint(const Vec3& world) const;
    Ray screenPointToRay(Vec2 pixel) const;
};

} // namespace fl
