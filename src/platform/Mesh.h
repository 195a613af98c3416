#pragma once
// Triangle meshes shared by rendering and mesh colliders: procedural primitives described in scene data,
// and glTF 2.0 models.

#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Registry.h"

namespace fl {

struct MeshData {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;   // one per position
    std::vector<Vec2> uvs;       // one per position (may be empty)
    std::vector<uint32_t> indices;  // triangles, counter-clockwise seen from outside
    // Axis-aligned bounds in the mesh's own space.
    Vec3 boundsMin{0.0f}, boundsMax{0.0f};
    // Bumped when the data changes, so colliders and GPU buffers know to rebuild.
    uint64_t version = 1;
    void computeBounds();
};

// The mesh an object has. `shape` names a primitive ("box", "cylinder", "sphere", "capsule", "plane",
// "tube") sized by the fields below, or `model` is a glTF file; a model wins when both are set.
class MeshFilter : public Component {
public:
    static void reflect(ClassBuilder<MeshFilter>& c);

    std::string shape;
    AssetPath model;
    Vec3 size{1.0f};              // box: edge lengths; plane: x and z
    float radius = 0.5f;          // cylinder, sphere, capsule, tube
    float height = 1.0f;          // cylinder, capsule
    int segments = 16;            // around the axis
    std::vector<float> path;      // tube: polyline points, 3 floats each, in the object's space

    // The mesh, built on first use (nullptr when the model cannot be read; the error is logged once).
    std::shared_ptr<const MeshData> mesh();
    // Replace the mesh (code-made meshes).
    void setMesh(std::shared_ptr<const MeshData> mesh);

private:
    std::shared_ptr<const MeshData> mesh_;
    bool failed_ = false;
};

// Primitives, centred on the origin, axis along +y.
std::shared_ptr<MeshData> makeBox(Vec3 size);
std::shared_ptr<MeshData> makeCylinder(float radius, float height, int segments);
std::shared_ptr<MeshData> makeSphere(float radius, int segments);
std::shared_ptr<MeshData> makeCapsule(float radius, float height, int segments);
std::shared_ptr<MeshData> makePlane(Vec2 size);
// A round tube of `radius` along a polyline (a wire); open ends are capped.
std::shared_ptr<MeshData> makeTube(const std::vector<Vec3>& points, float radius, int segments);
// Reads a glTF 2.0 file (.gltf or .glb): every mesh primitive of the default scene, with node transforms
// applied, merged into one mesh. Returns nullptr and sets `error` when the file cannot be read.
std::shared_ptr<MeshData> loadGltf(const std::string& file, std::string& error);

} // namespace fl
