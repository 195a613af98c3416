/*
 * Turns JSON profile text into effect settings and gives each volume its own editable copy. A
 * volume's loadProfile asks PostProcessLibrary for the profile at a path; the library answers from
 * its cache or reads the file and hands the text to PostProcessProfile::parse. Parsing creates
 * effects by name through one table and fills their parameters through the names each effect's
 * constructor declared. The volume then clones the shared result, and drawnProfile hands that
 * clone out for a camera.
 */
#include "platform/PostProcess.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/Camera.h"
#include "platform/GameObject.h"
#include "platform/JsonSupport.h"
#include "platform/World.h"

namespace fl {

using nlohmann::json;

const char* parameterKindName(ParameterKind kind) {
    switch (kind) {
    case ParameterKind::Float: return "float";
    case ParameterKind::Int: return "int";
    case ParameterKind::Bool: return "bool";
    case ParameterKind::ColorRGBA: return "colour";
    case ParameterKind::Vector: return "vector";
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new kind lacks a case.
    return "?";
}

// ---------------------------------------------------------------- effects

std::unique_ptr<EffectSettings> EffectSettings::clone() const {
    auto copy = makeNew();
    copy->active = active;
    // Matching by index works because makeNew builds the same concrete type, whose constructor
    // declares its parameters in the same order. A member that was never declared would keep its
    // default in the copy.
    for (size_t i = 0; i < params_.size(); ++i) copy->parameter(i).copyFrom(parameter(i));
    return copy;
}

Parameter* EffectSettings::findParameter(std::string_view name) const {
    for (auto& e : params_)
        if (name == e.name) return e.param;
    return nullptr;
}

// The strings are the keys that parse looks up in profile files, so renaming one makes files with
// the old key fail. Each entry keeps a pointer to a member of this very object, which is why
// effects are cloned rather than copied.
DepthOfField::DepthOfField() {
    declare("focusDistance", focusDistance);
    declare("aperture", aperture);
    declare("focalLength", focalLength);
    declare("kernelSize", kernelSize);
}

Bloom::Bloom() {
    declare("intensity", intensity);
    declare("threshold", threshold);
    declare("softKnee", softKnee);
    declare("color", color);
    declare("fastMode", fastMode);
}

Vignette::Vignette() {
    declare("intensity", intensity);
    declare("smoothness", smoothness);
    declare("roundness", roundness);
    declare("color", color);
    declare("center", center);
    declare("rounded", rounded);
}

ColorGrading::ColorGrading() {
    declare("postExposure", postExposure);
    declare("contrast", contrast);
    declare("saturation", saturation);
    declare("hueShift", hueShift);
    declare("temperature", temperature);
    declare("tint", tint);
    declare("colorFilter", colorFilter);
    declare("tonemapper", tonemapper);
}

namespace {
struct EffectType {
    const char* name;
    std::unique_ptr<EffectSettings> (*make)();
};
// Returning the base pointer gives every factory the same signature, so they fit one table of
// plain function pointers.
template <typename T>
std::unique_ptr<EffectSettings> makeOf() { return std::make_unique<T>(); }

// Creation by name, and so parsing, knows just these types. An effect class left out can still be
// added with the addSettings template, but a file naming it is rejected.
const EffectType kEffectTypes[] = {
    {DepthOfField::kTypeName, &makeOf<DepthOfField>},
    {Bloom::kTypeName, &makeOf<Bloom>},
    {Vignette::kTypeName, &makeOf<Vignette>},
    {ColorGrading::kTypeName, &makeOf<ColorGrading>},
};
} // namespace

std::unique_ptr<EffectSettings> makeEffect(std::string_view typeName) {
    for (auto& t : kEffectTypes)
        if (typeName == t.name) return t.make();
    return nullptr;
}

const std::vector<std::string>& effectTypeNames() {
    // Built from the table on the first call and kept for the rest of the program, so the returned
    // reference stays valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (auto& t : kEffectTypes) out.emplace_back(t.name);
        return out;
    }();
    return names;
}

// ---------------------------------------------------------------- profiles

EffectSettings* PostProcessProfile::addSettings(std::string_view typeName) {
    if (EffectSettings* existing = find(typeName)) return existing;
    auto made = makeEffect(typeName);
    if (!made) return nullptr;
    // The vector holds pointers, so settings returned earlier stay at their address when it grows.
    settings_.push_back(std::move(made));
    return settings_.back().get();
}

EffectSettings* PostProcessProfile::find(std::string_view typeName) const {
    for (auto& s : settings_)
        if (typeName == s->typeName()) return s.get();
    return nullptr;
}

std::shared_ptr<PostProcessProfile> PostProcessProfile::clone() const {
    auto copy = std::make_shared<PostProcessProfile>();
    // Fills the list directly, without the duplicate check, because the source already holds at
    // most one effect per type.
    for (auto& s : settings_) copy->settings_.push_back(s->clone());
    return copy;
}

namespace {



// Components past the end of the array keep what the caller put in `out`. A failure midway can
// leave `out` partly written, so callers pass a local and assign it only on success.
bool readVec4(const json& j, size_t minN, Vec4& out) {
    if (!j.is_array() || j.size() < minN || j.size() > 4) return false;
    for (size_t i = 0; i < j.size(); ++i)
        if (!jsonsupport::readFloat(j[i], out[static_cast<glm::length_t>(i)])) return false;
    return true;
}

// Reads a parameter's value for its kind; returns what was expected when it does not fit.
std::string readParameterValue(const json& j, Parameter& p) {
    switch (p.kind()) {
    case ParameterKind::Float: {
        float v = 0;
        if (!jsonsupport::readFloat(j, v)) return "a number";
        p.as<FloatParameter>()->value = v;
        return {};
    }
    case ParameterKind::Int: {
        if (!j.is_number_integer()) return "an integer";
        // The range is checked before narrowing to int. Large unsigned values are compared as
        // unsigned, since 18446744073709551615 read as signed would turn into -1 and seem to fit.
        // So 3000000000 is refused and -5 passes through the signed branch.
        const bool fits = j.is_number_unsigned()
                              ? j.get<unsigned long long>() <= static_cast<unsigned long long>(std::numeric_limits<int>::max())
                              : j.get<long long>() >= std::numeric_limits<int>::min() && j.get<long long>() <= std::numeric_limits<int>::max();
        if (!fits) return "an integer that fits 32 bits";
        p.as<IntParameter>()->value = j.get<int>();
        return {};
    }
    case ParameterKind::Bool:
        if (!j.is_boolean()) return "true or false";
        p.as<BoolParameter>()->value = j.get<bool>();
        return {};
    case ParameterKind::ColorRGBA: {
        // Alpha starts at 1, so [0.2, 0.4, 0.6] becomes an opaque (0.2, 0.4, 0.6, 1).
        Vec4 c(0.0f, 0.0f, 0.0f, 1.0f);
        if (!readVec4(j, 3, c)) return "a colour of 3 or 4 numbers";
        p.as<ColorParameter>()->value = c;
        return {};
    }
    case ParameterKind::Vector: {
        Vec4 v(0.0f);
        if (!readVec4(j, 2, v)) return "a vector of 2 to 4 numbers";
        p.as<VectorParameter>()->value = v;
        return {};
    }
    }
    // Not empty, so a kind without a case counts as a failure for the caller.
    return "a value";
}

} // namespace

// Problems inside the effect list are collected rather than ending the parse, so one run reports
// them all. Text that parseObject refuses returns at once with that single error. On success
// `error` is left as it was.
std::shared_ptr<PostProcessProfile> PostProcessProfile::parse(const std::string& text, const std::string& file, std::string& error) {
    std::vector<std::string> errors;
    auto fail = [&](const std::string& where, const std::string& what) {
        errors.push_back(where.empty() ? fmt::format("{}: {}", file, what) : fmt::format("{}: {}: {}", file, where, what));
    };
    json j;
    if (jsonsupport::FileError e; !jsonsupport::parseObject(text, file, "an object with a list of \"effects\"", j, e)) {
        error = e.text();
        return nullptr;
    }
    auto profile = std::make_shared<PostProcessProfile>();
    if (!j.contains("effects") || !j["effects"].is_array()) {
        fail("effects", "a profile file is an object with a list of \"effects\"");
    } else {
        for (auto& [key, value] : j.items())
            if (key != "effects") fail(key, "unknown key of a profile file (expected effects)");
        const json& effects = j["effects"];
        for (size_t i = 0; i < effects.size(); ++i) {
            const json& e = effects[i];
            std::string where = fmt::format("effects[{}]", i);
            // The order matters: `e` is const, and operator[] on a const object must not be given
            // a missing key, so contains comes first.
            if (!e.is_object() || !e.contains("type") || !e["type"].is_string()) {
                fail(where, "an effect is an object with a \"type\" name");
                continue;
            }
            const std::string type = e["type"].get<std::string>();
            where += " (" + type + ")";
            // Checked before addSettings, which would return the existing effect and let the
            // second entry overwrite the first one's values.
            if (profile->find(type)) {
                fail(where, "a profile holds one " + type + " only");
                continue;
            }
            EffectSettings* s = profile->addSettings(type);
            if (!s) {
                std::string known;
                for (auto& n : effectTypeNames()) known += (known.empty() ? "" : ", ") + n;
                fail(where, "unknown effect type (known: " + known + ")");
                continue;
            }
            for (auto& [key, value] : e.items()) {
                if (key == "type") continue;
                if (key == "active") {
                    if (!value.is_boolean()) fail(where + ".active", std::string("expected true or false, got ") + jsonsupport::kindOf(value));
                    else s->active = value.get<bool>();
                    continue;
                }
                // Any other key must be a parameter. Messages carry the full path, such as
                // "effects[1] (Vignette).intensity".
                Parameter* p = s->findParameter(key);
                if (!p) {
                    fail(where + "." + key, "unknown parameter of " + type);
                    continue;
                }
                const json* v = &value;
                // Both the plain form and an object without "override" mark the parameter as
                // overridden.
                bool overridden = true;
                if (value.is_object()) {
                    for (auto& [k, x] : value.items())
                        if (k != "value" && k != "override") fail(where + "." + key + "." + k, "unknown key (expected value, override)");
                    if (auto o = value.find("override"); o != value.end()) {
                        if (!o->is_boolean()) fail(where + "." + key + ".override", "expected true or false");
                        else overridden = o->get<bool>();
                    }
                    auto inner = value.find("value");
                    if (inner == value.end()) {
                        // With no "value" only the flag changes: { "override": false } keeps the
                        // default value and leaves it not overridden.
                        p->overrideState = overridden;
                        continue;
                    }
                    v = &*inner;
                }
                // An empty string means the value was read and stored; otherwise it names what was
                // expected.
                if (std::string expected = readParameterValue(*v, *p); !expected.empty()) {
                    fail(where + "." + key, fmt::format("expected {}, got {} ({})", expected, jsonsupport::kindOf(*v), parameterKindName(p->kind())));
                    continue;
                }
                p->overrideState = overridden;
            }
        }
    }
    // A single error discards the whole profile, so callers never see a partly read one. Messages
    // are joined one per line.
    if (!errors.empty()) {
        error.clear();
        for (auto& e : errors) error += (error.empty() ? "" : "\n") + e;
        return nullptr;
    }
    return profile;
}

// ---------------------------------------------------------------- library and volume

std::unique_ptr<PostProcessLibrary> PostProcessLibrary::makeDefault(World& world) {
    return std::make_unique<PostProcessLibrary>(world);
}

std::shared_ptr<const PostProcessProfile> PostProcessLibrary::load(const std::string& path, std::string& error) {
    // A hit returns before the file is opened and leaves `error` untouched.
    if (auto cached = cache_.find(path)) return cached;
    const auto file = world_->content().asset(path);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = fmt::format("{}: profile file missing or unreadable", file.string());
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::shared_ptr<const PostProcessProfile> profile = PostProcessProfile::parse(text.str(), file.string(), error);
    // Failures are not cached, so the next load of that path tries the file again.
    if (profile) cache_.put(path, profile);
    return profile;
}

void PostProcessVolume::reflect(ClassBuilder<PostProcessVolume>& c) {
    // The shared and instance profiles are not listed; loadProfile builds them from `profile`.
    c.field("profile", &PostProcessVolume::profile)
        .field("isGlobal", &PostProcessVolume::isGlobal)
        .field("weight", &PostProcessVolume::weight)
        .field("priority", &PostProcessVolume::priority);
}
FL_REGISTER_COMPONENT(PostProcessVolume);

void PostProcessVolume::awake() {
    // Without this check an empty path would still run loadProfile, whose resets would drop an
    // instance given through setProfile beforehand.
    if (!profile.empty()) loadProfile();
}

// Takes the handle without cloning, so edits made through other holders of the same profile show
// up in this volume.
void PostProcessVolume::setProfile(std::shared_ptr<PostProcessProfile> p) { instance_ = std::move(p); }

bool PostProcessVolume::loadProfile() {
    // Both are cleared first, so an empty path (which counts as success) and a failed load leave
    // the volume without a profile.
    shared_.reset();
    instance_.reset();
    if (profile.empty()) return true;
    std::string error;
    shared_ = world().service<PostProcessLibrary>().load(profile.path, error);
    if (!shared_) {
        world().reportError(fmt::format("{}: profile {}: {}", describe(*this), profile.path, error));
        return false;
    }
    // The loaded profile may be shared with other volumes through the cache; cloning keeps
    // run-time edits inside this one.
    instance_ = shared_->clone();
    return true;
}

PostProcessVolume* PostProcessVolume::ofCamera(const Camera& camera) {
    return camera.gameObject().getComponent<PostProcessVolume>();
}

// Also nullptr when the enabled volume has no instance. The pointer does not own the profile:
// setProfile or loadProfile may destroy it, so fetch it again rather than storing it.
const PostProcessProfile* PostProcessVolume::drawnProfile(const Camera& camera) {
    if (!camera.postProcessing) return nullptr;
    PostProcessVolume* volume = ofCamera(camera);
    return volume && volume->isActiveAndEnabled() ? volume->instance() : nullptr;
}

} // namespace fl
