#pragma once
// Scene objects and their transforms.

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace fl {

// Position, rotation and scale relative to the parent. World values are derived through the parents.
class Transform {
public:
    const Vec3& localPosition() const { return position_; }
    const Quat& localRotation() const { return rotation_; }
    const Vec3& localScale() const { return scale_; }
    void setLocalPosition(const Vec3& p) { position_ = p; touch(); }
    void setLocalRotation(const Quat& q) { rotation_ = glm::normalize(q); touch(); }
    void setLocalScale(const Vec3& s) { scale_ = s; touch(); }
    // Local rotation as Euler angles in degrees (z, then x, then y).
    Vec3 localEulerAngles() const { return eulerFromQuat(rotation_); }
    void setLocalEulerAngles(const Vec3& degrees) { setLocalRotation(quatFromEuler(degrees)); }

    Vec3 position() const;
    Quat rotation() const;
    void setPosition(const Vec3& world);
    void setRotation(const Quat& world);
    // World rotation as Euler angles in degrees.
    Vec3 eulerAngles() const { return eulerFromQuat(rotation()); }
    void setEulerAngles(const Vec3& degrees) { setRotation(quatFromEuler(degrees)); }
    // Turns about the object's own axes by Euler angles in degrees.
    void rotateSelf(const Vec3& degrees) { setLocalRotation(rotation_ * quatFromEuler(degrees)); }
    // Turns about the world axes by Euler angles in degrees.
    void rotateWorld(const Vec3& degrees) { setRotation(quatFromEuler(degrees) * rotation()); }

    // The object looks along -z, with +y up and +x to its right (so a camera sees +x on the screen's right).
    Vec3 forward() const { return rotation() * Vec3(0, 0, -1); }
    Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
    Vec3 up() const { return rotation() * Vec3(0, 1, 0); }

    Mat4 localMatrix() const;
    Mat4 localToWorld() const;

    // Bumped on every change of this transform or a parent's re-parenting; physics and rendering compare it.
    uint64_t version() const { return version_; }

private:
    friend class GameObject;
    friend class World;
    void touch();
    GameObject* owner_ = nullptr;
    Vec3 position_{0.0f};
    Quat rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 scale_{1.0f};
    uint64_t version_ = 0;
};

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

} // namespace fl
