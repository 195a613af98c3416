#pragma once
// Math types the game uses. The engine re-exports GLM on purpose: game code includes this header, never GLM.

#include <cstdint>
#include <initializer_list>
#include <string>

#define GLM_FORCE_CXX17
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace fl {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;
// Linear RGBA, 0..1 per channel.
using Color = glm::vec4;

// Rotation from Euler angles in degrees, applied about z, then x, then y (roll, pitch, yaw).
Quat quatFromEuler(const Vec3& degrees);
// Euler angles in degrees (each 0..360) that quatFromEuler turns back into `q`.
Vec3 eulerFromQuat(const Quat& q);

// A set of layers 0..31, one bit each.
struct LayerMask {
    uint32_t bits = 0;
    bool contains(int layer) const { return layer >= 0 && layer < 32 && (bits >> layer) & 1u; }
    static LayerMask of(std::initializer_list<int> layers);
    static LayerMask all() { return {0xffffffffu}; }
    bool operator==(const LayerMask&) const = default;
};

// The engine's fixed layers; the rest are the game's to name.
inline constexpr int kLayerDefault = 0;
inline constexpr int kLayerIgnoreRaycast = 2;
inline constexpr int kLayerUI = 5;

// A path to an asset below the content folder ("models/bomb.gltf"); empty means none.
struct AssetPath {
    std::string path;
    bool empty() const { return path.empty(); }
    bool operator==(const AssetPath&) const = default;
};

} // namespace fl
