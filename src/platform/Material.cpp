/*
 * Turns material JSON into Material objects and shares one per asset path. get() answers from the
 * cache when it can; on a miss it reads the text, hands it to parse(), and stores either the
 * result or a magenta fallback, so a broken file is reported to the world once and answered from
 * the cache afterwards. parse() starts from a default material and carries on past a bad key, so
 * one pass reports the problems of several keys. Keywords are kept sorted, and switching one bumps
 * the version only when the set really changes.
 */
#include "platform/Material.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/JsonSupport.h"
#include "platform/Log.h"
#include "platform/SceneFile.h"

namespace fl {

using json = nlohmann::json;

namespace {

// Beyond this a texture's repeats are finer than any screen shows them (and than a float's precision).
constexpr float kMaxTiling = 10000.0f;

// 3 or 4 numbers within [lo, hi] into `out` (alpha stays as it was when only 3 are given).
bool readColor(const json& j, float lo, float hi, Color& out) {
    if (!j.is_array() || j.size() < 3 || j.size() > 4) return false;
    // Filled in a copy, so a bad entry halfway leaves the caller's colour untouched. [1, 0, 0]
    // read over a colour with alpha 1 gives (1, 0, 0, 1).
    Color c = out;
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return false;
        const float v = j[i].get<float>();
        if (v < lo || v > hi) return false;
        c[static_cast<glm::length_t>(i)] = v;
    }
    out = c;
    return true;
}

} // namespace

uint64_t TextureImage::nextId() {
    static std::atomic<uint64_t> counter{0};
    // The first id is 1, which leaves 0 free to mean no image. The atomic increment keeps ids
    // distinct when images are made on several threads.
    return ++counter;
}

Color Material::appliedEmission() const {
    return isKeywordEnabled(kEmissionKeyword) ? Color(Vec3(emission_), 1.0f) : Color(0.0f, 0.0f, 0.0f, 1.0f);
}

void Material::enableKeyword(std::string_view keyword) {
    // lower_bound finds both a match and the place to insert: with [A, C] held, B goes before C.
    // isKeywordEnabled() searches by halves and depends on this order.
    auto it = std::lower_bound(keywords_.begin(), keywords_.end(), keyword);
    if (it != keywords_.end() && *it == keyword) return;
    keywords_.insert(it, std::string(keyword));
    touch();
}

void Material::disableKeyword(std::string_view keyword) {
    auto it = std::lower_bound(keywords_.begin(), keywords_.end(), keyword);
    // Leaving before touch() keeps the version as it was, so nothing is uploaded again for a
    // keyword that was not on.
    if (it == keywords_.end() || *it != keyword) return;
    keywords_.erase(it);
    touch();
}

bool Material::isKeywordEnabled(std::string_view keyword) const {
    return std::binary_search(keywords_.begin(), keywords_.end(), keyword);
}

std::unique_ptr<MaterialLibrary> MaterialLibrary::makeDefault(World& world) {
    return std::make_unique<MaterialLibrary>(world);
}

std::shared_ptr<Material> MaterialLibrary::makeFallback(std::string name) {
    auto m = std::make_shared<Material>(std::move(name));
    m->setColor({1.0f, 0.0f, 1.0f, 1.0f});
    return m;
}

size_t MaterialLibrary::dropUnused() {
    // A use count of 1 means the cache is the only holder.
    return std::erase_if(cache_, [](const auto& e) { return !e.second.failed && e.second.material.use_count() <= 1; });
}

bool MaterialLibrary::failed(std::string_view path) const {
    // The map's transparent comparison lets a string_view be looked up without building a string.
    auto it = cache_.find(path);
    return it != cache_.end() && it->second.failed;
}

std::shared_ptr<Material> MaterialLibrary::get(const AssetPath& path, const Component& user) {
    if (auto it = cache_.find(path.path); it != cache_.end()) return it->second.material;
    return get(path.path, describe(user));
}

std::shared_ptr<Material> MaterialLibrary::get(const std::string& path, std::string_view user) {
    if (path.empty()) return nullptr;
    if (auto it = cache_.find(path); it != cache_.end()) return it->second.material;

    const std::string file = world_.content().asset(path).string();
    std::vector<std::string> errors;
    std::shared_ptr<Material> material;
    std::string text;
    if (jsonsupport::readAssetText(path, file, "material", "material file not found", text, errors))
        material = parse(text, file, world_.content(), errors);
    // parse() leaves the name empty, so the asset path is put in here; the fallback gets it from
    // makeFallback().
    if (material) material->setName(path);

    Entry entry;
    entry.failed = material == nullptr;
    entry.material = material ? material : makeFallback(path);
    // A file's problems go out as one report with a line for each, and every line names the user,
    // so a line still makes sense when read alone.
    if (entry.failed) {
        std::string message;
        for (auto& e : errors) {
            if (!message.empty()) message += '\n';
            message += e;
            if (!user.empty()) message += fmt::format(" (material of {})", user);
        }
        world_.reportError(message);
    }
    return cache_.emplace(path, std::move(entry)).first->second.material;
}

