/*
 * Works out which materials an object is drawn with, slot by slot, and hands out private copies
 * when a caller wants to change one. Reading a slot goes through ensureLoaded, which fills the
 * list on demand from the asset paths or, when there are none, from the mesh of the object's
 * MeshFilter. A list set by code replaces that source until loadMaterials runs. Copies are
 * remembered beside the list, so a slot already holding one is not copied again.
 */
#include "platform/MeshRenderer.h"

#include <algorithm>

#include "platform/GameObject.h"
#include "platform/Mesh.h"

namespace fl {

void MeshRenderer::reflect(ClassBuilder<MeshRenderer>& c) {
    c.field("materials", &MeshRenderer::materialPaths)
        .field("castShadows", &MeshRenderer::castShadows)
        .field("receiveShadows", &MeshRenderer::receiveShadows)
        .op("LoadMaterials", &MeshRenderer::loadMaterials);
}
FL_REGISTER_COMPONENT(MeshRenderer);

void MeshRenderer::awake() {
    ensureLoaded();
    world().service<RenderList>().add(this);
}

void MeshRenderer::onDestroy() {
    if (auto* list = world().findService<RenderList>()) list->remove(this);
    // Let go of the materials now, so unloading unused assets in this frame can drop them.
    list_.clear();
    copies_.clear();
}

void MeshRenderer::ensureLoaded() const {
    // A loaded list is kept unless it came from the model and the filter has since moved to
    // another mesh. Lists from paths or setMaterials are not refilled here.
    if (loaded_ && !(fromModel_ && modelChanged())) return;
    loaded_ = true;
    fromModel_ = false;
    list_.clear();
    if (materialPaths.empty()) {
        // No paths of its own: the model's materials, taken again when the filter hands out another mesh.
        fromModel_ = true;
        MeshFilter* filter = meshFilter();
        if (!filter) return;
        const std::shared_ptr<const MeshData> mesh = filter->mesh();
        // Read after mesh(), because that call may rebuild and bump the revision; a number taken
        // earlier would make the next check reload for nothing.
        modelRevision_ = filter->revision();
        if (mesh) list_ = mesh->materials;
        return;
    }
    auto& library = world().service<MaterialLibrary>();
    const std::string user = describe(*this);
    for (const auto& path : materialPaths) list_.push_back(library.get(path, user));
}

bool MeshRenderer::modelChanged() const {
    const MeshFilter* filter = meshFilter();
    return filter && filter->revision() != modelRevision_;
}

void MeshRenderer::loadMaterials() {
    loaded_ = false;
    ensureLoaded();
    pruneCopies();
}

const std::vector<std::shared_ptr<Material>>& MeshRenderer::sharedMaterials() const {
    ensureLoaded();
    return list_;
}

std::shared_ptr<Material> MeshRenderer::sharedMaterial(size_t index) const {
    ensureLoaded();
    return index < list_.size() ? list_[index] : nullptr;
}

bool MeshRenderer::owned(const Material* m) const {
    for (auto& c : copies_)
        if (c.get() == m) return true;
    return false;
}

std::shared_ptr<Material> MeshRenderer::material(size_t index) {
    ensureLoaded();
    if (index >= list_.size() || !list_[index]) return nullptr;
    auto& slot = list_[index];
    // A shared material sitting in two slots is copied once for each, since a copy replaces just
    // the slot it was asked for.
    if (!owned(slot.get())) {
        auto copy = std::make_shared<Material>(*slot);
        copy->setName(slot->name() + " (instance)");
        copies_.push_back(copy);
        slot = std::move(copy);
    }
    return slot;
}

const std::vector<std::shared_ptr<Material>>& MeshRenderer::materials() {
    ensureLoaded();
    for (size_t i = 0; i < list_.size(); ++i) material(i);
    return list_;
}

void MeshRenderer::setMaterials(const std::vector<std::shared_ptr<Material>>& list) {
    list_ = list;
    // Marked as loaded and, below, as not the model's, so ensureLoaded leaves this list alone even
    // when the filter's mesh changes.
    loaded_ = true;
    fromModel_ = false;
    pruneCopies();
}

void MeshRenderer::setMaterials(std::initializer_list<std::shared_ptr<Material>> list) {
    list_.assign(list.begin(), list.end());
    loaded_ = true;
    fromModel_ = false;
    pruneCopies();
}

void MeshRenderer::pruneCopies() {
    // Copies no slot holds any more are dropped (the caller may still hold them).
    std::erase_if(copies_, [&](const std::shared_ptr<Material>& c) {
        return std::none_of(list_.begin(), list_.end(), [&](const std::shared_ptr<Material>& s) { return s == c; });
    });
}

MeshFilter* MeshRenderer::meshFilter() const { return gameObject().getComponent<MeshFilter>(); }

std::unique_ptr<RenderList> RenderList::makeDefault(World&) { return std::make_unique<RenderList>(); }

} // namespace fl
