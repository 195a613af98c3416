#pragma once
// The base of every game component. Lifecycle and frame order are written down in World.h.

#include <string>
#include <string_view>

#include "platform/Ref.h"
#include "platform/Routine.h"

namespace fl {

class Transform;
struct ComponentClass;

// What a contact step is told: the other object of the contact.
struct Contact {
    ObjectRef other;
};

class Component {
public:
    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    World& world() const;
    const ComponentClass& componentClass() const { return *class_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enabled, on an object active in the scene, and not destroyed.
    bool isActiveAndEnabled() const;
    bool destroyed() const { return destroyed_; }

    // Calls this component's public operation `operation` (by its registered name) after `seconds` of game time.
    void invoke(std::string_view operation, float seconds);
    void cancelInvoke(std::string_view operation);
    bool isInvoking(std::string_view operation) const;

    // Runs `routine` until its first wait, then resumes it at the routine point of later frames.
    void startRoutine(Routine routine);
    void stopAllRoutines();

protected:
    // Creation step: once, when the component exists and its object is active (scene fields are set).
    virtual void awake() {}
    // Start step: once, before the component's first per-frame step.
    virtual void start() {}
    // Per-frame step.
    virtual void update() {}
    // After-frame step: after every component's per-frame step, delayed calls and routines.
    virtual void lateUpdate() {}
    // The application gained (true) or lost (false) focus.
    virtual void onApplicationFocus(bool /*focused*/) {}
    virtual void onContactBegin(const Contact& /*contact*/) {}
    virtual void onContactEnd(const Contact& /*contact*/) {}
    // Destruction step: the component or its object is being destroyed (also when its scene unloads).
    virtual void onDestroy() {}

private:
    friend class World;
    // The physics step delivers contact steps.
    friend class PhysicsWorld;
    GameObject* owner_ = nullptr;
    const ComponentClass* class_ = nullptr;
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    friend class AnyRef;
};

} // namespace fl
