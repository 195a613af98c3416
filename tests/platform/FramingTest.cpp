// Framing: a camera's lens shift as drawing, ray casts and projection see it; the free rectangles a
// set of others leaves on a screen; and fitting a model's points into one of them.

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Framing.h"

namespace {

using fl::Rect;
using fl::Vec2;
using fl::Vec3;

fl::Camera* makeCamera(fl::World& world, Vec3 position, float fov) {
    fl::GameObject* o = world.createObject("Camera");
    o->transform().setLocalPosition(position);
    auto* cam = o->addComponent<fl::Camera>();
    cam->fieldOfView = fov;
    return cam;
}

TEST(FramingTest, ALensShiftMovesThePictureAndTheRaysAlike) {
    fl::World world;
    fl::Camera* cam = makeCamera(world, {0, 0, 5}, 40.0f);
    struct Case {
        const char* what;
        Vec2 shift;
        Vec2 screen;
    };
    const std::vector<Case> cases = {
        {"none", {0, 0}, {1280, 720}},
        {"a quarter to the right", {0.25f, 0}, {1280, 720}},
        {"down and left on an upright screen", {-0.1f, -0.3f}, {720, 1280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cam->lensShift = Vec3(c.shift, 0.0f);
        // The point straight ahead lands the shift away from the centre.
        const Vec3 ahead = cam->worldToScreenPoint({0, 0, 0}, c.screen);
        EXPECT_NEAR(ahead.x, c.screen.x * (0.5f + c.shift.x), 0.01f);
        EXPECT_NEAR(ahead.y, c.screen.y * (0.5f + c.shift.y), 0.01f);
        EXPECT_NEAR(ahead.z, 5.0f, 1e-4f);
        // A ray through a pixel passes through what is drawn at that pixel.
        for (Vec2 px : {Vec2(10, 20), Vec2(c.screen.x - 3, c.screen.y * 0.5f), Vec2(c.screen.x * 0.7f, 5)}) {
            const fl::Ray ray = cam->screenPointToRay(px, c.screen);
            const Vec3 back = cam->worldToScreenPoint(ray.origin + ray.direction * 7.0f, c.screen);
            EXPECT_NEAR(back.x, px.x, 0.05f);
            EXPECT_NEAR(back.y, px.y, 0.05f);
        }
    }
}

// A camera that keeps a width across: in a wide window it draws its own field of view; in one too narrow
// for that width (a phone held upright) the view widens until the same width fits, and rays follow.
TEST(FramingTest, AKeptWidthAcrossWidensTheViewOnlyInNarrowWindows) {
    fl::World world;
    fl::Camera* cam = makeCamera(world, {0, 0, 5}, 40.0f);
    cam->minHorizontalFieldOfView = 56.0f;
    // A point at the edge of a 56-degree view, 5 units ahead.
    const Vec3 edge(5.0f * std::tan(glm::radians(28.0f)), 0.0f, 0.0f);
    for (Vec2 screen : {Vec2(720, 1280), Vec2(720, 1600), Vec2(1024, 1024)}) {
        EXPECT_NEAR(cam->worldToScreenPoint(edge, screen).x, screen.x, 0.05f) << screen.x << "x" << screen.y;
        const fl::Ray ray = cam->screenPointToRay({screen.x * 0.9f, screen.y * 0.2f}, screen);
        const Vec3 back = cam->worldToScreenPoint(ray.origin + ray.direction * 7.0f, screen);
        EXPECT_NEAR(back.x, screen.x * 0.9f, 0.05f);
        EXPECT_NEAR(back.y, screen.y * 0.2f, 0.05f);
    }
    // 16:9 is wide enough already: 40 degrees up and down, as set.
    EXPECT_FLOAT_EQ(cam->verticalFieldOfView({1280, 720}), 40.0f);
    const Vec3 top(0.0f, 5.0f * std::tan(glm::radians(20.0f)), 0.0f);
    EXPECT_NEAR(cam->worldToScreenPoint(top, {1280, 720}).y, 720.0f, 0.05f);
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(FramingTest, FreeRectanglesAreTheMaximalGapsLargestFirst) {
    const Rect screen{0, 0, 1280, 720};
    struct Case {
        const char* what;
        std::vector<Rect> obstacles;
        std::vector<Rect> expected;
    };
    const Rect column{1100, 0, 180, 720}, pause{10, 610, 100, 100};
    const std::vector<Case> cases = {
        {"nothing in the way", {}, {screen}},
        {"a column on the right", {column}, {{0, 0, 1100, 720}}},
        // Beside the pause button, below it, and the thin strips left of and above it.
        {"the level HUD", {column, pause}, {{110, 0, 990, 720}, {0, 0, 1100, 610}, {0, 710, 1100, 10}, {0, 0, 10, 720}}},
        {"two halves cover it all", {{0, 0, 640, 720}, {640, 0, 640, 720}}, {}},
        {"outside the screen, or of no size", {{1300, 0, 100, 100}, {500, 500, 0, 50}}, {screen}},
        {"sticking out over the edge", {{-50, -50, 150, 150}}, {{100, 0, 1180, 720}, {0, 100, 1280, 620}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Rect> got = fl::freeRectangles(screen, c.obstacles);
        EXPECT_EQ(got, c.expected);
        for (const Rect& r : got) {
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= 1280 && r.y + r.height <= 720);
            for (const Rect& o : c.obstacles)
                if (o.width > 0 && o.height > 0) {
                    EXPECT_FALSE(overlaps(r, o));
                }
        }
    }
}

// The eight corners of a box of `size` centred at `centre`.
std::vector<Vec3> box(Vec3 centre, Vec3 size) {
    std::vector<Vec3> out;
    for (int i = 0; i < 8; ++i)
        out.push_back(centre + Vec3((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f) * size);
    return out;
}

TEST(FramingTest, PointsFitTheTargetTightlyAndCentredAtTheNearestDistance) {
    struct Case {
        const char* what;
        std::vector<Vec3> points;
        Vec2 screen;
        Rect target;
        float turnDegrees;  // of the camera about the pivot's vertical axis
    };
    const std::vector<Case> cases = {
        {"a wide bomb below the pause button", box({-0.2f, 0, -0.25f}, {4, 1.9f, 0.3f}), {1280, 720}, {21, 101, 1058, 488}, 0},
        {"the same bomb on an upright phone", box({-0.2f, 0, -0.25f}, {4, 1.9f, 0.3f}), {720, 1280}, {21, 301, 678, 848}, 0},
        {"a tall box beside a view's panel", box({0.5f, 0.3f, 0}, {1, 3, 1}), {1024, 768}, {0, 0, 560, 768}, 0},
        {"seen from the side", box({0, 0, 0}, {2, 1, 0.5f}), {1680, 720}, {200, 50, 1200, 600}, 35},
    };
    fl::World world;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fl::FramingView view;
        view.rotation = fl::quatFromEuler({0, c.turnDegrees, 0});
        view.back = view.rotation * Vec3(0, 0, 1);
        view.fieldOfView = 40.0f;
        view.minDepth = 0.45f;
        view.screen = c.screen;
        const fl::Framing f = fl::frameInto(view, c.points, c.target);
        ASSERT_TRUE(f.ok);

        fl::Camera* cam = makeCamera(world, view.back * f.distance, 40.0f);
        cam->transform().setLocalRotation(view.rotation);
        cam->lensShift = f.lensShift;
        Rect drawn{1e9f, 1e9f, 0, 0};
        float x1 = -1e9f, y1 = -1e9f;
        for (const Vec3& p : c.points) {
            const Vec3 s = cam->worldToScreenPoint(p, c.screen);
            EXPECT_GE(s.z, view.minDepth);
            drawn.x = std::min(drawn.x, s.x);
            drawn.y = std::min(drawn.y, s.y);
            x1 = std::max(x1, s.x);
            y1 = std::max(y1, s.y);
        }
        drawn.width = x1 - drawn.x;
        drawn.height = y1 - drawn.y;
        // Inside, centred, and touching two opposite sides: no nearer camera would fit.
        EXPECT_GE(drawn.x, c.target.x - 0.5f);
        EXPECT_GE(drawn.y, c.target.y - 0.5f);
        EXPECT_LE(x1, c.target.x + c.target.width + 0.5f);
        EXPECT_LE(y1, c.target.y + c.target.height + 0.5f);
        EXPECT_NEAR(drawn.center().x, c.target.center().x, 0.5f);
        EXPECT_NEAR(drawn.center().y, c.target.center().y, 0.5f);
        EXPECT_TRUE(std::abs(drawn.width - c.target.width) < 1.0f || std::abs(drawn.height - c.target.height) < 1.0f);
        EXPECT_NEAR(f.drawn.width, drawn.width, 0.5f);
        EXPECT_NEAR(f.drawn.height, drawn.height, 0.5f);
        world.destroy(&cam->gameObject());
    }
}

TEST(FramingTest, ASmallModelStopsAtTheNearestAllowedDistanceAndBadInputFails) {
    fl::FramingView view;
    view.minDepth = 0.5f;
    const std::vector<Vec3> tiny = box({0, 0, 0}, {0.01f, 0.01f, 0.2f});
    const fl::Framing f = fl::frameInto(view, tiny, {0, 0, 1280, 720});
    ASSERT_TRUE(f.ok);
    EXPECT_NEAR(f.distance, 0.6f, 1e-3f) << "the front face 0.5 in front of the camera";
    EXPECT_LT(f.drawn.width, 1280.0f);

    EXPECT_FALSE(fl::frameInto(view, {}, {0, 0, 100, 100}).ok);
    EXPECT_FALSE(fl::frameInto(view, tiny, {0, 0, 0, 100}).ok);
    fl::FramingView away = view;
    away.back = {0, 0, -1};
    EXPECT_FALSE(fl::frameInto(away, tiny, {0, 0, 100, 100}).ok) << "a camera looking away from the pivot";
}

} // namespace
