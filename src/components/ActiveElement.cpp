#include "components/ActiveElement.h"

#include <algorithm>
#include <cmath>

void ActiveElement::reflect(fl::ClassBuilder<ActiveElement>& c) {
    c.field("type", &ActiveElement::type)
        .field("id", &ActiveElement::id)
        .field("togle", &ActiveElement::togle)
        .field("status", &ActiveElement::status)
        .field("use_animation", &ActiveElement::use_animation)
        .field("simulate_screw", &ActiveElement::simulate_screw)
        .field("Interactionsound", &ActiveElement::Interactionsound)
        .field("childs", &ActiveElement::childs)
        .field("pressDepth", &ActiveElement::pressDepth)
        .field("pressSeconds", &ActiveElement::pressSeconds)
        .op("start_init", &ActiveElement::start_init)
        .op("use", &ActiveElement::use);
}
FL_REGISTER_COMPONENT(ActiveElement);

void ActiveElement::start() { start_init(); }

void ActiveElement::start_init() {
    gameObject().setLayer(8);
    if (!gameObject().getComponent<fl::Collider>()) gameObject().addComponent<fl::MeshCollider>();
}

std::vector<fl::ObjectRef> ActiveElement::ColectChilds(const fl::GameObject* obj) const {
    std::vector<fl::ObjectRef> out;
    if (!obj) return out;
    out.reserve(obj->childCount());
    for (fl::GameObject* child : obj->children()) out.emplace_back(child);
    return out;
}

void ActiveElement::use() {
    if (type == 0) {
        togle = true;
        if (pressSeconds > 0.0f) {
            // A press during a press starts again from where the button rests, not from where it is.
            if (pressLeft_ <= 0.0f) restPosition_ = transform().localPosition();
            pressLeft_ = pressSeconds;
        }
    } else if (type == 1) {
        childs = ColectChilds(&gameObject());
        // A part without a renderer has nothing to hide; it is skipped.
        for (const auto& child : childs)
            if (child)
                if (auto* renderer = child->getComponent<fl::MeshRenderer>()) renderer->setEnabled(false);
        if (auto* renderer = gameObject().getComponent<fl::MeshRenderer>()) renderer->setEnabled(false);
        // Every collider goes off, not only a mesh collider: a taken-away part must not be hit any more.
        for (auto* collider : gameObject().getComponents<fl::Collider>()) collider->setEnabled(false);
        togle = true;
    }
}

float ActiveElement::pressedIn() const {
    if (pressLeft_ <= 0.0f || pressSeconds <= 0.0f) return 0.0f;
    return std::sin(3.14159265f * (1.0f - pressLeft_ / pressSeconds));
}

void ActiveElement::update() {
    if (pressLeft_ <= 0.0f) return;
    pressLeft_ = std::max(0.0f, pressLeft_ - world().time().deltaTime);
    const fl::Vec3 in = transform().localRotation() * fl::Vec3(0.0f, -pressDepth, 0.0f);
    // Depth in the parent's units, along the element's own axis.
    transform().setLocalPosition(pressLeft_ > 0.0f ? restPosition_ + in * pressedIn() : restPosition_);
}
