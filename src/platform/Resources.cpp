/*
 * Turns a resource path into a file name, reads that file into a checked template and keeps it in
 * templates_, so a later load of the same path does not touch the disk. Placing a copy goes
 * through the same load and then hands the template's roots to the world to build. Failures are
 * reported to the world but not cached, so the next request tries the file again.
 */
#include "platform/Resources.h"

#include <fmt/format.h>

#include "platform/GameObject.h"

namespace fl {

std::unique_ptr<Resources> Resources::makeDefault(World& world) { return std::make_unique<Resources>(world); }

std::filesystem::path Resources::fileFor(const Content& content, std::string_view path, std::string& why) {
    const std::filesystem::path rel(path);
    if (path.empty()) why = "empty resource path";
    else if (path.find('\\') != std::string_view::npos) why = "resource paths use '/', not '\\'";
    else if (rel.is_absolute() || path.front() == '/') why = "resource paths are relative to content/resources";
    else {
        // Compares whole path parts, so "a..b" passes while "a/../b" is refused.
        for (auto& part : rel)
            if (part == "..") why = "resource paths may not contain \"..\"";
    }
    if (!why.empty()) return {};
    return content.root() / "resources" / (std::string(path) + ".json");
}

std::shared_ptr<const SceneDef> Resources::load(std::string_view path) {
    if (auto cached = templates_.find(path)) return cached;
    std::string why;
    const std::filesystem::path file = fileFor(world_->content(), path, why);
    if (file.empty()) {
        world_->reportError(fmt::format("resource \"{}\": {}", path, why));
        return nullptr;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        world_->reportError(fmt::format("{}: no resource \"{}\" (file missing)", file.string(), path));
        return nullptr;
    }
    SceneParse parse = parseTemplateFile(world_->content(), file);
    if (!parse.ok()) {
        world_->reportError(fmt::format("resource \"{}\": {}", path, parse.errorText()));
        return nullptr;
    }
    auto def = std::make_shared<const SceneDef>(std::move(*parse.scene));
    templates_.put(std::string(path), def);
    return def;
}

GameObject* Resources::instantiate(World& world, std::string_view path, GameObject* parent) {
    auto def = world.service<Resources>().load(path);
    if (!def) return nullptr;
    // While `def` is held, the cache does not count the entry as unused, so the roots stay valid
    // during the build.
    auto made = world.build(def->roots, parent && !parent->destroyed() ? parent : nullptr);
    return made.empty() ? nullptr : made.front();
}

size_t Resources::unloadUnused(World& world) {
    size_t dropped = 0;
    world.eachService([&](Service& s) {
        // ResourceCache does not derive from Service, so the cast has to cross between the two; a
        // service without a cache gives nullptr and adds nothing.
        if (auto* cache = dynamic_cast<ResourceCache*>(&s)) dropped += cache->dropUnused();
    });
    return dropped;
}

} // namespace fl
