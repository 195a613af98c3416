/*
 * Sorts pointer input into taps, drags, pinches and scrolling, and applies them to the camera and
 * the bomb. InputFillter() tracks a press and either calls CorectInteract() on release or sets
 * `prev_input` to start a drag, which lateUpdate() turns into camera rotation. navigate() handles
 * zoom, commits the dragged pose and runs the recoil after a collision. A tap goes through
 * tapTarget(), which accepts only what IsHitValid() allows for the current tool, and then to
 * InteractionLogig(). The pose is shared: `rot_cord_actual` is the committed one and
 * `not_applyed_cord` the one shown during a drag.
 */
#include "bomb/BombInput.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "bomb/Navigation.h"
#include "components/ActiveElement.h"
#include "components/LidComponent.h"
#include "components/LidContainer.h"
#include "components/WireComponent.h"
#include "components/WireCutFeel.h"

namespace {

// In pointer units, and exclusive: from (100, 100) to (106, 107) is about 9.2 and taps, to (108,
// 108) is about 11.3 and does not.
constexpr float kTapDistance = 10.0f;
using navigation::kDragDistance;
using navigation::kDragSamples;
using navigation::kTurnGain;
constexpr float kRecoilGain = 0.2f;
constexpr float kPinchGain = 0.15f;
using navigation::kTapRayLength;
// Offsets run from -8 to 8 on both axes, so the farthest, (8, 8), lies about 11.3 from the tap.
constexpr int kSearchOffset = 8;
constexpr float kSearchRadius = 30.0f;
// Rays of the search cast before it narrows to those that can reach a target (the eight next to the tap).
constexpr size_t kUnfilteredRays = 8;

// Clamps `t`, so the result stays between `u` and `v`.
float lerp01(float u, float v, float t) { return u + (v - u) * std::clamp(t, 0.0f, 1.0f); }

struct SearchOffset {
    float dx, dy, distance;
};
// Zero is left out on both axes, which leaves 16 values each and 256 pairs. The count has to match
// the loop in searchOrder(), which fills the array without a bounds check.
constexpr size_t kSearchCount = (2 * kSearchOffset) * (2 * kSearchOffset);

// The tap's neighbourhood nearest first, ties in the scan order (dx, then dy): the first valid hit in this
// order is the one a scan of all of them keeps, so the search can stop there instead of casting every ray.
const std::array<SearchOffset, kSearchCount>& searchOrder() {
    // Built and sorted on the first call, then reused for every tap.
    static const std::array<SearchOffset, kSearchCount> order = [] {
        std::array<SearchOffset, kSearchCount> o{};
        size_t n = 0;
        for (int dx = -kSearchOffset; dx <= kSearchOffset; ++dx)
            for (int dy = -kSearchOffset; dy <= kSearchOffset; ++dy) {
                if (dx == 0 || dy == 0) continue;
                const float fx = static_cast<float>(dx);
                const float fy = static_cast<float>(dy);
                o[n++] = {fx, fy, std::sqrt(fx * fx + fy * fy)};
            }
        // The sort must be stable to keep ties in scan order. The four diagonal neighbours at 1.41
        // come first, then those at 2.24, beginning with (-2, -1) and (-2, 1).
        std::stable_sort(o.begin(), o.end(), [](const SearchOffset& a, const SearchOffset& b) { return a.distance < b.distance; });
        return o;
    }();
    return order;
}

} // namespace

float BombInput::GetVectorsMagnitude(fl::Vec3 a, fl::Vec3 b) { return glm::length(a - b); }

