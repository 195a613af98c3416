// Timelines: a broken file is reported and gives no timeline; one that reads is played through on a
// director whose bound objects exist, so the markers, clips and keys it holds are all evaluated.

#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/GameObject.h"
#include "platform/Timeline.h"
#include "platform/World.h"

namespace {

// Makes the objects along `path` ("Rig/Arm"), so the track binds instead of being reported unbound.
fl::GameObject* makePath(fl::World& world, const std::string& path) {
    fl::GameObject* parent = nullptr;
    size_t from = 0;
    while (from <= path.size()) {
        const size_t slash = std::min(path.find('/', from), path.size());
        const std::string name = path.substr(from, slash - from);
        fl::GameObject* next = nullptr;
        for (size_t i = 0; parent && i < parent->childCount(); ++i)
            if (parent->child(i)->name() == name) next = parent->child(i);
        if (!next && !parent) next = world.findAny(name);
        if (!next) next = world.createObject(name, parent);
        parent = next;
        from = slash + 1;
    }
    return parent;
}

bool hasComponent(const fl::GameObject& object, const fl::ComponentClass& cls) {
    for (size_t i = 0; i < object.componentCount(); ++i)
        if (&object.component(i)->componentClass() == &cls) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog quiet;
    const fl::Content content(fuzz::contentDir());
    std::string error;
    std::shared_ptr<const fl::TimelineAsset> asset = fl::TimelineAsset::parse(content, fuzz::text(data, size), "fuzzed.json", error);
    if (!asset) {
        if (error.empty()) std::abort();
        return 0;
    }
    fl::World world{content};
    for (const fl::TimelineTrack& track : asset->tracks) {
        if (track.binding.empty() || track.binding.size() > 64) continue;
        fl::GameObject* bound = makePath(world, track.binding);
        for (const fl::TimelineMarker& marker : track.markers)
            if (marker.component && !hasComponent(*bound, *marker.component)) bound->addComponent(marker.component->name);
        if (track.kind == fl::TrackKind::Audio) bound->addComponent(track.audioClass);
    }
    // A marker may destroy the director's own object: hold it by a checked reference.
    const fl::Ref<fl::PlayableDirector> director(world.createObject("Director")->addComponent<fl::PlayableDirector>());
    director->setAsset(asset);
    director->play();
    // A few frames, then a seek into the middle and one to the end.
    for (int frame = 0; frame < 3; ++frame) world.step(1.0f / 30.0f);
    for (double at : {asset->duration / 2.0, asset->duration}) {
        if (!director) break;
        director->setTime(at);
        world.step(1.0f / 30.0f);
    }
    return 0;
}
