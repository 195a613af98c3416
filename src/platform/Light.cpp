/*
 * Describes a light's fields for reflection and keeps the light in the world's RenderList from
 * awake until onDestroy. A type outside 0 to 2 is reported in awake, yet the light is still added,
 * and lightType then treats it as a point light.
 */
#include "platform/Light.h"

#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/MeshRenderer.h"
#include "platform/World.h"

namespace fl {

void Light::reflect(ClassBuilder<Light>& c) {
    c.field("type", &Light::type)
        .field("color", &Light::color)
        .field("intensity", &Light::intensity)
        .field("range", &Light::range)
        .field("spotAngle", &Light::spotAngle)
        .field("shadows", &Light::shadows)
        .field("halo", &Light::halo)
        .field("haloSize", &Light::haloSize);
}
FL_REGISTER_COMPONENT(Light);

LightType Light::lightType() const {
    return type == 1 ? LightType::Directional : type == 2 ? LightType::Spot : LightType::Point;
}

Vec3 Light::direction() const { return transform().forward(); }

void Light::awake() {
    if (type < 0 || type > 2)
        world().reportError(fmt::format("{}: type: {} is no light type (0 point, 1 directional, 2 spot)", describe(*this), type));
    world().service<RenderList>().add(this);
}

void Light::onDestroy() {
    // Uses findService and tests the result, so a light destroyed when no list is found skips the
    // removal.
    if (auto* list = world().findService<RenderList>()) list->remove(this);
}

} // namespace fl