// `IsInput` means a press that is still undecided. It ends in one of three ways: release,
// recognition as a drag, or cancellation by `IngnoreInput`. The release is handled before the
// sampling below, so the release frame adds no sample.
void BombInput::InputFillter() {
    const fl::Input& in = world().input();
    const fl::Vec2 pointer = in.pointerPosition();
    if (in.pointerDown()) {
        IsInput = true;
        StartCord = pointer;
    }
    if (in.pointerUp()) {
        ActualCord = pointer;
        // A recognised drag has already cleared `IsInput`, so a drag that returns to its starting
        // point does not count as a tap.
        if (IsInput && GetVectorsMagnitude(fl::Vec3(StartCord, 0.0f), fl::Vec3(ActualCord, 0.0f)) < kTapDistance)
            CorectInteract();
        IsInput = false;
        Interaction_frames.clear();
        IngnoreInput = false;
        StartCord = fl::Vec2(0.0f);
    }
    if (IsInput) {
        ActualCord = pointer;
        Interaction_frames.push_back(ActualCord);
        // Cancels the press for good: even if the flag is cleared later, nothing happens until the
        // next pointer-down.
        if (IngnoreInput) {
            IsInput = false;
            prev_input = false;
            return;
        }
        // A drag needs both enough frames and enough distance, so a quick jitter does not turn the
        // camera.
        if (Interaction_frames.size() >= kDragSamples &&
            GetVectorsMagnitude(fl::Vec3(StartCord, 0.0f), fl::Vec3(ActualCord, 0.0f)) > kDragDistance) {
            prev_input = true;
            // The drag is measured from where it was recognised, not from the press, so the camera
            // does not jump by the distance already covered.
            start_input_cord = fl::Vec3(ActualCord, 0.0f);
            IsInput = false;
        }
    }
    // Also stops a drag already under way, for which `IsInput` is false and the block above is
    // skipped.
    if (IngnoreInput) prev_input = false;
}

void BombInput::navigate() {
    MouseScroowZoom();
    TouchZoom();
    const fl::Input& in = world().input();
    // The end of a drag, or a pinch in progress, makes the shown pose the base for the next drag.
    if ((in.pointerUp() && prev_input) || !scale_tuch_finished) {
        prev_input = false;
        start_input_cord = fl::Vec3(0.0f);
        rot_cord_actual = not_applyed_cord;
    }
    // A pinch counts as finished only when no finger is left, so lifting one of two does not end
    // it.
    if (in.rawTouchCount() == 0 && !scale_tuch_finished) scale_tuch_finished = true;
    // A collision starts the recoil, and the second condition keeps it running until its second is
    // over, even if the cutoff has cleared.
    if (CollisionCutoff || !de_collusion_finished) DeColliderTimer();
}

void BombInput::lateUpdate() {
    const fl::Input& in = world().input();
    const fl::Vec3 pointer(in.pointerPosition(), 0.0f);
    // No turning while a recoil runs, since both write the pivot.
    if (prev_input && pointer != start_input_cord && de_collusion_finished && !CollisionCutoff) {
        // The whole offset since the drag began, not the change since the last frame; RotCamera()
        // adds it to the committed pose each time.
        const fl::Vec3 c = start_input_cord - pointer;
        const float dead = static_cast<float>(navigatin_death_zone);
        // Both axes must leave the dead zone: with a zone of 5, an offset of (40, 3) turns
        // nothing, while (40, 6) turns both.
        if (std::fabs(c.x) > dead && std::fabs(c.y) > dead) RotCamera(c);
        return;
    }
    // navigate() needs `prev_input` on the release frame to commit the pose, so it has to run
    // before this clears it.
    if (in.pointerUp()) prev_input = false;
}

// Yaw comes first in the arguments but goes into the y angle, pitch into x.
void BombInput::setPivot(float yaw, float pitch) {
    if (fl::GameObject* pivot = CameraRotate.get()) pivot->transform().setEulerAngles({pitch, yaw, 0.0f});
}

void BombInput::RotCamera(fl::Vec3 c) {
    if (const BombMenu* m = menu()) {
        const fl::Vec2 canvas = m->canvasSize();
        resolution_x = canvas.x;
        resolution_y = canvas.y;
    }
    // Before the menu has measured its canvas there is no scale to turn by.
    if (resolution_x == 0.0f || resolution_y == 0.0f) return;
    // Kept for DeCollusion(), which uses this offset to push the camera back.
    no_collusion_cords = c;
    // Scales the offset by the canvas, so a drag across its full width is 360 degrees times the
    // gain. On a canvas 1000 wide, a pointer moved 100 to the right gives c.x = -100 and adds 36
    // degrees times kTurnGain to the yaw. `rot_cord_actual` stays untouched until navigate()
    // commits.
    not_applyed_cord = fl::Vec3(rot_cord_actual.x - c.x / resolution_x * 360.0f * kTurnGain,
                                rot_cord_actual.y - c.y / resolution_y * 180.0f * kTurnGain, 0.0f);
    setPivot(not_applyed_cord.x, not_applyed_cord.y);
}

// ---- zoom

