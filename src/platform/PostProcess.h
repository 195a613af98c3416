#pragma once
// Post-processing: profiles of effect settings, and the volumes that give a camera its profile.
//
// A profile is an ordered list of effect settings, at most one per effect type. An effect has an
// `active` flag and parameters in declaration order; each parameter has a kind, an override flag and a
// value, and blends itself between two parameters of its kind (`interp`). Numbers, colours and vectors
// blend linearly (t is not clamped); ints and bools step from `from` to `to` at t >= 0.5.
//
// Profile files (content/postprocess/NAME.json):
//
//     { "effects": [
//         { "type": "DepthOfField", "active": true, "focusDistance": 3.5, "aperture": { "value": 8, "override": false } },
//         { "type": "Vignette", "intensity": 0.35, "color": [0, 0, 0], "center": [0.5, 0.5] } ] }
//
// A parameter written as a plain value is overridden; the object form sets the flag itself. Parameters
// left out keep the effect's default value, not overridden. Floats are numbers, ints integers, bools
// true/false, colours 3 or 4 numbers (0..1), vectors 2 to 4 numbers (the rest 0).
//
// The renderer draws a camera with the instance profile of the volume on the camera's object, when the
// camera's post-processing switch is on (drawnProfile); `isGlobal`, `weight` and `priority` are kept for
// blending several volumes.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Registry.h"
#include "platform/Resources.h"

namespace fl {

class Camera;

enum class ParameterKind { Float, Int, Bool, ColorRGBA, Vector };
const char* parameterKindName(ParameterKind kind);

class Parameter {
public:
    virtual ~Parameter() = default;
    ParameterKind kind() const { return kind_; }
    // Sets this parameter's value to the blend of `from` and `to` at t (0: from, 1: to); does nothing
    // when either is of another kind. The override flag is left as it is.
    virtual void interp(const Parameter& from, const Parameter& to, float t) = 0;
    // Copies value and override flag from a parameter of the same kind (others are ignored).
    virtual void copyFrom(const Parameter& other) = 0;
    // This parameter as its concrete class P (FloatParameter, ...), or nullptr for another kind.
    template <typename P>
    P* as() { return kind_ == P::Kind ? static_cast<P*>(this) : nullptr; }
    template <typename P>
    const P* as() const { return kind_ == P::Kind ? static_cast<const P*>(this) : nullptr; }

    bool overrideState = false;

protected:
    explicit Parameter(ParameterKind kind) : kind_(kind) {}
    Parameter(const Parameter&) = default;
    Parameter& operator=(const Parameter&) = default;

private:
    ParameterKind kind_;
};

namespace detail {
inline float blend(float a, float b, float t) { return a + (b - a) * t; }
inline int blend(int a, int b, float t) { return t >= 0.5f ? b : a; }
inline bool blend(bool a, bool b, float t) { return t >= 0.5f ? b : a; }
inline Vec4 blend(const Vec4& a, const Vec4& b, float t) { return a + (b - a) * t; }
} // namespace detail

template <typename T, ParameterKind K>
class ParameterOf final : public Parameter {
public:
    static constexpr ParameterKind Kind = K;
    explicit ParameterOf(T initial = T{}) : Parameter(K), value(initial) {}

    void interp(const Parameter& from, const Parameter& to, float t) override {
        if (from.kind() != K || to.kind() != K) return;
        value = detail::blend(static_cast<const ParameterOf&>(from).value, static_cast<const ParameterOf&>(to).value, t);
    }
    void copyFrom(const Parameter& other) override {
        if (other.kind() != K) return;
        value = static_cast<const ParameterOf&>(other).value;
        overrideState = other.overrideState;
    }
    // Sets the value and marks it overridden.
    void setOverride(T v) {
        value = v;
        overrideState = true;
    }

    T value;
};

using FloatParameter = ParameterOf<float, ParameterKind::Float>;
using IntParameter = ParameterOf<int, ParameterKind::Int>;
using BoolParameter = ParameterOf<bool, ParameterKind::Bool>;
using ColorParameter = ParameterOf<Color, ParameterKind::ColorRGBA>;
using VectorParameter = ParameterOf<Vec4, ParameterKind::Vector>;

// The settings of one effect in a profile.
class EffectSettings {
public:
    virtual ~EffectSettings() = default;
    EffectSettings(const EffectSettings&) = delete;
    EffectSettings& operator=(const EffectSettings&) = delete;

