// Model files as a MeshFilter reads them: any bytes, as a .glb when they start with "glTF" and as .gltf
// JSON otherwise, give either an error or a mesh every user (renderer, colliders, batching) can take as
// it is. The model is placed in the game's content folder, so the buffers and images it names beside it
// are read as in the game, and names that leave the folder are refused.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "platform/Image.h"
#include "platform/Mesh.h"

namespace {

bool finite(const fl::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void checkWellFormed(const fl::MeshData& m) {
    const size_t vertices = m.positions.size();
    if (m.indices.empty() || m.indices.size() % 3 != 0) std::abort();
    for (uint32_t i : m.indices)
        if (i >= vertices) std::abort();
    if (m.normals.size() != vertices || (!m.uvs.empty() && m.uvs.size() != vertices)) std::abort();
    for (size_t i = 0; i < vertices; ++i)
        if (!finite(m.positions[i]) || !finite(m.normals[i])) std::abort();
    for (const fl::Vec2& uv : m.uvs)
        if (!std::isfinite(uv.x) || !std::isfinite(uv.y)) std::abort();
    if (!finite(m.boundsMin) || !finite(m.boundsMax)) std::abort();
    // Parts, when there are any, cover the indices run after run, each with its material.
    if (m.materials.size() != m.subMeshes.size()) std::abort();
    uint32_t next = 0;
    for (const fl::SubMesh& sub : m.subMeshes) {
        if (sub.firstIndex != next || sub.indexCount == 0 || sub.indexCount % 3 != 0) std::abort();
        next += sub.indexCount;
    }
    if (!m.subMeshes.empty() && next != m.indices.size()) std::abort();
    const auto finiteColor = [](const fl::Color& c) {
        return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
    };
    for (const auto& material : m.materials) {
        if (!material) std::abort();
        // Shaded as they are: a colour or an emission past a float's range would light the screen with inf.
        if (!finiteColor(material->color()) || !finiteColor(material->appliedEmission()) ||
            !std::isfinite(material->metallic()) || !std::isfinite(material->smoothness()))
            std::abort();
        const auto& image = material->image();
        if (!image) continue;
        if (image->width <= 0 || image->height <= 0 || image->width > fl::kMaxImageSide || image->height > fl::kMaxImageSide ||
            image->rgba.size() != static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 4)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog quiet;
    const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    const auto file = fuzz::contentDir() / "models" / (binary ? "fuzzed.glb" : "fuzzed.gltf");
    std::string error;
    const auto mesh = fl::loadGltf(data, size, file.string(), error, fuzz::contentDir());
    if (!mesh) {
        // A refused model always says why.
        if (error.empty()) std::abort();
        return 0;
    }
    checkWellFormed(*mesh);
    return 0;
}
