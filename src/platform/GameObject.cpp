/*
 * Edits the scene tree, looks objects up in it and adds components. Parent and child links are
 * kept in step on both sides, with parentless objects listed in the world's roots. Layer and
 * active changes bump the world's scene revision, and waking components is left to the world.
 */
#include "platform/GameObject.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/Registry.h"
#include "platform/World.h"

namespace fl {

GameObject::~GameObject() = default;

void GameObject::setLayer(int layer) {
    layer_ = std::clamp(layer, 0, 31);
    world_->bumpSceneRevision();
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    // The flag is already set here, since activeInHierarchy reads it while the tree is woken.
    world_->bumpSceneRevision();
    if (active) world_->awakeTree(*this);
}

void GameObject::setParent(GameObject* parent) {
    if (parent == parent_ || parent == this || destroyed_) return;
    for (GameObject* p = parent; p; p = p->parent_)
        if (p == this) return; // would make a cycle
    // Read before relinking, because both depend on the parent. Scale is not carried over.
    const Vec3 worldPos = transform_.position();
    const Quat worldRot = transform_.rotation();
    auto& from = parent_ ? parent_->children_ : world_->roots_;
    from.erase(std::remove(from.begin(), from.end(), this), from.end());
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(this);
        // Moving back to the root later does not restore this flag.
        keepAcrossLoads_ = false;
    } else {
        world_->roots_.push_back(this);
    }
    transform_.setPosition(worldPos);
    transform_.setRotation(worldRot);
}

GameObject* GameObject::findChild(std::string_view childName) const {
    for (GameObject* c : children_)
        if (c->name_ == childName) return c;
    return nullptr;
}

// "Lid/Screw_0" finds Lid, then looks for Screw_0 in it. An empty path gives the object itself.
GameObject* GameObject::findPath(std::string_view p) const {
    const GameObject* o = this;
    while (o && !p.empty()) {
        const size_t slash = p.find('/');
        o = o->findChild(p.substr(0, slash));
        p = slash == std::string_view::npos ? std::string_view() : p.substr(slash + 1);
    }
    return const_cast<GameObject*>(o);
}

std::string GameObject::path() const {
    std::string out = name_;
    for (const GameObject* o = parent_; o; o = o->parent_) out = o->name_ + "/" + out;
    return out;
}

Component* GameObject::addComponent(std::string_view className) {
    const ComponentClass* cls = Registry::global().find(className);
    if (!cls || destroyed_) return nullptr;
    // Attached before waking, so awake() can reach its owner and world. On an inactive object the
    // component is not woken here.
    Component* c = world_->attach(*this, cls->create(), *cls);
    if (activeInHierarchy()) world_->awakeComponent(*c);
    return c;
}

Component* GameObject::addComponentOfClass(std::type_index type) {
    const ComponentClass* cls = Registry::global().find(type);
    if (!cls) {
        // A missing registration is a programming error, so it stops the program, unlike an
        // unknown name passed to addComponent.
        std::fprintf(stderr, "fuselab: component class %s is not registered\n", type.name());
        std::abort();
    }
    return addComponent(cls->name);
}

} // namespace fl
