#include "components/WireContainer.h"

#include <algorithm>
#include <utility>

#include "components/WireComponent.h"

// Removing the segments' components "at the end of the frame": the frame hook runs before anything else
// of the next frame, so no pass after the request's frame still sees them.
struct WireContainer::PendingRemoval final : fl::FrameHook {
    std::vector<fl::Ref<WireComponent>> components;
    bool registered = false;

    void beforeUpdate(fl::World& world) override {
        auto list = std::exchange(components, {});
        for (auto& c : list)
            if (WireComponent* w = c.get()) world.destroy(w);
        // The hook stays registered until the wire's after-frame step: taking it out of the world's hook
        // list while the world walks that list would skip the next hook.
    }
};

void WireContainer::reflect(fl::ClassBuilder<WireContainer>& c) {
    c.field("is_Cuted", &WireContainer::is_Cuted)
        .field("id", &WireContainer::id)
        .field("Segments", &WireContainer::Segments)
        .field("PotentialFull", &WireContainer::PotentialFull)
        .field("PotentialStart", &WireContainer::PotentialStart)
        .field("PotentialEnd", &WireContainer::PotentialEnd)
        .field("DissableEndElementProtection", &WireContainer::DissableEndElementProtection)
        .op("EnumarateElements", &WireContainer::EnumarateElements)
        .op("PotentialReMap", &WireContainer::PotentialReMap)
        .op("DelleteComponents", &WireContainer::DelleteComponents);
}
FL_REGISTER_COMPONENT(WireContainer);

WireContainer::WireContainer() = default;
WireContainer::~WireContainer() = default;

void WireContainer::start() { EnumarateElements(); }

void WireContainer::EnumarateElements() {
    int counter = 0;
    Segments.clear();
    fl::GameObject& wire = gameObject();
    // A copy: adding components never reorders children, but the loop should not depend on that.
    const std::vector<fl::GameObject*> children = wire.children();
    for (fl::GameObject* child : children) {
        auto* segment = child->getComponent<WireComponent>();
        if (!segment) segment = child->addComponent<WireComponent>();
        if (!child->getComponent<fl::Collider>()) child->addComponent<fl::MeshCollider>();
        AddSegment(child);
        ++counter;
        segment->ID = counter;
        segment->ContainerOBJ = &wire;
        segment->potential = PotentialFull;
    }
    segmentCount_ = counter;
}

void WireContainer::AddSegment(fl::GameObject* obj) {
    // Each segment once: a second listing would only relabel it twice.
    if (!obj || std::find(Segments.begin(), Segments.end(), fl::ObjectRef(obj)) != Segments.end()) return;
    Segments.emplace_back(obj);
}

void WireContainer::DelSegment(fl::GameObject* obj) {
    if (!obj) return;
    std::erase(Segments, fl::ObjectRef(obj));
}

void WireContainer::PotentialReMap(int k) {
    for (auto& ref : Segments) {
        fl::GameObject* obj = ref.get();
        WireComponent* segment = obj ? obj->getComponent<WireComponent>() : nullptr;
        if (!segment) continue;  // destroyed, or no longer a segment
        if (segment->ID < k)
            segment->potential = PotentialStart;
        else if (segment->ID > k)
            segment->potential = PotentialEnd;
    }
}

void WireContainer::DelleteComponents() {
    if (!removal_) removal_ = std::make_unique<PendingRemoval>();
    for (auto& ref : Segments)
        if (fl::GameObject* obj = ref.get())
            if (auto* segment = obj->getComponent<WireComponent>()) removal_->components.emplace_back(segment);
    if (!removal_->registered) {
        world().addHook(removal_.get());
        removal_->registered = true;
    }
}

void WireContainer::lateUpdate() {
    if (removal_ && removal_->registered && removal_->components.empty()) dropRemovalHook();
}

void WireContainer::onDestroy() { dropRemovalHook(); }

void WireContainer::dropRemovalHook() {
    if (!removal_ || !removal_->registered) return;
    world().removeHook(removal_.get());
    removal_->registered = false;
}
