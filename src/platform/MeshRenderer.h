#pragma once
// Mesh renderers (an object's MeshFilter drawn with a list of materials, one per sub-mesh slot) and the
// render list: everything there is to draw, kept by the components themselves so the renderer never
// walks the scene.

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Material.h"
#include "platform/Registry.h"
#include "platform/World.h"

namespace fl {

class MeshFilter;
class Light;
class ParticleSystem;
class TextLabel;

class MeshRenderer : public Component {
public:
    static void reflect(ClassBuilder<MeshRenderer>& c);

    // Scene field "materials": material asset paths, read when the renderer is created (an empty entry
    // leaves its slot without a material). Code changes the list with setMaterials afterwards. With no
    // paths at all, a glTF model's own materials are used, one per part (MeshData::materials).
    // Slot i draws part i of a mesh made of parts (MeshData::subMeshes); a single slot draws them all.
    std::vector<std::string> materialPaths;
    bool castShadows = true;
    bool receiveShadows = true;

    // The material list as set: shared materials, or this renderer's copies where it made them.
    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const;
    // Slot `index` as set, or nullptr past the end.
    std::shared_ptr<Material> sharedMaterial(size_t index = 0) const;
    // The list with every slot this renderer's own copy (copied from the shared one on first use), so
    // changing them changes this renderer only.
    const std::vector<std::shared_ptr<Material>>& materials();
    // This renderer's own copy of slot `index`, or nullptr past the end or for an empty slot.
    std::shared_ptr<Material> material(size_t index = 0);
    // Replaces the whole list (entries may be shared materials or copies this renderer handed out).
    void setMaterials(const std::vector<std::shared_ptr<Material>>& list);
    void setMaterials(std::initializer_list<std::shared_ptr<Material>> list);
    // Reads `materialPaths` again (for renderers added by code, after setting the paths).
    void loadMaterials();

    // The object's MeshFilter, which holds the geometry; nullptr when it has none.
    MeshFilter* meshFilter() const;

protected:
    void awake() override;
    void onDestroy() override;

private:
    void ensureLoaded() const;
    bool modelChanged() const;
    bool owned(const Material* m) const;
    void pruneCopies();
    mutable std::vector<std::shared_ptr<Material>> list_;
    // Copies this renderer made; a slot holding one of them is already its own.
    std::vector<std::shared_ptr<Material>> copies_;
    mutable bool loaded_ = false;
    // The list is the model's own (no paths were given), as of the filter's revision modelRevision_.
    mutable bool fromModel_ = false;
    mutable uint64_t modelRevision_ = 0;
};

// What the renderer draws this frame: every created (awake) renderer, light, particle system and text
// label of the world, in creation order. Entries may be disabled or inactive; the renderer checks
// isActiveAndEnabled() itself.
class RenderList : public Service {
public:
    static std::unique_ptr<RenderList> makeDefault(World& world);

    // The created components of each kind, in creation order.
    const std::vector<MeshRenderer*>& meshRenderers() const { return renderers_; }
    const std::vector<Light*>& lights() const { return lights_; }
    const std::vector<ParticleSystem*>& particleSystems() const { return particles_; }
    const std::vector<TextLabel*>& textLabels() const { return labels_; }

    // Called by the components in their creation and destruction steps.
    void add(MeshRenderer* r) { renderers_.push_back(r); }
    void add(Light* l) { lights_.push_back(l); }
    void add(ParticleSystem* p) { particles_.push_back(p); }
    void add(TextLabel* t) { labels_.push_back(t); }
    void remove(MeshRenderer* r) { erase(renderers_, r); }
    void remove(Light* l) { erase(lights_, l); }
    void remove(ParticleSystem* p) { erase(particles_, p); }
    void remove(TextLabel* t) { erase(labels_, t); }

private:
    template <typename T>
    static void erase(std::vector<T*>& list, T* item) {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (*it == item) {
                list.erase(it);
                return;
            }
    }
    std::vector<MeshRenderer*> renderers_;
    std::vector<Light*> lights_;
    std::vector<ParticleSystem*> particles_;
    std::vector<TextLabel*> labels_;
};

} // namespace fl
