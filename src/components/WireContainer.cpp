/*
 * Turns the direct children of a wire into numbered segments and sets potentials on them. At start
 * each child gets a WireComponent if it has none, plus a mesh collider if it has no collider, and
 * is then listed in Segments. The ID written into the segment, not its place in the list, decides
 * which side of a cut it belongs to, so dropping list entries leaves the numbering intact.
 */
#include "components/WireContainer.h"

#include <algorithm>

#include "components/WireComponent.h"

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

void WireContainer::start() { EnumarateElements(); }

// Can be run again: the list is rebuilt, IDs are counted afresh over the children present at that
// moment, and every child's potential goes back to PotentialFull.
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
        // With five segments and k = 3, IDs 1 and 2 take PotentialStart, 4 and 5 take
        // PotentialEnd, and 3 is left alone.
        if (segment->ID < k)
            segment->potential = PotentialStart;
        else if (segment->ID > k)
            segment->potential = PotentialEnd;
    }
}

// Segments itself is not emptied; once the components are gone, PotentialReMap finds none on these
// objects and passes over them.
void WireContainer::DelleteComponents() {
    for (auto& ref : Segments)
        if (fl::GameObject* obj = ref.get())
            if (auto* segment = obj->getComponent<WireComponent>()) world().destroyLater(segment);
}