    // The effect's type name as profile files write it ("DepthOfField").
    virtual const char* typeName() const = 0;
    // The concrete effect type (DepthOfField, ...).
    std::type_index type() const { return typeid(*this); }
    // A new settings object of the same type with default values.
    virtual std::unique_ptr<EffectSettings> makeNew() const = 0;
    // A copy: same type, active flag, values and override flags.
    std::unique_ptr<EffectSettings> clone() const;

    // Parameters in declaration order.
    size_t parameterCount() const { return params_.size(); }
    // The parameter at `index` (0 .. parameterCount-1) and its name as files write it.
    Parameter& parameter(size_t index) { return *params_[index].param; }
    const Parameter& parameter(size_t index) const { return *params_[index].param; }
    const char* parameterName(size_t index) const { return params_[index].name; }
    // A parameter by name, or nullptr (for set-up code, not per frame).
    Parameter* findParameter(std::string_view name) const;

    // Whether the effect is drawn at all.
    bool active = true;

protected:
    EffectSettings() = default;
    // Called by each effect's constructor for its parameters, in declaration order.
    void declare(const char* name, Parameter& parameter) { params_.push_back({name, &parameter}); }

private:
    struct Entry {
        const char* name;
        Parameter* param;
    };
    std::vector<Entry> params_;
};

template <typename D>
class EffectOf : public EffectSettings {
public:
    std::unique_ptr<EffectSettings> makeNew() const override { return std::make_unique<D>(); }
    const char* typeName() const override { return D::kTypeName; }
};

class DepthOfField final : public EffectOf<DepthOfField> {
public:
    static constexpr const char* kTypeName = "DepthOfField";
    DepthOfField();
    FloatParameter focusDistance{10.0f};  // metres from the camera
    FloatParameter aperture{5.6f};        // f-number
    FloatParameter focalLength{50.0f};    // millimetres
    IntParameter kernelSize{1};           // blur size: 0 small, 1 medium, 2 large, 3 very large
};

class Bloom final : public EffectOf<Bloom> {
public:
    static constexpr const char* kTypeName = "Bloom";
    Bloom();
    FloatParameter intensity{0.0f};
    FloatParameter threshold{1.0f};  // brightness (gamma space) from which pixels bloom
    FloatParameter softKnee{0.5f};   // 0..1, the ramp below the threshold
    ColorParameter color{Color(1.0f)};
    BoolParameter fastMode{false};
};

class Vignette final : public EffectOf<Vignette> {
public:
    static constexpr const char* kTypeName = "Vignette";
    Vignette();
    FloatParameter intensity{0.0f};
    FloatParameter smoothness{0.2f};
    FloatParameter roundness{1.0f};
    ColorParameter color{Color(0.0f, 0.0f, 0.0f, 1.0f)};
    VectorParameter center{Vec4(0.5f, 0.5f, 0.0f, 0.0f)};  // screen 0..1 from the bottom left (x, y)
    BoolParameter rounded{false};
};

class ColorGrading final : public EffectOf<ColorGrading> {
public:
    static constexpr const char* kTypeName = "ColorGrading";
    ColorGrading();
    FloatParameter postExposure{0.0f};  // EV
    FloatParameter contrast{0.0f};      // -100..100
    FloatParameter saturation{0.0f};    // -100..100
    FloatParameter hueShift{0.0f};      // degrees, -180..180
    FloatParameter temperature{0.0f};   // -100..100
    FloatParameter tint{0.0f};          // -100..100
    ColorParameter colorFilter{Color(1.0f)};
    IntParameter tonemapper{0};         // 0 none, 1 neutral, 2 filmic
};

// A new settings object of the effect type named `typeName`, or nullptr for an unknown name.
std::unique_ptr<EffectSettings> makeEffect(std::string_view typeName);
// The effect types a profile may hold, by name.
const std::vector<std::string>& effectTypeNames();

class PostProcessProfile {
public:
    PostProcessProfile() = default;
    PostProcessProfile(const PostProcessProfile&) = delete;
    PostProcessProfile& operator=(const PostProcessProfile&) = delete;