void BombInput::applyFieldOfView() {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. With a minimum of 60 and a maximum of 40 the result is 60.
    CameraFieldOfView = std::clamp(CameraFieldOfView, CameraFieldOfViewMin, std::max(CameraFieldOfViewMin, CameraFieldOfViewMax));
    if (fl::Camera* cam = CameraObject.get()) cam->fieldOfView = CameraFieldOfView;
}

void BombInput::MouseScroowZoom() {
    const float s = world().input().scrollDelta().y;
    if (s == 0.0f) return;
    // A positive scroll narrows the field of view, which zooms in.
    CameraFieldOfView -= s * CameraZoomMultiplyer;
    applyFieldOfView();
}

void BombInput::TouchZoom() {
    const fl::Input& in = world().input();
    if (in.touchCount() != 2) return;
    scale_tuch_finished = false;
    const fl::Touch& t0 = in.touch(0);
    const fl::Touch& t1 = in.touch(1);
    // Position minus delta is where each finger was before. If the gap grows from 200 to 260, the
    // field of view changes by -60 * 0.15 = -9, so spreading the fingers zooms in.
    const float before = glm::length((t0.position - t0.deltaPosition) - (t1.position - t1.deltaPosition));
    const float now = glm::length(t0.position - t1.position);
    CameraFieldOfView += (before - now) * kPinchGain;
    applyFieldOfView();
}

// ---- collision recoil

void BombInput::DeColliderTimer() {
    un_collusion_timer += world().time().deltaTime;
    // The recoil lasts one second of game time, and the steps before its end only move the pivot.
    if (un_collusion_timer < 1.0f) {
        DeCollusion(un_collusion_timer);
        de_collusion_finished = false;
    } else {
        // Passes exactly 1.0f, whatever the frame overshot by, because DeCollusion() commits only
        // on that value.
        DeCollusion(1.0f);
        un_collusion_timer = 0.0f;
        de_collusion_finished = true;
    }
}

void BombInput::DeCollusion(float t) {
    // Slides from the committed angle towards the last drag offset, and the sum below adds a
    // scaled part of it. With an angle of 10, an offset of 100, t = 0.5 and a width of 1000, `ax`
    // is 55 and the yaw becomes 10 + 0.055 * 360 * 0.2 = 13.96.
    const float ax = lerp01(rot_cord_actual.x, no_collusion_cords.x, t);
    const float ay = lerp01(rot_cord_actual.y, no_collusion_cords.y, t);
    // Without a measured canvas the recoil has no scale; it then leaves the pose as it is.
    const float vx = resolution_x != 0.0f ? rot_cord_actual.x + ax / resolution_x * 360.0f * kRecoilGain : rot_cord_actual.x;
    const float vy = resolution_y != 0.0f ? rot_cord_actual.y + ay / resolution_y * 180.0f * kRecoilGain : rot_cord_actual.y;
    setPivot(vx, vy);
    // Changing `rot_cord_actual` earlier would shift the base that every following step starts
    // from.
    if (t == 1.0f) {
        rot_cord_actual = fl::Vec3(vx, vy, 0.0f);
        not_applyed_cord = fl::Vec3(0.0f);
    }
}

// ---- tap

std::optional<fl::RaycastHit> BombInput::RayCaster(fl::Vec3 point) {
    fl::Camera* cam = CameraObject.get();
    if (!cam) return std::nullopt;
    return world().service<fl::PhysicsWorld>().raycast(*cam, fl::Vec2(point.x, point.y), kTapRayLength, ColliderLayer);
}

void BombInput::CorectInteract() {
    if (fl::GameObject* obj = tapTarget(world().input().pointerPosition())) InteractionLogig(obj);
}

