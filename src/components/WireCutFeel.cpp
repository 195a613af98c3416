#include "components/WireCutFeel.h"

#include <algorithm>
#include <cmath>

#include "audio/AudioManager.h"
#include "progression/Progression.h"

void WireCutFeel::reflect(fl::ClassBuilder<WireCutFeel>& c) {
    c.field("spark", &WireCutFeel::spark)
        .field("ends", &WireCutFeel::ends)
        .field("flash", &WireCutFeel::flash)
        .field("springAngle", &WireCutFeel::springAngle)
        .field("springApart", &WireCutFeel::springApart)
        .field("springSeconds", &WireCutFeel::springSeconds)
        .field("springFrequency", &WireCutFeel::springFrequency)
        .field("flashSeconds", &WireCutFeel::flashSeconds)
        .field("flashGrow", &WireCutFeel::flashGrow)
        .field("tierEmission", &WireCutFeel::tierEmission);
}
FL_REGISTER_COMPONENT(WireCutFeel);

namespace {

// The lengths of the matrix's three axis columns give the scale with all parents included; a
// mirrored axis comes out positive.
fl::Vec3 worldScale(const fl::Transform& t) {
    const fl::Mat4 m = t.localToWorld();
    return {glm::length(fl::Vec3(m[0])), glm::length(fl::Vec3(m[1])), glm::length(fl::Vec3(m[2]))};
}

// Most a probe-highlighted segment carries: two highlight slots and its own two.
constexpr size_t kMaterialSlots = 4;

// The stand-in draws what `from` draws, at its pose; false when `from` draws nothing.
bool copyDrawing(const fl::GameObject& from, fl::GameObject& to) {
    auto* sourceFilter = from.getComponent<fl::MeshFilter>();
    auto* sourceRenderer = from.getComponent<fl::MeshRenderer>();
    auto* filter = to.getComponent<fl::MeshFilter>();
    auto* renderer = to.getComponent<fl::MeshRenderer>();
    if (!sourceFilter || !sourceRenderer || !sourceRenderer->isActiveAndEnabled() || !filter || !renderer) return false;
    std::shared_ptr<const fl::MeshData> mesh = sourceFilter->mesh();
    if (!mesh) return false;
    filter->setMesh(std::move(mesh));
    renderer->setMaterials(sourceRenderer->sharedMaterials());
    to.transform().setPosition(from.transform().position());
    to.transform().setRotation(from.transform().rotation());
    to.transform().setLocalScale(worldScale(from.transform()));
    return true;
}

} // namespace

WireCutFeel* WireCutFeel::find(fl::World& world) { return world.findComponent<WireCutFeel>(); }

void WireCutFeel::start() {
    audioManager_ = world().find("AudioManager");
    pool_.clear();
    pool_.reserve(ends.size());
    for (const fl::ObjectRef& ref : ends) {
        fl::GameObject* o = ref.get();
        if (!o || !o->getComponent<fl::MeshFilter>() || !o->getComponent<fl::MeshRenderer>()) {
            world().reportError(fl::describe(*this) + ": ends: every stand-in needs a MeshFilter and a MeshRenderer");
            continue;
        }
        o->setLayer(fl::kLayerIgnoreRaycast);
        auto* renderer = o->getComponent<fl::MeshRenderer>();
        // Room for the longest material list now, so taking one over later allocates nothing.
        renderer->setMaterials(std::vector<std::shared_ptr<fl::Material>>(kMaterialSlots));
        renderer->setMaterials({});
        renderer->setEnabled(false);
        End e;
        e.standIn = o;
        pool_.push_back(e);
    }
    if (fl::GameObject* f = flash.get()) {
        f->setLayer(fl::kLayerIgnoreRaycast);
        if (auto* r = f->getComponent<fl::MeshRenderer>()) r->setEnabled(false);
    }
    if (fl::ParticleSystem* p = spark.get())
        p->emissionScale = progression::perTier(tierEmission, progression::graphicsTier(world().prefs()));
}

