#include "level/BombFraming.h"

#include <algorithm>
#include <cmath>

#include "bomb/BombRig.h"
#include "level/InGameMenu.h"

void BombFraming::reflect(fl::ClassBuilder<BombFraming>& c) {
    c.field("margin", &BombFraming::margin)
        .field("glideSeconds", &BombFraming::glideSeconds)
        .field("ignore", &BombFraming::ignore)
        .field("frame", &BombFraming::frame);
}
FL_REGISTER_COMPONENT(BombFraming);

namespace {

// Whether a renderer draws anything: fully clear surfaces (interaction blockers) do not.
bool draws(const fl::MeshRenderer& r) {
    for (const auto& m : r.sharedMaterials())
        if (m && (!m->transparent() || m->color().a > 0.0f)) return true;
    return false;
}

void collectCorners(const fl::GameObject& o, std::vector<fl::Vec3>& out) {
    if (!o.activeInHierarchy()) return;
    for (const fl::MeshRenderer* r : o.getComponents<fl::MeshRenderer>()) {
        if (!r->isActiveAndEnabled() || !draws(*r)) continue;
        fl::MeshFilter* filter = r->meshFilter();
        if (!filter || !filter->isActiveAndEnabled()) continue;
        const std::shared_ptr<const fl::MeshData> mesh = filter->mesh();
        if (!mesh || mesh->positions.empty()) continue;
        const fl::Mat4 toWorld = o.transform().localToWorld();
        for (int i = 0; i < 8; ++i) {
            const fl::Vec3 local((i & 1) ? mesh->boundsMax.x : mesh->boundsMin.x, (i & 2) ? mesh->boundsMax.y : mesh->boundsMin.y,
                                 (i & 4) ? mesh->boundsMax.z : mesh->boundsMin.z);
            out.push_back(fl::Vec3(toWorld * fl::Vec4(local, 1.0f)));
        }
    }
    for (const fl::GameObject* child : o.children()) collectCorners(*child, out);
}

bool countsAsControl(const fl::GameObject& o) {
    for (size_t i = 0; i < o.componentCount(); ++i) {
        const fl::Component* c = o.component(i);
        if (!c || c->destroyed() || !c->enabled()) continue;
        if (dynamic_cast<const fl::Button*>(c) || dynamic_cast<const fl::Slider*>(c) || dynamic_cast<const fl::Text*>(c))
            return true;
    }
    return false;
}

fl::Rect shrunk(const fl::Rect& r, float by) {
    return {r.x + by, r.y + by, std::max(0.0f, r.width - 2.0f * by), std::max(0.0f, r.height - 2.0f * by)};
}

} // namespace

std::vector<fl::Vec3> BombFraming::partCorners(const fl::GameObject& object) {
    std::vector<fl::Vec3> out;
    collectCorners(object, out);
    return out;
}

void BombFraming::controlRects(std::vector<fl::Rect>& out) const {
    out.clear();
    // Depth first below this object, inside enabled canvases only, as the UI draws them.
    auto walk = [&](auto& self, const fl::GameObject& o, bool inCanvas) -> void {
        if (!o.activeSelf() || o.destroyed()) return;
        for (const fl::ObjectRef& skip : ignore)
            if (skip.get() == &o) return;
        if (const fl::Canvas* c = o.getComponent<fl::Canvas>()) {
            if (!c->enabled()) return;
            inCanvas = true;
        }
        if (inCanvas && countsAsControl(o))
            if (const fl::RectTransform* rt = o.getComponent<fl::RectTransform>()) out.push_back(rt->rect());
        for (const fl::GameObject* child : o.children()) self(self, *child, inCanvas);
    };
    if (gameObject().activeInHierarchy()) walk(walk, gameObject(), false);
}

InGameMenu* BombFraming::menu() const { return gameObject().getComponent<InGameMenu>(); }

void BombFraming::start() {
    // Without the menu there is no rig to follow and no HUD to keep clear of.
    if (!menu())
        world().reportError("scene \"" + world().activeScene() + "\": " + fl::describe(*this) +
                            ": no InGameMenu on this object; the bomb is not framed");
    check(false);
}

void BombFraming::lateUpdate() {
    check(true);
    if (!gliding_) return;
    glideElapsed_ += world().time().unscaledDeltaTime;
    const float t = glideSeconds > 0.0f ? std::clamp(glideElapsed_ / glideSeconds, 0.0f, 1.0f) : 1.0f;
    const float k = t * t * (3.0f - 2.0f * t);
    apply(fromDistance_ + (toDistance_ - fromDistance_) * k, fromShift_ + (toShift_ - fromShift_) * k);
    if (t >= 1.0f) gliding_ = false;
}

