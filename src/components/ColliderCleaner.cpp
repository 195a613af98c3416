/*
 * Walks the object tree depth first and destroys colliders of four kinds, adding each one to
 * `count`. While `Clean` is set, update begins a new walk from its own object every frame; a
 * finished walk does not reset the flag, so it stays up until someone clears it.
 */
#include "components/ColliderCleaner.h"

void ColliderCleaner::reflect(fl::ClassBuilder<ColliderCleaner>& c) {
    c.field("Clean", &ColliderCleaner::Clean).field("count", &ColliderCleaner::count);
}
FL_REGISTER_COMPONENT(ColliderCleaner);

// A `Clean` saved as true in the scene is dropped here, so the flag has to be set after start.
void ColliderCleaner::start() { Clean = false; }

void ColliderCleaner::update() {
    if (Clean) CleanColliders(&gameObject());
}

std::vector<fl::ObjectRef> ColliderCleaner::ColectChilds(const fl::GameObject* obj) const {
    std::vector<fl::ObjectRef> out;
    if (!obj) return out;
    out.reserve(obj->childCount());
    for (fl::GameObject* child : obj->children()) out.emplace_back(child);
    return out;
}

template <typename C>
void ColliderCleaner::strip(fl::GameObject& obj) {
    for (C* collider : obj.getComponents<C>()) {
        world().destroy(collider);
        ++count;
    }
}

void ColliderCleaner::CleanColliders(fl::GameObject* obj) {
    if (!obj) return;
    // Copy the child list first: it must not shift under us.
    const std::vector<fl::GameObject*> children = obj->children();
    for (fl::GameObject* child : children) CleanColliders(child);
    strip<fl::BoxCollider>(*obj);
    strip<fl::MeshCollider>(*obj);
    strip<fl::SphereCollider>(*obj);
    strip<fl::CapsuleCollider>(*obj);
}
