#pragma once
// GPU copies of meshes (vertex array, interleaved vertex buffer, index buffer), made when a mesh is
// first drawn, rebuilt when its data changes, and freed once it has not been drawn for a while.
// Internal to platform/sdl.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/sdl/GlApi.h"

namespace fl {

struct MeshData;

class MeshCache {
public:
    struct Gpu {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0;
        // Different for every upload the cache makes, so what was drawn from these buffers can tell
        // when they were refilled or belong to another mesh now.
        uint64_t upload = 0;
    };

    explicit MeshCache(GlApi& gl) : gl_(gl) {}
    ~MeshCache() { clear(); }
    MeshCache(const MeshCache&) = delete;
    MeshCache& operator=(const MeshCache&) = delete;

    // The buffers of `mesh`, uploaded now when new or when its version changed; `frame` marks it used.
    // nullptr for a mesh without triangles.
    const Gpu* get(const std::shared_ptr<const MeshData>& mesh, long long frame);
    // Frees meshes not drawn in the last `frames` frames.
    void sweep(long long frame, long long frames);
    // Frees everything (the context must still be current).
    void clear();
    // Meshes held on the GPU.
    size_t size() const { return entries_.size(); }

    // Attribute slots of the vertex layout: position, normal, texture coordinate.
    static constexpr GLuint kPosition = 0, kNormal = 1, kUv = 2;

private:
    struct Entry {
        // Held so the address cannot be reused by another mesh while the entry lives.
        std::shared_ptr<const MeshData> mesh;
        uint64_t version = 0;
        long long lastUsed = 0;
        Gpu gpu;
    };
    void upload(Entry& entry);
    void release(Entry& entry);

    GlApi& gl_;
    std::unordered_map<const MeshData*, Entry> entries_;
    std::vector<float> staging_;
    std::vector<const MeshData*> doomed_;
    uint64_t uploads_ = 0;
};

} // namespace fl