    // Adds settings of type T with default values, last in order; a profile holds one per type, so an
    // existing one is returned instead.
    template <typename T>
    T* addSettings() {
        if (T* existing = get<T>()) return existing;
        auto made = std::make_unique<T>();
        T* raw = made.get();
        settings_.push_back(std::move(made));
        return raw;
    }
    // The same by type name; nullptr for an unknown name.
    EffectSettings* addSettings(std::string_view typeName);
    // Settings of type T, or nullptr.
    template <typename T>
    T* get() const {
        for (auto& s : settings_)
            if (s->type() == typeid(T)) return static_cast<T*>(s.get());
        return nullptr;
    }
    // Whether the profile holds settings of type T.
    template <typename T>
    bool has() const { return get<T>() != nullptr; }
    // Settings by type name, or nullptr.
    EffectSettings* find(std::string_view typeName) const;
    // Effect settings in order: how many, and the one at `index`.
    size_t size() const { return settings_.size(); }
    EffectSettings& settings(size_t index) const { return *settings_[index]; }
    // Removes the settings of type T; false when there were none.
    template <typename T>
    bool removeSettings() {
        return std::erase_if(settings_, [](const auto& s) { return s->type() == typeid(T); }) > 0;
    }
    // A deep copy.
    std::shared_ptr<PostProcessProfile> clone() const;

    // Reads a profile from JSON text; nullptr with `error` set (file, effect, parameter, what) when broken.
    static std::shared_ptr<PostProcessProfile> parse(const std::string& text, const std::string& file, std::string& error);

private:
    std::vector<std::unique_ptr<EffectSettings>> settings_;
};

// Profiles read from content files, shared while someone uses them.
class PostProcessLibrary : public Service, public ResourceCache {
public:
    // The world's profile cache.
    static std::unique_ptr<PostProcessLibrary> makeDefault(World& world);
    explicit PostProcessLibrary(World& world) : world_(&world) {}
    // The profile at asset path `path` (below the content folder); nullptr with `error` set when broken.
    std::shared_ptr<const PostProcessProfile> load(const std::string& path, std::string& error);
    // Drops the profiles no volume holds.
    size_t dropUnused() override { return cache_.dropUnused(); }
    // Profiles kept.
    size_t cachedCount() const { return cache_.size(); }

private:
    World* world_;
    AssetCache<PostProcessProfile> cache_;
};

class PostProcessVolume : public Component {
public:
    static void reflect(ClassBuilder<PostProcessVolume>& c);

    // Designer settings.
    AssetPath profile;      // the profile file; copied into the instance profile when the volume is made
    bool isGlobal = true;   // applies everywhere (else only inside the object's bounds)
    float weight = 1.0f;    // 0..1, how much of the profile applies
    float priority = 0.0f;  // higher wins among volumes

    // The volume's own profile (edited at run time), or nullptr when it has none.
    PostProcessProfile* instance() const { return instance_.get(); }
    // The same, shared (to keep it alive elsewhere).
    const std::shared_ptr<PostProcessProfile>& instanceHandle() const { return instance_; }
    // The profile asset the instance was copied from, or nullptr.
    const std::shared_ptr<const PostProcessProfile>& sharedProfile() const { return shared_; }
    // Replaces the instance profile (nullptr: none).
    void setProfile(std::shared_ptr<PostProcessProfile> profile);
    // Reads `profile` again and makes a fresh instance of it; reports the error and returns false when
    // the file is broken (the volume then has no profile).
    bool loadProfile();

    // The volume on the camera's object, or nullptr.
    static PostProcessVolume* ofCamera(const Camera& camera);
    // What the renderer draws the camera with: the instance of the camera's volume when the camera's
    // post-processing switch is on and the volume is enabled; else nullptr.
    static const PostProcessProfile* drawnProfile(const Camera& camera);

protected:
    void awake() override;

private:
    std::shared_ptr<const PostProcessProfile> shared_;
    std::shared_ptr<PostProcessProfile> instance_;
};

} // namespace fl
