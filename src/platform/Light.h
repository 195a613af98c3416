#pragma once
// Lights: plain data the renderer reads every frame (game code writes `intensity` and `color` per frame).

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Registry.h"

namespace fl {

enum class LightType { Point = 0, Directional = 1, Spot = 2 };

class Light : public Component {
public:
    static void reflect(ClassBuilder<Light>& c);

    int type = 0;  // LightType: 0 point, 1 directional, 2 spot
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    // Brightness factor on `color`; 0 is dark.
    float intensity = 1.0f;
    // Reach of a point or spot light, world units.
    float range = 10.0f;
    // Full opening angle of a spot light's cone, degrees.
    float spotAngle = 30.0f;
    bool shadows = false;
    // Draws a glow sprite around the light (an LED's halo), `haloSize` world units across, as bright as
    // `color` times `intensity`.
    bool halo = false;
    float haloSize = 0.5f;

    // `type` as a LightType (an unknown value counts as a point light).
    LightType lightType() const;
    // The world direction a directional or spot light shines in: the object's forward (-z).
    Vec3 direction() const;

protected:
    void awake() override;
    void onDestroy() override;
};

} // namespace fl
