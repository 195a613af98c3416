#pragma once
// Triangle meshes shared by rendering and mesh colliders: procedural primitives described in scene data,
// and glTF 2.0 models.
//
// Meshes are immutable once shared: MeshFilters with the same primitive fields or the same model file
// hand out the same MeshData, so colliders and GPU buffers are built once per mesh.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Material.h"
#include "platform/Math.h"
#include "platform/Registry.h"

namespace fl {

// A run of triangles drawn with one material slot: indices [firstIndex, firstIndex + indexCount).
struct SubMesh {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    // Axis-aligned bounds of its triangles in the mesh's own space, so parts of one model are drawn
    // nearest first (a casing's front panel before the body behind it) and hide what is behind them.
    Vec3 boundsMin{0.0f}, boundsMax{0.0f};
};

struct MeshData {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;   // one per position
    std::vector<Vec2> uvs;       // one per position (may be empty)
    std::vector<uint32_t> indices;  // triangles, counter-clockwise seen from outside
    // Parts drawn with their own material slot, in slot order, covering `indices` between them. Empty:
    // the whole mesh is one part, and every material slot is a pass over all of it.
    std::vector<SubMesh> subMeshes;
    // The materials a model file gives its parts, one per sub-mesh; a MeshRenderer with no material
    // paths of its own draws with these.
    std::vector<std::shared_ptr<Material>> materials;
    // Axis-aligned bounds in the mesh's own space.
    Vec3 boundsMin{0.0f}, boundsMax{0.0f};
    // Bumped when the data changes, so colliders and GPU buffers know to rebuild.
    uint64_t version = 1;
    // Sets boundsMin/boundsMax from the positions (both zero for an empty mesh).
    void computeBounds();
    // Number of triangles.
    size_t triangleCount() const { return indices.size() / 3; }
};

// The mesh an object has. `shape` names a primitive ("box", "cylinder", "sphere", "capsule", "plane",
// "tube") sized by the fields below, or `model` is a glTF file; a model wins when both are set.
// The mesh is rebuilt when these fields change.
class MeshFilter : public Component {
public:
    static void reflect(ClassBuilder<MeshFilter>& c);

    std::string shape;
    AssetPath model;
    Vec3 size{1.0f};              // box: edge lengths; plane: x and z
    float radius = 0.5f;          // cylinder, sphere, capsule, tube
    float height = 1.0f;          // cylinder, capsule (whole length, caps included)
    int segments = 16;            // around the axis
    std::vector<float> path;      // tube: polyline points, 3 floats each, in the object's space

    // The mesh, built on first use (nullptr when there is none or the model cannot be read; the error is
    // reported once, until the fields change).
    std::shared_ptr<const MeshData> mesh();
    // Replaces the mesh (code-made meshes); nullptr goes back to building from the fields.
    void setMesh(std::shared_ptr<const MeshData> mesh);
    // Bumped whenever mesh() hands out another mesh (a rebuild after a field change, setMesh), so users
    // can tell cheaply that theirs is still current; field changes count from the next mesh() call.
    uint64_t revision() const { return revision_; }
    // Bumped with every MeshFilter's revision: nothing handed out another mesh while it stays the same.
    static uint64_t anyRevision();

private:
    // The fields the current mesh (or the reported failure) was made from.
    struct Source {
        std::string shape;
        std::string model;
        Vec3 size{0.0f};
        float radius = 0.0f;
        float height = 0.0f;
        int segments = 0;
        std::vector<float> path;
        bool operator==(const Source&) const = default;
    };
    bool sourceChanged() const;
    void build();

    std::shared_ptr<const MeshData> mesh_;
    Source source_;
    uint64_t revision_ = 0;
    bool built_ = false;
    bool custom_ = false;
    bool failed_ = false;
};

// Primitives, centred on the origin, axis along +y; `segments` (3..256) around the axis.
std::shared_ptr<MeshData> makeBox(Vec3 size);
std::shared_ptr<MeshData> makeCylinder(float radius, float height, int segments);
std::shared_ptr<MeshData> makeSphere(float radius, int segments);
// `height` is the whole length, both hemispheres included (at least 2 * radius).
std::shared_ptr<MeshData> makeCapsule(float radius, float height, int segments);
// A quad in the xz plane facing +y.
std::shared_ptr<MeshData> makePlane(Vec2 size);
// A round tube of `radius` along a polyline (a wire); open ends are capped. Rings at the bends are
// mitred, so the tube keeps its thickness around corners. Fewer than two distinct points: an empty mesh.
// UVs: u runs once around (0..1; u = 0 on the side first direction x +y points to, +z for a tube that
// starts along +x, carried round the bends without twisting); v is the distance along the path from its
// first point, in the path's units (metres), so a repeating texture (a material's `tiling`) puts a mark
// every so many centimetres whatever the tube's length. The end caps show the sleeve cut through: each
// wedge has the UVs of its rim.
std::shared_ptr<MeshData> makeTube(const std::vector<Vec3>& points, float radius, int segments);

// The most a model may hold, far past the game's own (a few thousand vertices each), so a few bytes
// naming one buffer many times cannot fill memory.
inline constexpr size_t kMaxModelVertices = size_t{1} << 20;
inline constexpr size_t kMaxModelTriangles = size_t{1} << 21;

// Reads a glTF 2.0 file (.gltf or .glb): every mesh primitive of the default scene, with node transforms
// applied, merged into one mesh with one sub-mesh per material (primitives that share a material are one
// draw), and the materials: base colour and its texture, metallic and roughness factors, emission
// (with its strength extension), and blending for alpha mode BLEND. The textures its materials use are
// decoded from the file (PNG, embedded or beside it; decodeImage). Returns nullptr and sets
// `error` when the file cannot be read. The files a model names (buffers, images) must lie inside `root`
// (the content folder; empty: the model's own folder) and be regular files. Its nodes must form trees
// (a node has one parent at most), and the whole model at most kMaxModelVertices vertices and
// kMaxModelTriangles triangles.
std::shared_ptr<MeshData> loadGltf(const std::string& file, std::string& error, const std::filesystem::path& root = {});
// The same for a model file already in memory (`size` bytes, .glb when they start with "glTF", else
// .gltf JSON): `file` names the model (its materials are "NAME#MATERIAL") and is where the files it names
// are looked for, beside it; `file` itself is not read.
std::shared_ptr<MeshData> loadGltf(const unsigned char* bytes, size_t size, const std::string& file, std::string& error,
                                   const std::filesystem::path& root = {});

} // namespace fl
