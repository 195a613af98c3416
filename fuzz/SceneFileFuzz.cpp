// Scene and template files as the loader sees them: parsed and checked, and when they pass, built into a
// world the way a scene load builds them and run for two frames. A bad file must come back as errors,
// never as a crash.

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "platform/SceneFile.h"
#include "platform/World.h"

namespace {

// The name the file says it has ("scene" or "prefab"): the loader checks it against the file's name, so
// the fuzzed file is given that name and a real scene gets past the check.
std::string ownName(const std::string& bytes, const char* key) {
    const auto doc = nlohmann::json::parse(bytes, nullptr, false);
    if (!doc.is_object() || !doc.contains(key) || !doc[key].is_string()) return "Fuzzed";
    const std::string name = doc[key].get<std::string>();
    const bool plain = !name.empty() && name.size() <= 64 && name.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_- ") == std::string::npos;
    return plain ? name : "Fuzzed";
}

void buildInWorld(const fl::SceneParse& parse) {
    if (!parse.ok()) {
        // A rejected file always says why.
        if (parse.errors.empty()) std::abort();
        return;
    }
    fl::World world{fl::Content(fuzz::contentDir())};
    world.build(parse.scene->roots, nullptr);
    // Two frames: the start step and a first update of every component on the data as read.
    for (int frame = 0; frame < 2; ++frame) world.step(1.0f / 60.0f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog quiet;
    const fl::Content content(fuzz::contentDir());
    const std::string bytes = fuzz::text(data, size);
    buildInWorld(fl::parseSceneText(content, bytes, ownName(bytes, "scene") + ".json"));
    // Template files have their own top level ("prefab", "root") and are read from a path.
    if (bytes.find("\"root\"") != std::string::npos) {
        const auto file = fuzz::scratchDir() / (ownName(bytes, "prefab") + ".json");
        fuzz::writeFile(file, bytes);
        buildInWorld(fl::parseTemplateFile(content, file));
        std::filesystem::remove(file);
    }
    return 0;
}
