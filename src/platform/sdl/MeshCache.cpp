/*
 * Keeps one set of GL buffers per mesh, keyed by the mesh's address. get is the way in: it finds
 * or adds the entry, stamps it with the frame, and has upload fill the buffers when they are
 * missing or out of date. sweep and clear hand buffers back through release. The pointer get
 * returns refers into the map and stays valid until its entry is erased, even when other meshes
 * are added.
 */
#include "platform/sdl/MeshCache.h"

#include "platform/Mesh.h"

namespace fl {

const MeshCache::Gpu* MeshCache::get(const std::shared_ptr<const MeshData>& mesh, long long frame) {
    if (!mesh || mesh->indices.size() < 3 || mesh->positions.empty()) return nullptr;
    auto found = entries_.find(mesh.get());
    if (found == entries_.end()) found = entries_.emplace(mesh.get(), Entry{mesh, 0, frame, {}}).first;
    Entry& entry = found->second;
    entry.lastUsed = frame;
    // A new entry starts at version 0, which a mesh may also have, so the vertex array test is
    // what guarantees the first upload.
    if (entry.version != mesh->version || entry.gpu.vao == 0) upload(entry);
    return &entry.gpu;
}

void MeshCache::upload(Entry& entry) {
    const MeshData& mesh = *entry.mesh;
    const size_t count = mesh.positions.size();
    // Normals and texture coordinates count only when there is one per position; otherwise every
    // vertex gets the default below.
    const bool hasNormals = mesh.normals.size() == count;
    const bool hasUvs = mesh.uvs.size() == count;
    staging_.resize(count * 8);
    for (size_t i = 0; i < count; ++i) {
        float* v = &staging_[i * 8];
        const Vec3& p = mesh.positions[i];
        const Vec3 n = hasNormals ? mesh.normals[i] : Vec3(0.0f, 1.0f, 0.0f);
        const Vec2 uv = hasUvs ? mesh.uvs[i] : Vec2(0.0f);
        v[0] = p.x, v[1] = p.y, v[2] = p.z, v[3] = n.x, v[4] = n.y, v[5] = n.z, v[6] = uv.x, v[7] = uv.y;
    }
    // Indices past the vertex list would read outside the buffer: such triangles are dropped.
    std::vector<uint32_t> checked;
    const std::vector<uint32_t>* indices = &mesh.indices;
    // The indices are copied only once a bad one turns up. With 4 vertices and indices 0 1 2 2 3
    // 4, the 4 triggers the copy, which keeps 0 1 2 and drops 2 3 4.
    for (uint32_t index : mesh.indices)
        if (index >= count) {
            for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
                if (mesh.indices[t] < count && mesh.indices[t + 1] < count && mesh.indices[t + 2] < count)
                    checked.insert(checked.end(), {mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]});
            indices = &checked;
            break;
        }

    Gpu& gpu = entry.gpu;
    // Later uploads refill the same GL objects, so the names stay the same and only the upload
    // number shows the change.
    if (!gpu.vao) {
        gl_.GenVertexArrays(1, &gpu.vao);
        gl_.GenBuffers(1, &gpu.vbo);
        gl_.GenBuffers(1, &gpu.ibo);
    }
    gl_.BindVertexArray(gpu.vao);
    gl_.BindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(staging_.size() * sizeof(float)), staging_.data(), GL_STATIC_DRAW);
    // The vertex array records this binding, so it must be made while the array is bound, and the
    // array is unbound below without clearing it first.
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ibo);
    gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices->size() * sizeof(uint32_t)), indices->data(),
                   GL_STATIC_DRAW);
    const GLsizei stride = 8 * sizeof(float);
    gl_.EnableVertexAttribArray(kPosition);
    gl_.VertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    gl_.EnableVertexAttribArray(kNormal);
    gl_.VertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    gl_.EnableVertexAttribArray(kUv);
    gl_.VertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(6 * sizeof(float)));
    gl_.BindVertexArray(0);
    gl_.BindBuffer(GL_ARRAY_BUFFER, 0);
    // Rounds down to whole triangles: 8 indices give 6. It can be 0 when every triangle was
    // dropped.
    gpu.indexCount = static_cast<GLsizei>(indices->size() / 3 * 3);
    gpu.upload = ++uploads_;
    entry.version = mesh.version;
}

void MeshCache::release(Entry& entry) {
    if (entry.gpu.vao) gl_.DeleteVertexArrays(1, &entry.gpu.vao);
    if (entry.gpu.vbo) gl_.DeleteBuffers(1, &entry.gpu.vbo);
    if (entry.gpu.ibo) gl_.DeleteBuffers(1, &entry.gpu.ibo);
    // Zeroed names make a second release harmless and make get upload again.
    entry.gpu = {};
}

void MeshCache::sweep(long long frame, long long frames) {
    doomed_.clear();
    // Keys are collected first because erasing inside this loop would invalidate its iterator.
    // With frames at 100, a mesh last used in frame 50 survives frame 150 and goes in 151.
    for (auto& [key, entry] : entries_)
        if (frame - entry.lastUsed > frames) doomed_.push_back(key);
    for (const MeshData* key : doomed_) {
        release(entries_[key]);
        entries_.erase(key);
    }
}

void MeshCache::clear() {
    for (auto& [key, entry] : entries_) release(entry);
    entries_.clear();
}

} // namespace fl