float WireCutFeel::springAt(float seconds) const {
    if (seconds <= 0.0f || springSeconds <= 0.0f || seconds >= springSeconds) return 0.0f;
    // A damped swing that has died down to a few hundredths by the end, then brought to exactly 0.
    const float u = seconds / springSeconds;
    // With the default 0.6 s and 5 swings per second, 0.05 s gives u = 0.083, a decay of about
    // 0.66 and a sine of 1, so the end stands at 66% of its swing; at 0.15 s it is at about -28%.
    // The factor (1 - u) is what brings the curve to 0 at the end.
    const float decay = std::exp(-4.0f * u) * (1.0f - u);
    return decay * std::sin(6.28318531f * springFrequency * seconds);
}

int WireCutFeel::springingEnds() const {
    return static_cast<int>(std::count_if(pool_.begin(), pool_.end(), [](const End& e) { return e.busy; }));
}

fl::GameObject* WireCutFeel::standInFor(const fl::GameObject& segment) const {
    for (const End& e : pool_)
        if (e.busy && e.segment.get() == &segment) return e.standIn.get();
    return nullptr;
}

// Call this while `cut` still has its transform: the direction of both springs and the place of
// the spark come from its position.
void WireCutFeel::cutAt(const fl::GameObject& cut, fl::GameObject* before, fl::GameObject* after) {
    if (before) spring(cut, *before);
    if (after) spring(cut, *after);
    if (fl::ParticleSystem* p = spark.get()) {
        p->transform().setPosition(cut.transform().position());
        p->play();
    }
    AudioManager::play(audioManager_, &AudioManager::playWireSpark);
}

// A segment still springing from an earlier cut is released first. That turns its own renderer
// back on, without which copyDrawing would turn it down as hidden, and it frees a slot for the
// search below.
void WireCutFeel::spring(const fl::GameObject& cut, fl::GameObject& segment) {
    for (End& e : pool_)
        if (e.busy && e.segment.get() == &segment) release(e);
    auto slot = std::find_if(pool_.begin(), pool_.end(), [](const End& e) { return !e.busy && e.standIn; });
    if (slot == pool_.end()) return;
    End& e = *slot;
    fl::GameObject* standIn = e.standIn.get();
    const fl::Vec3 from = cut.transform().position();
    const fl::Vec3 at = segment.transform().position();
    const fl::Vec3 toFar = at - from;
    const float length = glm::length(toFar);
    // The negated test turns away a NaN length as well as one too small to divide by. The slot has
    // not been marked busy yet, so returning here leaves it free.
    if (!(length > 1e-5f) || !copyDrawing(segment, *standIn)) return;
    // Going half the centre distance further in this direction reaches the far end of a segment as
    // long as the cut one: a cut at x = 0 and a segment centred at x = 2 give a pivot at x = 3.
    e.away = toFar / length;
    // The far side stays put (it is held at its post); the cut side lifts off the bomb's face.
    e.pivot = at + e.away * (length * 0.5f);
    const fl::GameObject* wire = segment.parent();
    const fl::Vec3 up = wire ? wire->transform().up() : fl::Vec3(0.0f, 1.0f, 0.0f);
    // A positive turn about this axis lifts the cut end towards the wire's up direction. If the
    // wire runs along that direction the product vanishes and normalizing it would give NaN, so
    // world z then takes the place of up.
    fl::Vec3 axis = glm::cross(up, e.away);
    if (glm::dot(axis, axis) < 1e-8f) axis = glm::cross(fl::Vec3(0.0f, 0.0f, 1.0f), e.away);
    e.axis = glm::normalize(axis);
    e.position = at;
    e.rotation = segment.transform().rotation();
    e.segment = &segment;
    e.age = 0.0f;
    e.busy = true;
    // No null checks are needed here: copyDrawing has just succeeded, so both renderers exist.
    segment.getComponent<fl::MeshRenderer>()->setEnabled(false);
    standIn->getComponent<fl::MeshRenderer>()->setEnabled(true);
    pose(e);
}

