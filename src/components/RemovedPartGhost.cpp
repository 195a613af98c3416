#include "components/RemovedPartGhost.h"

#include <algorithm>
#include <string>

#include "audio/AudioManager.h"

void RemovedPartGhost::reflect(fl::ClassBuilder<RemovedPartGhost>&) {}
FL_REGISTER_COMPONENT(RemovedPartGhost);

namespace {

constexpr float kGravity = 9.81f;  // metres per second squared, straight down the scene's -y
const fl::Vec3 kDown(0.0f, -1.0f, 0.0f);

// A screw: out along its axis, then it drops.
constexpr float kScrewTurnOut = 0.35f;  // seconds
constexpr float kScrewFall = 0.25f;     // seconds
constexpr float kScrewRise = 0.02f;     // metres
constexpr float kScrewTurns = 3.0f;     // while turning out; it keeps spinning at that rate as it drops

// A lid: up off the bomb, then aside and down.
constexpr float kLidLift = 0.3f;        // seconds
constexpr float kLidFall = 0.5f;        // seconds
constexpr float kLidRise = 0.05f;       // metres
constexpr float kLidTilt = 25.0f;       // degrees about its own x while lifting
constexpr float kLidTurn = 20.0f;       // degrees about its own y while lifting
constexpr float kLidTiltRate = 120.0f;  // degrees a second about its own x while falling
constexpr float kLidAside = 0.4f;       // metres a second along its own x while falling
constexpr float kLidShrink = 0.15f;     // seconds at the end in which it shrinks away

float easeOut(float u) { return u * (2.0f - u); }
float smooth(float u) { return u * u * (3.0f - 2.0f * u); }
// Never quite zero: a collapsed matrix has no inverse for the normals.
float shrunk(float u) { return std::max(0.01f, 1.0f - smooth(u)); }

fl::Quat about(float degrees, const fl::Vec3& axis) { return glm::angleAxis(glm::radians(degrees), axis); }

fl::Vec3 worldScale(const fl::Transform& t) {
    const fl::Mat4 m = t.localToWorld();
    return {glm::length(fl::Vec3(m[0])), glm::length(fl::Vec3(m[1])), glm::length(fl::Vec3(m[2]))};
}

// Copies what `from` draws onto `to`, then its active children below `to`; returns how many renderers
// were copied. The mesh and the material list are shared as they are (a model's own materials included).
int copyDrawing(fl::GameObject& from, fl::GameObject& to) {
    int copied = 0;
    fl::MeshFilter* filter = from.getComponent<fl::MeshFilter>();
    fl::MeshRenderer* renderer = from.getComponent<fl::MeshRenderer>();
    if (filter && renderer && renderer->enabled())
        if (std::shared_ptr<const fl::MeshData> mesh = filter->mesh()) {
            to.addComponent<fl::MeshFilter>()->setMesh(std::move(mesh));
            auto* copy = to.addComponent<fl::MeshRenderer>();
            copy->castShadows = renderer->castShadows;
            copy->receiveShadows = renderer->receiveShadows;
            copy->setMaterials(renderer->sharedMaterials());
            ++copied;
        }
    for (fl::GameObject* child : from.children()) {
        if (!child->activeSelf()) continue;
        fl::GameObject* mirror = to.world().createObject(child->name() + " (removed)", &to);
        mirror->setLayer(fl::kLayerIgnoreRaycast);
        mirror->transform().setLocalPosition(child->transform().localPosition());
        mirror->transform().setLocalRotation(child->transform().localRotation());
        mirror->transform().setLocalScale(child->transform().localScale());
        copied += copyDrawing(*child, *mirror);
    }
    return copied;
}

} // namespace

RemovedPartGhost* RemovedPartGhost::leaveBehind(fl::GameObject& part, Motion motion) {
    if (part.destroyed() || !part.activeInHierarchy()) return nullptr;
    fl::World& w = part.world();
    fl::GameObject* root = w.createObject(part.name() + " (removed)");
    root->setLayer(fl::kLayerIgnoreRaycast);
    root->transform().setLocalPosition(part.transform().position());
    root->transform().setLocalRotation(part.transform().rotation());
    root->transform().setLocalScale(worldScale(part.transform()));
    if (copyDrawing(part, *root) == 0) {
        w.destroy(root);
        return nullptr;
    }
    auto* ghost = root->addComponent<RemovedPartGhost>();
    ghost->motion_ = motion;
    ghost->audioManager_ = w.find("AudioManager");
    return ghost;
}

float RemovedPartGhost::duration(Motion motion) {
    return motion == Motion::ScrewOut ? kScrewTurnOut + kScrewFall : kLidLift + kLidFall;
}

void RemovedPartGhost::start() {
    startPosition_ = transform().localPosition();
    startRotation_ = transform().localRotation();
    startScale_ = transform().localScale();
}

void RemovedPartGhost::update() {
    elapsed_ += world().time().deltaTime;
    // A lid is heard as it lifts; a screw as it drops out of its hole.
    const float soundAt = motion_ == Motion::ScrewOut ? kScrewTurnOut : 0.0f;
    if (!sounded_ && elapsed_ >= soundAt) {
        sounded_ = true;
        AudioManager::play(audioManager_, motion_ == Motion::ScrewOut ? &AudioManager::playScrewDrop : &AudioManager::playLidLift);
    }
    if (elapsed_ >= duration(motion_)) {
        world().destroy(&gameObject());
        return;
    }
    pose(elapsed_);
}

void RemovedPartGhost::pose(float t) {
    const fl::Vec3 up = startRotation_ * fl::Vec3(0.0f, 1.0f, 0.0f);
    fl::Vec3 offset(0.0f);
    fl::Quat turn(1.0f, 0.0f, 0.0f, 0.0f);
    float scale = 1.0f;
    if (motion_ == Motion::ScrewOut) {
        // Turning out counter-clockwise seen from the head, as a right-hand thread comes out.
        const float spin = 360.0f * kScrewTurns / kScrewTurnOut * t;
        turn = about(spin, fl::Vec3(0.0f, 1.0f, 0.0f));
        if (t < kScrewTurnOut) {
            offset = up * (kScrewRise * easeOut(t / kScrewTurnOut));
        } else {
            const float fall = t - kScrewTurnOut;
            offset = up * kScrewRise + kDown * (0.5f * kGravity * fall * fall);
            scale = shrunk(fall / kScrewFall);
        }
    } else {
        const fl::Vec3 side = startRotation_ * fl::Vec3(1.0f, 0.0f, 0.0f);
        const float lift = easeOut(std::min(t / kLidLift, 1.0f));
        const float fall = std::max(t - kLidLift, 0.0f);
        offset = up * (kLidRise * lift) + side * (kLidAside * fall) + kDown * (0.5f * kGravity * fall * fall);
        turn = about(kLidTurn * lift, fl::Vec3(0.0f, 1.0f, 0.0f)) *
               about(kLidTilt * lift + kLidTiltRate * fall, fl::Vec3(1.0f, 0.0f, 0.0f));
        const float shrinkFrom = kLidLift + kLidFall - kLidShrink;
        if (t > shrinkFrom) scale = shrunk((t - shrinkFrom) / kLidShrink);
    }
    fl::Transform& tr = transform();
    tr.setLocalPosition(startPosition_ + offset);
    tr.setLocalRotation(startRotation_ * turn);
    tr.setLocalScale(startScale_ * scale);
}