fl::GameObject* BombFraming::pivotOf(const BombRig& rig) {
    const fl::Camera* camera = rig.CameraObject.get();
    if (!camera) return nullptr;
    fl::GameObject* pivot = rig.CameraRotate.get();
    // The camera orbits its parent; a pivot field that names another object does not move it.
    if (!pivot || camera->gameObject().parent() != pivot) pivot = camera->gameObject().parent();
    return pivot;
}

void BombFraming::check(bool glide) {
    const InGameMenu* m = menu();
    BombRig* rig = m ? m->rig() : nullptr;
    if (!rig) return;
    const fl::GameObject* pivot = pivotOf(*rig);
    if (!pivot) return;
    const fl::Vec2 screen = world().input().screenSize();
    const fl::Vec3 pivotAt = pivot->transform().position();
    // A pivot on its way somewhere (the training's camera rig gliding to the next bomb) is framed once
    // it has arrived, not chased frame by frame.
    const bool pivotMoving = pivotAt != pivotLastFrame_;
    pivotLastFrame_ = pivotAt;
    // Looked at every frame, so into a list kept from frame to frame: no allocation once it has grown.
    controlRects(scratchRects_);
    const bool controlsSame = framed_ && screen == screen_ && scratchRects_ == obstacles_;
    const bool subjectSame = rigObject_.get() == &rig->gameObject() && pivotAt == pivotAt_;
    // A new bomb while the pivot is still on its way waits for it too.
    if (controlsSame && (subjectSame || pivotMoving)) return;
    const bool resized = screen != screen_;
    screen_ = screen;
    rigObject_ = rig->gameObject().ref();
    obstacles_ = scratchRects_;
    pivotAt_ = pivotAt;
    fit(*rig, glide && framed_ && !resized);
}

bool BombFraming::fit(BombRig& rig, bool glide) {
    fl::Camera* camera = rig.CameraObject.get();
    fl::GameObject* pivot = pivotOf(rig);
    if (!camera || !pivot) return false;
    if (!framed_ || pivot_.get() != pivot) {
        pivotTurn_ = pivot->transform().rotation();
        pivot_ = pivot->ref();
    }
    camera_ = camera;
    const fl::Transform& ct = camera->transform();
    const fl::Vec3 offset = ct.localPosition();
    const fl::Vec3 dir = glm::length(offset) > 1e-4f ? glm::normalize(offset) : fl::Vec3(0.0f, 0.0f, 1.0f);

    std::vector<fl::Vec3> corners;
    if (frame.empty()) {
        collectCorners(rig.gameObject(), corners);
    } else {
        for (const fl::ObjectRef& o : frame)
            if (const fl::GameObject* g = o.get()) collectCorners(*g, corners);
    }
    if (corners.empty()) return false;
    fl::FramingView view;
    view.pivot = pivot->transform().position();
    view.rotation = pivotTurn_ * ct.localRotation();
    view.back = pivotTurn_ * dir;
    // The view the player's zoom starts from: the designer's field of view as it was when first framed,
    // so a later framing keeps what the player zoomed.
    if (!framed_) baseFieldOfView_ = camera->fieldOfView;
    view.fieldOfView = baseFieldOfView_;
    view.minDepth = camera->nearClip * 2.0f + 0.25f;
    view.screen = screen_;

    const fl::Rect whole{0.0f, 0.0f, screen_.x, screen_.y};
    const float gap = margin * std::min(screen_.x, screen_.y);
    fl::Framing best;
    fl::Rect bestTarget;
    for (const fl::Rect& free : fl::freeRectangles(whole, obstacles_)) {
        const fl::Rect t = shrunk(free, gap);
        const fl::Framing f = fl::frameInto(view, corners, t);
        if (f.ok && (!best.ok || f.distance < best.distance - 1e-5f)) {
            best = f;
            bestTarget = t;
        }
    }
    if (!best.ok) {
        // Controls everywhere: the whole screen is better than no view at all.
        bestTarget = shrunk(whole, gap);
        best = fl::frameInto(view, corners, bestTarget);
        if (!best.ok) return false;
    }
    target_ = bestTarget;
    const float currentDistance = glm::length(offset);
    if (glide && glideSeconds > 0.0f && framed_) {
        fromDistance_ = currentDistance;
        fromShift_ = camera->lensShift;
        toDistance_ = best.distance;
        toShift_ = best.lensShift;
        glideElapsed_ = 0.0f;
        gliding_ = true;
    } else {
        gliding_ = false;
        apply(best.distance, best.lensShift);
    }
    framed_ = true;
    return true;
}

void BombFraming::apply(float distance, const fl::Vec3& shift) {
    fl::Camera* camera = camera_.get();
    if (!camera) return;
    fl::Transform& ct = camera->transform();
    const fl::Vec3 offset = ct.localPosition();
    const fl::Vec3 dir = glm::length(offset) > 1e-4f ? glm::normalize(offset) : fl::Vec3(0.0f, 0.0f, 1.0f);
    ct.setLocalPosition(dir * distance);
    camera->lensShift = shift;
}