// Casts at the exact point first and tries the neighbours only when that finds nothing the current
// tool can use. Returns null when there is no camera or no valid object in reach.
fl::GameObject* BombInput::tapTarget(fl::Vec2 p) {
    fl::ObjectRef candidate;
    {
        fl::PhysicsWorld& physics = world().service<fl::PhysicsWorld>();
        fl::PhysicsWorld::QueryBatch batch(physics);
        if (auto hit = RayCaster(fl::Vec3(p, 0.0f)); hit && hit->object) {
            candidate = hit->object;
            if (IsHitValid(candidate.get())) return candidate.get();
        }
        fl::Camera* cam = CameraObject.get();
        if (!cam) return nullptr;
        const fl::ScreenRays rays(*cam, world().input().screenSize());
        // Nearest first, so the target found is the one casting every ray would find. Most taps land
        // within a few pixels of their target: those rays are simply cast. Past them, a neighbour's ray can
        // only find a target it passes through, so only rays crossing the screen rectangle of a target's
        // bounds are cast; the others would meet nothing the tap acts on.
        size_t cast = 0;
        bool filtered = false;
        for (const SearchOffset& o : searchOrder()) {
            if (o.distance >= kSearchRadius) break;
            const fl::Vec2 q(p.x + o.dx, p.y + o.dy);
            // Runs once, after eight casts without a valid hit, so a tap that lands close does not
            // pay for collecting the targets.
            if (cast == kUnfilteredRays && !filtered) {
                findTapTargets(physics, rays, p);
                filtered = true;
            }
            if (filtered && std::none_of(tapTargets_.begin(), tapTargets_.end(), [q](const fl::ScreenRect& r) { return r.contains(q); }))
                continue;
            ++cast;
            auto hit = physics.raycast(rays.through(q), kTapRayLength, ColliderLayer);
            // A hit on something invalid does not stop the search; the next offset is tried.
            if (hit && hit->object && IsHitValid(hit->object.get())) {
                candidate = hit->object;
                break;
            }
        }
    }
    return candidate.get();
}

// Fills `tapTargets_` with the screen rectangles of valid objects near the tap. The pyramid
// through the search square picks the colliders: for a tap at (400, 300) the square runs from
// (370, 270) to (430, 330).
void BombInput::findTapTargets(fl::PhysicsWorld& physics, const fl::ScreenRays& rays, fl::Vec2 tap) {
    const fl::ScreenRect reach{tap - fl::Vec2(kSearchRadius), tap + fl::Vec2(kSearchRadius)};
    const std::array<fl::Plane, 4> cone = rays.pyramid(reach);
    physics.collidersInside(cone.data(), static_cast<int>(cone.size()), ColliderLayer, tapBounds_);
    tapTargets_.clear();
    for (const fl::ColliderBounds& b : tapBounds_) {
        // The same test as for a hit, so filtering by these rectangles drops no object the tap
        // could act on.
        if (!IsHitValid(b.object)) continue;
        fl::ScreenRect r = rays.bounds(b.lo, b.hi);
        // A pixel's worth of slack for rounding between the projection and the rays.
        r.min -= fl::Vec2(1.0f);
        r.max += fl::Vec2(1.0f);
        if (r.max.x < reach.min.x || r.min.x > reach.max.x || r.max.y < reach.min.y || r.min.y > reach.max.y) continue;
        tapTargets_.push_back(r);
    }
}

// Depends on the tool in hand, except that an ActiveElement is valid with any of them. Wires
// answer to the cutter and the multimeter, lid parts to the screwdriver, and a LidContainer only
// once `can_be_romoved` is set.
bool BombInput::IsHitValid(fl::GameObject* obj) const {
    if (!obj) return false;
    if (obj->getComponent<ActiveElement>()) return true;
    switch (tool()) {
    case Tool::WireCutter:
    case Tool::Multimeter:
        return obj->getComponent<WireComponent>() != nullptr;
    case Tool::ScrewDriver: {
        if (obj->getComponent<LidComponent>()) return true;
        auto* lid = obj->getComponent<LidContainer>();
        return lid && lid->can_be_romoved;
    }
    default:
        return false;
    }
}

