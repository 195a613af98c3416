#pragma once
// Scene objects: a name, a place in the tree, a transform and components.

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Transform.h"

namespace fl {

// A scene object: it lives in one world, has at most one parent, and owns its components.
class GameObject {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    World& world() const { return *world_; }
    ObjectRef ref() const { return ObjectRef(this); }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // Layer 0..31.
    int layer() const { return layer_; }
    void setLayer(int layer);

    bool activeSelf() const { return activeSelf_; }
    // Active itself and through every parent.
    bool activeInHierarchy() const;
    void setActive(bool active);

    bool keepAcrossLoads() const { return keepAcrossLoads_; }
    bool destroyed() const { return destroyed_; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    GameObject* parent() const { return parent_; }
    // Moves the object under `parent` (nullptr: a root) as its last child; the world pose is kept.
    void setParent(GameObject* parent);
    size_t childCount() const { return children_.size(); }
    GameObject* child(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
    const std::vector<GameObject*>& children() const { return children_; }
    // The first direct child named `childName`, or nullptr.
    GameObject* findChild(std::string_view childName) const;
    // Follows a path of child names separated by '/' ("Lid/Screw_0"); nullptr if any step is missing.
    GameObject* findPath(std::string_view path) const;
    // Names from the scene root, '/' between them.
    std::string path() const;

    // The first component of class T (or a subclass), or nullptr.
    template <typename T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) out.push_back(t);
        return out;
    }
    // The first component of T on this object or any descendant, in child order.
    template <typename T>
    T* getComponentInChildren() const {
        if (auto* t = getComponent<T>()) return t;
        for (auto* c : children_)
            if (auto* t = c->getComponentInChildren<T>()) return t;
        return nullptr;
    }
    template <typename T>
    T* addComponent() { return static_cast<T*>(addComponentOfClass(typeid(T))); }
    // Adds a component of a registered class by name; nullptr for an unknown class.
    Component* addComponent(std::string_view className);
    Component* component(size_t index) const { return index < components_.size() ? components_[index].get() : nullptr; }
    size_t componentCount() const { return components_.size(); }

private:
    friend class World;
    GameObject() = default;
    Component* addComponentOfClass(std::type_index type);

    World* world_ = nullptr;
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;
    std::string name_;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool keepAcrossLoads_ = false;
    bool destroyed_ = false;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Transform transform_;
    friend class ObjectRef;
    friend class Transform;
};

// Inline: every pass of every frame asks this of each component's object.
inline bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->activeSelf_) return false;
    return !destroyed_;
}

} // namespace fl
