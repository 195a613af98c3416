#pragma once
// Resources by path: templates kept under content/resources/ that code loads by a path of its own
// ("Prefabs/Bomb Gallery Prefabs/level3" is content/resources/Prefabs/Bomb Gallery Prefabs/level3.json),
// and the caches of loaded assets that "unload unused" empties.
//
// A resource file has the template format of content/prefabs (content/README.md): `root` holds the
// object tree; an optional `prefab` name must equal the file's name. References inside it start with the
// root's name and point into each copy.

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/SceneFile.h"
#include "platform/World.h"

namespace fl {

class GameObject;

// A service that keeps loaded assets. Resources::unloadUnused asks every such service to let go of
// entries that nobody else holds any more.
struct ResourceCache {
    virtual ~ResourceCache() = default;
    // Drops the entries held by the cache alone; returns how many were dropped.
    virtual size_t dropUnused() = 0;
};

// Shared, read-only assets by path; an entry is unused when only the cache holds it.
template <typename T>
class AssetCache {
public:
    // The cached asset for `path`, or nullptr.
    std::shared_ptr<const T> find(std::string_view path) const {
        auto it = entries_.find(path);
        return it == entries_.end() ? nullptr : it->second;
    }
    // Keeps `asset` under `path` (replacing an older entry).
    void put(const std::string& path, std::shared_ptr<const T> asset) { entries_[path] = std::move(asset); }
    // Drops the entries nobody else holds; returns how many.
    size_t dropUnused() {
        return std::erase_if(entries_, [](const auto& e) { return e.second.use_count() <= 1; });
    }
    // Entries kept.
    size_t size() const { return entries_.size(); }
    // Drops every entry, used or not.
    void clear() { entries_.clear(); }

private:
    std::map<std::string, std::shared_ptr<const T>, std::less<>> entries_;
};

class Resources : public Service, public ResourceCache {
public:
    // The world's resource loader (one per world).
    static std::unique_ptr<Resources> makeDefault(World& world);
    explicit Resources(World& world) : world_(&world) {}

    // Builds a copy of the resource at `path` under `parent` (nullptr or a destroyed parent: a root) and
    // returns its root. A bad path, a missing or broken file is reported (world.reportError) and gives nullptr.
    static GameObject* instantiate(World& world, std::string_view path, GameObject* parent = nullptr);
    // Asks every service that keeps a cache (ResourceCache) to drop what nobody holds; returns the count dropped.
    static size_t unloadUnused(World& world);

    // The checked template of the resource at `path`, read once and then kept until unused; nullptr with
    // the error reported when it cannot be read.
    std::shared_ptr<const SceneDef> load(std::string_view path);
    // The file a resource path names, or an empty path with `why` set when the path is not acceptable
    // (empty, absolute, with "..", or a backslash).
    static std::filesystem::path fileFor(const Content& content, std::string_view path, std::string& why);

    // Drops cached templates (copies never hold their template, so every one goes).
    size_t dropUnused() override { return templates_.dropUnused(); }
    // Templates held in the cache.
    size_t cachedCount() const { return templates_.size(); }

private:
    World* world_;
    AssetCache<SceneDef> templates_;
};

} // namespace fl