// The tool's own action comes first. Branches that finish the tap return; the others go on to the
// element and lid steps, so a wire tapped with the multimeter is still checked for an
// ActiveElement.
void BombInput::InteractionLogig(fl::GameObject* target) {
    // The calls below may destroy the target. The raw pointer cannot show that, so this reference
    // is tested again before each later use.
    const fl::ObjectRef obj = target;
    if (!obj) return;
    if (tool() == Tool::ScrewDriver) {
        if (auto* screw = target->getComponent<LidComponent>()) {
            playSound(&AudioManager::playUnscrew);
            screw->ActionUnScrew(target);
            return;
        }
        if (auto* lid = target->getComponent<LidContainer>()) {
            lid->RemoveLid();
            return;
        }
    } else if (tool() == Tool::Multimeter) {
        if (target->getComponent<WireComponent>()) {
            // Two probe slots, toggled by tapping. Tapping A, B, A, C fills one with A, two with
            // B, empties one and puts C there. With both slots taken, a third wire changes
            // nothing.
            const bool hasOne = static_cast<bool>(multicet_mesure_one);
            const bool hasTwo = static_cast<bool>(multicet_mesure_two);
            if (!hasOne && !hasTwo) {
                // The slot is set before the highlight, because ChangeWireMatActive() looks at it
                // to pick the material.
                multicet_mesure_one = target;
                ChangeWireMatActive(target);
            } else if (hasOne && multicet_mesure_one.get() == target) {
                multicet_mesure_one.reset();
                ChanegeWiresMatUnActive(target);
            } else if (hasTwo && multicet_mesure_two.get() == target) {
                multicet_mesure_two.reset();
                ChanegeWiresMatUnActive(target);
            } else if (hasOne && !hasTwo) {
                multicet_mesure_two = target;
                ChangeWireMatActive(target);
            } else if (hasTwo && !hasOne) {
                multicet_mesure_one = target;
                ChangeWireMatActive(target);
            }
        }
    } else if (tool() == Tool::WireCutter) {
        if (auto* segment = target->getComponent<WireComponent>()) {
            // Frees the probe slots before the cut, so a removed wire does not stay selected.
            if (multicet_mesure_one.get() == target) multicet_mesure_one.reset();
            if (multicet_mesure_two.get() == target) multicet_mesure_two.reset();
            // Asked before ActionCut(), so the sound follows the state the wire had when it was
            // tapped.
            if (segment->endSegmentRuleAllows()) playSound(&AudioManager::playWireCut);
            segment->ActionCut(target);
            // Still there: the wire refused the cut, and the player is told so.
            if (obj)
                if (WireCutFeel* feel = WireCutFeel::find(world())) feel->refuse(*target);
            return;
        }
    }
    // Element step: screw-like elements answer only to the screwdriver.
    if (!obj) return;
    if (auto* element = target->getComponent<ActiveElement>()) {
        if (element->simulate_screw) {
            if (tool() == Tool::ScrewDriver) element->use();
        } else {
            playSound(&AudioManager::playJammerKnobOn);
            element->use();
        }
    }
    // Lid step: a lid tapped with another tool comes off only when its screws are out.
    if (!obj) return;
    if (auto* lid = target->getComponent<LidContainer>()) {
        // The screwdriver branch has already returned for a lid, so the error sound belongs to the
        // other tools and plays whatever RemoveLid() does.
        playSound(&AudioManager::playError);
        lid->RemoveLid();
    }
}

// ---- probe highlight

void BombInput::ChangeWireMatActive(fl::GameObject* obj) {
    if (!obj) return;
    auto* renderer = obj->getComponent<fl::MeshRenderer>();
    if (!renderer) return;
    // The wire in slot one gets the negative look, any other the positive one.
    const fl::AssetPath& path = multicet_mesure_one.get() == obj ? SelectedWiresNegative : SelectedWiresPositive;
    auto h = world().service<fl::MaterialLibrary>().get(path, fl::describe(*this));
    // Puts the highlight in front twice: [a, b] becomes [h, h, a, b]. ChanegeWiresMatUnActive()
    // relies on exactly two entries being added.
    std::vector<std::shared_ptr<fl::Material>> list{h, h};
    const auto& current = renderer->sharedMaterials();
    list.insert(list.end(), current.begin(), current.end());
    renderer->setMaterials(list);
}

void BombInput::ChanegeWiresMatUnActive(fl::GameObject* obj) {
    if (!obj) return;
    auto* renderer = obj->getComponent<fl::MeshRenderer>();
    if (!renderer) return;
    const auto& current = renderer->sharedMaterials();
    // Fewer than three entries cannot be two highlights plus a material of the wire's own, so the
    // list is left alone.
    if (current.size() < 3) return;
    // The third and fourth entries are the segment's own materials.
    const size_t end = std::min<size_t>(current.size(), 4);
    // Drops the first two entries: [h, h, a, b] becomes [a, b], and [h, h, a] becomes [a].
    std::vector<std::shared_ptr<fl::Material>> list(current.begin() + 2, current.begin() + static_cast<std::ptrdiff_t>(end));
    renderer->setMaterials(list);
}
