#pragma once
// References between scene objects and components. A reference is a slot index plus the generation the
// slot had when the reference was taken; destroying an object or component bumps its slot's generation,
// so every reference to it reads as empty from then on, and a reused slot never answers an old reference.

#include <cstdint>

namespace fl {

class World;
class GameObject;
class Component;

namespace detail {
GameObject* resolveObject(const World* world, uint32_t index, uint32_t generation);
Component* resolveComponent(const World* world, uint32_t index, uint32_t generation);
} // namespace detail

// A reference to a scene object; empty when never set or when the object has been destroyed.
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(const GameObject* object); // NOLINT: a pointer converts, as a plain reference would

    GameObject* get() const { return world_ ? detail::resolveObject(world_, index_, generation_) : nullptr; }
    GameObject* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ObjectRef& o) const {
        return world_ == o.world_ && index_ == o.index_ && generation_ == o.generation_;
    }
    void reset() { *this = ObjectRef(); }

private:
    const World* world_ = nullptr;
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

// An untyped reference to a component.
class AnyRef {
public:
    AnyRef() = default;
    AnyRef(const Component* component); // NOLINT

    Component* get() const { return world_ ? detail::resolveComponent(world_, index_, generation_) : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const AnyRef& o) const {
        return world_ == o.world_ && index_ == o.index_ && generation_ == o.generation_;
    }
    void reset() { *this = AnyRef(); }

private:
    const World* world_ = nullptr;
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

// A typed reference to a component of class T (or a subclass).
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(const T* component) : ref_(component) {} // NOLINT

    T* get() const { return static_cast<T*>(ref_.get()); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return ref_ == o.ref_; }
    void reset() { ref_.reset(); }
    const AnyRef& any() const { return ref_; }

private:
    AnyRef ref_;
};

} // namespace fl