std::shared_ptr<Material> MaterialLibrary::parse(const std::string& text, const std::string& file,
                                                 const Content& content, std::vector<std::string>& errors) {
    // The caller's list may already hold errors, so success is judged by whether it grew, not by
    // whether it is empty.
    const size_t before = errors.size();
    json j;
    jsonsupport::FileError error;
    if (!jsonsupport::parseObject(text, file, "an object of material settings", j, error)) {
        errors.push_back(error.text());
        return nullptr;
    }
    auto fail = [&](const std::string& key, const std::string& what) {
        errors.push_back(fmt::format("{}: {}: {}", file, key, what));
    };
    auto m = std::make_shared<Material>();
    for (auto& [key, value] : j.items()) {
        if (key == "color" || key == "emission") {
            Color c = key == "color" ? m->color() : m->emission();
            const bool isColor = key == "color";
            // Emission may go above 1 but stops at 1e6, while a base colour stops at 1.
            if (!readColor(value, 0.0f, isColor ? 1.0f : 1e6f, c)) {
                fail(key, fmt::format("expected 3 or 4 numbers {}, got {}", isColor ? "from 0 to 1" : "of 0 or more",
                                      value.is_array() ? value.dump() : jsonsupport::kindOfAnyNumber(value)));
                continue;
            }
            if (isColor) m->setColor(c);
            else m->setEmission(c);
        } else if (key == "texture") {
            // An explicit null means the same as leaving the key out: no texture.
            if (value.is_null()) continue;
            if (!value.is_string()) {
                fail(key, fmt::format("expected an asset path, got {}", jsonsupport::kindOfAnyNumber(value)));
                continue;
            }
            const std::string path = value.get<std::string>();
            // Normalising brings a hidden ".." to the front: "a/../../b" becomes "../b" and is
            // refused, "a/../b" becomes "b" and passes. The material still stores the path as it
            // was written.
            const auto rel = std::filesystem::path(path).lexically_normal();
            std::error_code ec;
            if (rel.is_absolute() || (!rel.empty() && *rel.begin() == ".."))
                fail(key, "asset path must stay inside the content folder: " + path);
            else if (std::string why; !path.empty() && !Content::isReadableFile(content.asset(path), why))
                fail(key, why == "does not exist" ? "asset not found: " + path : "asset " + path + " " + why);
            else
                m->setTexture(AssetPath{path});
        } else if (key == "tiling") {
            // The order of these tests matters: get<float>() throws on a value that is not a
            // number, so kind and count are settled first.
            const bool ok = value.is_array() && value.size() == 2 &&
                            std::all_of(value.begin(), value.end(), [](const json& t) {
                                return t.is_number() && t.get<float>() > 0.0f && t.get<float>() <= kMaxTiling;
                            });
            if (!ok) {
                fail(key, fmt::format("expected 2 numbers above 0 and at most {}, got {}", kMaxTiling,
                                      value.is_array() ? value.dump() : jsonsupport::kindOfAnyNumber(value)));
                continue;
            }
            m->setTiling({value[0].get<float>(), value[1].get<float>()});
        } else if (key == "metallic" || key == "smoothness") {
            if (!value.is_number() || value.get<float>() < 0.0f || value.get<float>() > 1.0f) {
                fail(key, fmt::format("expected a number from 0 to 1, got {}", value.is_number() ? value.dump() : jsonsupport::kindOfAnyNumber(value)));
                continue;
            }
            if (key == "metallic") m->setMetallic(value.get<float>());
            else m->setSmoothness(value.get<float>());
        } else if (key == "transparent") {
            if (!value.is_boolean()) {
                fail(key, fmt::format("expected true or false, got {}", jsonsupport::kindOfAnyNumber(value)));
                continue;
            }
            m->setTransparent(value.get<bool>());
        } else if (key == "keywords") {
            if (!value.is_array()) {
                fail(key, fmt::format("expected a list of strings, got {}", jsonsupport::kindOfAnyNumber(value)));
                continue;
            }
            for (auto& k : value) {
                if (!k.is_string()) {
                    fail(key, fmt::format("expected a list of strings, found {}", jsonsupport::kindOfAnyNumber(k)));
                    // One bad entry already fails the file, so the rest of the list is not looked
                    // at.
                    break;
                }
                m->enableKeyword(k.get<std::string>());
            }
        } else {
            // An unknown key is an error rather than ignored, so a misspelt setting cannot
            // silently fall back to its default.
            fail(key, "unknown key of a material (expected color, emission, texture, tiling, keywords, metallic, smoothness, transparent)");
        }
    }
    // Even one problem discards the whole material, so callers never get a half-filled one.
    return errors.size() == before ? m : nullptr;
}

} // namespace fl