// Each pose is worked out from the stored rest pose, not from the previous frame, so rounding
// errors do not build up and a spring value of 0 gives the rest pose back. The offset from the
// pivot is turned first, then the end is drawn back along `away`.
void WireCutFeel::pose(End& e) {
    fl::GameObject* standIn = e.standIn.get();
    if (!standIn) return;
    const float s = springAt(e.age);
    const fl::Quat swing = glm::angleAxis(glm::radians(springAngle * s), e.axis);
    const fl::Vec3 position = e.pivot + swing * (e.position - e.pivot) + e.away * (springApart * s);
    standIn->transform().setPosition(position);
    standIn->transform().setRotation(swing * e.rotation);
}

// Either object may have been destroyed during the spring, so each is looked up separately. Only a
// segment whose renderer was on can be taken by spring, so switching it on here restores its
// earlier state.
void WireCutFeel::release(End& e) {
    e.busy = false;
    if (fl::GameObject* standIn = e.standIn.get())
        if (auto* r = standIn->getComponent<fl::MeshRenderer>()) r->setEnabled(false);
    if (fl::GameObject* segment = e.segment.get())
        if (auto* r = segment->getComponent<fl::MeshRenderer>()) r->setEnabled(true);
    e.segment.reset();
}

// The sound comes before the checks, so a refusal is heard even when there is no flash object or
// no mesh to show. A second refusal during a flash moves the same object to the new segment and
// restarts the countdown.
void WireCutFeel::refuse(fl::GameObject& segment) {
    AudioManager::play(audioManager_, &AudioManager::playRefuse);
    fl::GameObject* f = flash.get();
    auto* filter = f ? f->getComponent<fl::MeshFilter>() : nullptr;
    auto* renderer = f ? f->getComponent<fl::MeshRenderer>() : nullptr;
    auto* sourceFilter = segment.getComponent<fl::MeshFilter>();
    if (!filter || !renderer || !sourceFilter) return;
    std::shared_ptr<const fl::MeshData> mesh = sourceFilter->mesh();
    if (!mesh) return;
    filter->setMesh(std::move(mesh));
    f->transform().setPosition(segment.transform().position());
    f->transform().setRotation(segment.transform().rotation());
    // Kept as the base size, so that update scales from it each frame instead of compounding the
    // growth.
    flashScale_ = worldScale(segment.transform());
    f->transform().setLocalScale(flashScale_ * (1.0f + flashGrow));
    renderer->setEnabled(true);
    flashSegment_ = &segment;
    flashLeft_ = flashSeconds;
}

void WireCutFeel::update() {
    const float dt = world().time().deltaTime;
    for (End& e : pool_) {
        if (!e.busy) continue;
        e.age += dt;
        // A segment cut again while it springs is gone: so is its stand-in.
        if (!e.segment || e.age >= springSeconds) {
            release(e);
            continue;
        }
        pose(e);
    }
    // Negative or zero time left means no flash is showing. A segment destroyed during its flash
    // ends the flash early.
    if (flashLeft_ > 0.0f) {
        flashLeft_ -= dt;
        fl::GameObject* f = flash.get();
        if (!f) return;
        if (flashLeft_ <= 0.0f || !flashSegment_) {
            flashLeft_ = 0.0f;
            if (auto* r = f->getComponent<fl::MeshRenderer>()) r->setEnabled(false);
            return;
        }
        // A quick shudder that fades with the flash: the wire says no.
        const float u = flashLeft_ / std::max(flashSeconds, 1e-3f);
        // The bracket stays between 0.5 and 1, so with a positive flashGrow the flash is never
        // drawn smaller than the segment. By default, with 0.15 s of 0.3 s left, u is 0.5, the
        // bracket about 0.85 and the scale about 1.05.
        const float grow = 1.0f + flashGrow * u * (0.75f + 0.25f * std::sin(60.0f * flashLeft_));
        f->transform().setLocalScale(flashScale_ * grow);
    }
}
