/*
 * Solves two separate layout problems with plain geometry and no shared state. freeRectangles
 * tries each pair of vertical edges as a strip and keeps the gaps that cannot widen. frameInto
 * moves the points into camera axes, searches for the smallest distance at which spreadAt's box
 * fits the target, then derives the lens shift from the box at that distance.
 */
#include "platform/Framing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fl {

namespace {

// Strict comparisons, so rectangles that share just an edge do not overlap.
bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

Rect clipped(const Rect& r, const Rect& area) {
    const float x0 = std::max(r.x, area.x), y0 = std::max(r.y, area.y);
    const float x1 = std::min(r.x + r.width, area.x + area.width), y1 = std::min(r.y + r.height, area.y + area.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

} // namespace

std::vector<Rect> freeRectangles(const Rect& area, const std::vector<Rect>& obstacles) {
    std::vector<Rect> solid;
    for (const Rect& o : obstacles) {
        const Rect c = clipped(o, area);
        if (c.width > 0.0f && c.height > 0.0f) solid.push_back(c);
    }
    // The sides of a maximal rectangle lie on the area's edges or an obstacle's, so these x values
    // are all the candidates. Area 100 by 100 with an obstacle at x 0..40, y 0..20 gives 0, 40,
    // 100. Strip 0..100 yields 100 by 80, strip 40..100 yields 60 by 100, and strip 0..40 is
    // dropped because it can widen to the right.
    std::vector<float> xs{area.x, area.x + area.width};
    for (const Rect& o : solid) {
        xs.push_back(o.x);
        xs.push_back(o.x + o.width);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());

    const float bottom = area.y, top = area.y + area.height;
    std::vector<Rect> out;
    std::vector<std::pair<float, float>> blocked;
    for (size_t i = 0; i < xs.size(); ++i)
        for (size_t j = i + 1; j < xs.size(); ++j) {
            const float x0 = xs[i], x1 = xs[j];
            // Within this strip, the free spans of height lie between the obstacles that cross it.
            blocked.clear();
            for (const Rect& o : solid)
                if (o.x < x1 && x0 < o.x + o.width) blocked.emplace_back(o.y, o.y + o.height);
            std::sort(blocked.begin(), blocked.end());
            float y = bottom;
            auto offer = [&](float y0, float y1) {
                // Obstacles that overlap, touch or sit on the area's bottom leave no gap between
                // them.
                if (y1 <= y0) return;
                const Rect r{x0, y0, x1 - x0, y1 - y0};
                // Keeps only strips that cannot widen: each side is the area's edge or meets an obstacle.
                const float eps = 1e-3f * std::max(1.0f, area.width);
                // Thin probes just outside each side; an obstacle that meets one stops the
                // rectangle from growing that way.
                const Rect left{x0 - eps, y0, eps, y1 - y0}, right{x1, y0, eps, y1 - y0};
                const bool leftShut = x0 <= area.x ||
                                      std::any_of(solid.begin(), solid.end(), [&](const Rect& o) { return overlaps(o, left); });
                const bool rightShut = x1 >= area.x + area.width ||
                                       std::any_of(solid.begin(), solid.end(), [&](const Rect& o) { return overlaps(o, right); });
                if (leftShut && rightShut) out.push_back(r);
            };
            for (const auto& [lo, hi] : blocked) {
                offer(y, lo);
                // A lower obstacle may reach above the next one: after 0..50, the span 10..20 must
                // not pull y back down to 20.
                y = std::max(y, hi);
            }
            offer(y, top);
        }
    std::stable_sort(out.begin(), out.end(),
                     [](const Rect& a, const Rect& b) { return a.width * a.height > b.width * b.height; });
    return out;
}

namespace {

// The points' tangent-space box (x and y over depth) with the camera at `distance`; false when a point
// comes nearer than the view allows.
struct Spread {
    float u0 = 0.0f, u1 = 0.0f, v0 = 0.0f, v1 = 0.0f;
};

// The box starts inside out, so the first point sets all four sides. On false it is left
// part-filled and must not be used.
bool spreadAt(const std::vector<Vec3>& local, const Vec3& back, float distance, float minDepth, Spread& s) {
    s.u0 = s.v0 = std::numeric_limits<float>::max();
    s.u1 = s.v1 = std::numeric_limits<float>::lowest();
    for (const Vec3& y : local) {
        const Vec3 v = y - back * distance;
        // The camera looks along its negative z axis, so depth is -z.
        const float depth = -v.z;
        if (depth < minDepth) return false;
        const float u = v.x / depth, w = v.y / depth;
        s.u0 = std::min(s.u0, u);
        s.u1 = std::max(s.u1, u);
        s.v0 = std::min(s.v0, w);
        s.v1 = std::max(s.v1, w);
    }
    return true;
}

} // namespace

Framing frameInto(const FramingView& view, const std::vector<Vec3>& points, const Rect& target) {
    Framing out;
    // The negated range test also turns away a field of view that is not a number.
    if (points.empty() || target.width <= 0.0f || target.height <= 0.0f || view.screen.x <= 0.0f ||
        view.screen.y <= 0.0f || !(view.fieldOfView > 0.0f && view.fieldOfView < 180.0f))
        return out;
    // Everything in the camera's axes, relative to the pivot.
    const Quat toCamera = glm::inverse(glm::normalize(view.rotation));
    const Vec3 back = toCamera * glm::normalize(view.back);
    // Stepping back must add depth; back.z is also the divisor for the nearest distance below.
    if (back.z <= 1e-4f) return out;
    std::vector<Vec3> local;
    local.reserve(points.size());
    float nearest = std::numeric_limits<float>::lowest();
    for (const Vec3& p : points) {
        local.push_back(toCamera * (p - view.pivot));
        nearest = std::max(nearest, local.back().z);
    }
    const float aspect = view.screen.x / view.screen.y;
    // With 60 degrees and a height of 720, pxV is 360 / 0.577, about 624 pixels, so a tangent
    // spread of 0.5 is drawn about 312 pixels high.
    const float tanHalf = std::tan(glm::radians(view.fieldOfView) * 0.5f);
    // Pixels per unit of tangent, across and up.
    const float pxU = view.screen.x * 0.5f / (tanHalf * aspect), pxV = view.screen.y * 0.5f / tanHalf;
    auto fits = [&](float d, Spread& s) {
        return spreadAt(local, back, d, view.minDepth, s) && (s.u1 - s.u0) * pxU <= target.width &&
               (s.v1 - s.v0) * pxV <= target.height;
    };

    // Nearest allowed: the nearest point at minDepth in front of the camera.
    const float closest = (view.minDepth + nearest) / back.z + 1e-5f;
    Spread s;
    // `closest` can be zero or negative when the points lie far beyond the pivot; hi starts at 1
    // or more so that doubling makes it grow.
    float lo = closest, hi = std::max(closest, 1.0f);
    if (fits(lo, s)) {
        hi = lo;
    } else {
        while (!fits(hi, s)) {
            hi *= 2.0f;
            if (hi > 1e7f) return out;
        }
        // From here hi fits and lo does not; each halving keeps that, so stopping at any round
        // leaves a distance that fits.
        for (int i = 0; i < 48 && hi - lo > 1e-5f * hi; ++i) {
            const float mid = 0.5f * (lo + hi);
            Spread m;
            if (fits(mid, m))
                hi = mid;
            else
                lo = mid;
        }
    }
    // The halving measured into `m`, so `s` may belong to an earlier distance; the shift needs the
    // box at the final one.
    fits(hi, s);
    out.ok = true;
    out.distance = hi;
    // Normalised device coordinates of the box's centre without a shift, and where it must go.
    const Vec2 centre((s.u0 + s.u1) * 0.5f * pxU * 2.0f / view.screen.x, (s.v0 + s.v1) * 0.5f * pxV * 2.0f / view.screen.y);
    const Vec2 wanted(target.center().x / view.screen.x * 2.0f - 1.0f, target.center().y / view.screen.y * 2.0f - 1.0f);
    // Device coordinates span 2 across the view and the shift is a fraction of it, hence the half.
    // A box centred at 0 and wanted at pixel 960 of 1280 (0.5) needs 0.25.
    const Vec2 shift = (wanted - centre) * 0.5f;
    out.lensShift = Vec3(shift, 0.0f);
    const float w = (s.u1 - s.u0) * pxU, h = (s.v1 - s.v0) * pxV;
    out.drawn = {target.center().x - w * 0.5f, target.center().y - h * 0.5f, w, h};
    return out;
}

} // namespace fl
