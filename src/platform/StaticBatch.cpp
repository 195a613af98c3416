/*
 * Merges the meshes of draw-only descendants into a few combined meshes when the component starts.
 * One walk over the active children sorts their triangles into batches, with vertices converted to
 * the root's local space. Only after the walk are the batch objects created and the merged parts'
 * renderers disabled, so the tree isn't changed while it is being iterated and new batch objects
 * are never merged themselves.
 */
#include "platform/StaticBatch.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_inverse.hpp>

#include "platform/GameObject.h"
#include "platform/Mesh.h"
#include "platform/MeshRenderer.h"
#include "platform/World.h"

namespace fl {

void StaticBatch::reflect(ClassBuilder<StaticBatch>&) {}
FL_REGISTER_COMPONENT(StaticBatch);

namespace {

// Whether the object only draws: nothing else on it could move it, touch it or need its renderer.
bool onlyDraws(const GameObject& o) {
    // Exactly two components with both kinds found leaves no room for a third, such as a script
    // that needs the object as it is.
    if (o.componentCount() != 2) return false;
    bool filter = false, renderer = false;
    for (size_t i = 0; i < o.componentCount(); ++i) {
        const Component* c = o.component(i);
        filter = filter || dynamic_cast<const MeshFilter*>(c);
        renderer = renderer || dynamic_cast<const MeshRenderer*>(c);
    }
    return filter && renderer;
}

// Triangles that can share one draw. Materials are compared by pointer, and the shadow flags are
// part of the key, so a part that casts no shadow never joins one that does, even with the same
// material.
struct Batch {
    std::shared_ptr<Material> material;
    bool castShadows = true, receiveShadows = true;
    std::shared_ptr<MeshData> mesh = std::make_shared<MeshData>();
};

// Appends triangles [first, first + count) of `part`, placed by `m`, to `out`.
void append(MeshData& out, const MeshData& part, const Mat4& m, uint32_t first, uint32_t count) {
    // Normals need the inverse transpose to stay perpendicular under uneven scale: with x doubled,
    // normal (1,1,0) becomes (0.5,1,0) before it is normalised, while the surface direction
    // (1,-1,0) becomes (2,-1,0).
    const glm::mat3 normalMatrix = glm::inverseTranspose(glm::mat3(m));
    // A negative determinant means the transform mirrors the part, which flips the winding.
    // Swapping two corners restores it: with base 10, triangle 0,1,2 is written as 10,12,11.
    const bool mirrored = glm::determinant(glm::mat3(m)) < 0.0f;
    // Every vertex of the part comes along, used or not: parts of kit models are small.
    const uint32_t base = static_cast<uint32_t>(out.positions.size());
    for (size_t i = 0; i < part.positions.size(); ++i) {
        out.positions.emplace_back(m * Vec4(part.positions[i], 1.0f));
        const Vec3 n = i < part.normals.size() ? normalMatrix * part.normals[i] : Vec3(0, 1, 0);
        out.normals.push_back(glm::length(n) > 0.0f ? glm::normalize(n) : Vec3(0, 1, 0));
        out.uvs.push_back(i < part.uvs.size() ? part.uvs[i] : Vec2(0.0f));
    }
    // Clamped to the part's index list, and the loop takes whole triangles only: first 6 and count
    // 7 of 12 indices end at 12, giving the triangles at 6 and 9.
    const uint32_t end = std::min<uint32_t>(first + count, static_cast<uint32_t>(part.indices.size()));
    for (uint32_t t = first; t + 3 <= end; t += 3) {
        const uint32_t a = base + part.indices[t], b = base + part.indices[t + 1], c = base + part.indices[t + 2];
        if (mirrored) out.indices.insert(out.indices.end(), {a, c, b});
        else out.indices.insert(out.indices.end(), {a, b, c});
    }
}

} // namespace

void StaticBatch::start() {
    GameObject& root = gameObject();
    // Takes world space to the root's space, so the root's own transform applies once, when the
    // batch is drawn. With no rotation or scale, a root at x=10 and a part at x=12 put the part's
    // origin at x=2.
    const Mat4 toRoot = glm::inverse(root.transform().localToWorld());
    std::vector<Batch> batches;
    const auto batchFor = [&](const std::shared_ptr<Material>& material, const MeshRenderer& r) -> Batch& {
        for (Batch& b : batches)
            if (b.material == material && b.castShadows == r.castShadows && b.receiveShadows == r.receiveShadows) return b;
        batches.push_back(Batch{material, r.castShadows, r.receiveShadows});
        // The reference is valid only until the next push_back, so callers use it at once and
        // don't keep it.
        return batches.back();
    };
    std::vector<MeshRenderer*> merged;
    const std::function<void(GameObject&)> walk = [&](GameObject& o) {
        for (GameObject* child : o.children()) {
            if (!child->activeSelf()) continue;  // switched off parts stay as they are, to be switched on later
            // Descends before the tests below, so draw-only objects under a parent that can't be
            // merged are still found. An inactive child was skipped above together with its whole
            // subtree.
            walk(*child);
            if (!onlyDraws(*child)) continue;
            auto* renderer = child->getComponent<MeshRenderer>();
            auto* filter = child->getComponent<MeshFilter>();
            if (!renderer->enabled() || !filter->enabled()) continue;
            const std::shared_ptr<const MeshData> mesh = filter->mesh();
            const auto& slots = renderer->sharedMaterials();
            if (!mesh || mesh->indices.empty() || slots.empty()) continue;
            // Transparent surfaces are sorted per object; merging them would blend them in the wrong order.
            bool anyTransparent = false;
            for (const auto& s : slots) anyTransparent = anyTransparent || (s && s->transparent());
            if (anyTransparent) continue;
            const Mat4 m = toRoot * child->transform().localToWorld();
            if (mesh->subMeshes.empty()) {
                // Each slot is a pass over the whole mesh and the last opaque one shows: merge that one.
                const std::shared_ptr<Material>& shown = slots.back();
                if (!shown) continue;
                append(*batchFor(shown, *renderer).mesh, *mesh, m, 0, static_cast<uint32_t>(mesh->indices.size()));
            } else {
                for (size_t part = 0; part < mesh->subMeshes.size(); ++part) {
                    // A single material serves every submesh; otherwise submesh i uses slot i, and
                    // submeshes without a slot or with a null material add nothing.
                    const size_t slot = slots.size() == 1 ? 0 : part;
                    if (slot >= slots.size() || !slots[slot]) continue;
                    const SubMesh& sub = mesh->subMeshes[part];
                    append(*batchFor(slots[slot], *renderer).mesh, *mesh, m, sub.firstIndex, sub.indexCount);
                }
            }
            merged.push_back(renderer);
        }
    };
    walk(root);
    for (size_t i = 0; i < batches.size(); ++i) {
        Batch& b = batches[i];
        // The index still counts a skipped batch, so the numbers in the object names may have gaps
        // while batches_ counts only the objects made.
        if (b.mesh->indices.empty()) continue;
        b.mesh->computeBounds();
        GameObject* object = world().createObject("StaticBatch_" + std::to_string(i), &root);
        object->setLayer(root.layer());
        object->addComponent<MeshFilter>()->setMesh(b.mesh);
        auto* renderer = object->addComponent<MeshRenderer>();
        renderer->castShadows = b.castShadows;
        renderer->receiveShadows = b.receiveShadows;
        renderer->setMaterials({b.material});
        ++batches_;
    }
    // Without this the merged parts would be drawn twice, once alone and once in their batch.
    for (MeshRenderer* r : merged) r->setEnabled(false);
    mergedParts_ = static_cast<int>(merged.size());
}

} // namespace fl
