#pragma once
// Materials: how a surface is shaded. A material is an asset (a JSON file below the content folder) that
// every renderer naming it shares; a renderer takes its own copy before one is changed for it alone
// (MeshRenderer::material). The desktop renderer reads these values; headless, they are plain data.
//
// A material file (content/materials/wire_red.json); every key is optional:
//
//     { "color": [0.8, 0.1, 0.1], "emission": [1, 0.2, 0.2], "keywords": ["_EMISSION"],
//       "texture": "textures/wire.png", "tiling": [1, 12.5], "metallic": 0, "smoothness": 0.4,
//       "transparent": false }
//
// color: base colour, 3 or 4 numbers 0..1 (default white), multiplied by the texture's colour;
// emission: emitted light, 3 or 4 numbers >= 0 (default black), shown only while the "_EMISSION" keyword
// is on; texture: an image asset (PNG, sRGB colours) that must exist; tiling: how many times the texture
// repeats per unit of the mesh's u and v, 2 numbers > 0 (default [1, 1]); textures always wrap (repeat),
// so [1, 12.5] on a tube, whose v is metres along it, puts the picture every 8 cm along and once around;
// metallic, smoothness: 0..1; transparent: blended by the colour's alpha; keywords: a list of strings.
//
// A glTF model brings its own materials (see MeshFilter::model): their colour texture is an image decoded
// from the model file, held by the material itself (image()) instead of a file path.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/Resources.h"
#include "platform/World.h"

namespace fl {

// Decoded pixels a material carries itself (a texture embedded in a glTF model): RGBA8, rows from the
// top, sampled as glTF's texture coordinates count them (v = 0 is the top row).
struct TextureImage {
    int width = 0;   // pixels
    int height = 0;  // pixels
    std::vector<unsigned char> rgba;
    // Unique for the life of the program, so a cache keyed by it is never answered by another image.
    uint64_t id = nextId();
    static uint64_t nextId();
};

// The keyword that switches a material's emission on.
inline constexpr std::string_view kEmissionKeyword = "_EMISSION";

class Material {
public:
    Material() = default;
    explicit Material(std::string name) : name_(std::move(name)) {}

    // The asset path it was read from, or a name code gave it; a renderer's copy ends in " (instance)".
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // Base colour, linear RGBA 0..1 (alpha is coverage when transparent).
    const Color& color() const { return color_; }
    void setColor(const Color& color) { color_ = color; touch(); }
    // Emitted light, linear RGB (may exceed 1); applies only while the "_EMISSION" keyword is on.
    const Color& emission() const { return emission_; }
    void setEmission(const Color& emission) { emission_ = emission; touch(); }
    // The emission the renderer adds: emission() with "_EMISSION" on, black otherwise.
    Color appliedEmission() const;
    // Base colour texture below the content folder; empty for none.
    const AssetPath& texture() const { return texture_; }
    void setTexture(AssetPath texture) { texture_ = std::move(texture); touch(); }
    // Pixels the material holds itself (from a model file); drawn instead of texture() when set.
    const std::shared_ptr<const TextureImage>& image() const { return image_; }
    void setImage(std::shared_ptr<const TextureImage> image) { image_ = std::move(image); touch(); }
    // Repeats of the texture per unit of the mesh's u and v (the texture wraps).
    const Vec2& tiling() const { return tiling_; }
    void setTiling(const Vec2& tiling) { tiling_ = tiling; touch(); }
    // 0 a dielectric .. 1 a metal.
    float metallic() const { return metallic_; }
    void setMetallic(float metallic) { metallic_ = metallic; touch(); }
    // 0 rough .. 1 mirror-smooth.
    float smoothness() const { return smoothness_; }
    void setSmoothness(float smoothness) { smoothness_ = smoothness; touch(); }
    // Blended by the colour's alpha and drawn after the opaque surfaces.
    bool transparent() const { return transparent_; }
    void setTransparent(bool transparent) { transparent_ = transparent; touch(); }

    // Keywords switch shader features on ("_EMISSION"); enabling one twice or disabling a missing one is a no-op.
    void enableKeyword(std::string_view keyword);
    void disableKeyword(std::string_view keyword);
    bool isKeywordEnabled(std::string_view keyword) const;
    // The enabled keywords, sorted.
    const std::vector<std::string>& keywords() const { return keywords_; }

    // Bumped by every change, so the renderer knows when to upload the material's constants again.
    uint64_t version() const { return version_; }

private:
    void touch() { ++version_; }
    std::string name_;
    Color color_{1.0f, 1.0f, 1.0f, 1.0f};
    Color emission_{0.0f, 0.0f, 0.0f, 1.0f};
    AssetPath texture_;
    std::shared_ptr<const TextureImage> image_;
    Vec2 tiling_{1.0f, 1.0f};
    float metallic_ = 0.0f;
    float smoothness_ = 0.5f;
    bool transparent_ = false;
    std::vector<std::string> keywords_;
    uint64_t version_ = 1;
};

// The material files of a world, read on first use and shared from then on (`world.service<MaterialLibrary>()`).
class MaterialLibrary : public Service, public ResourceCache {
public:
    static std::unique_ptr<MaterialLibrary> makeDefault(World& world);
    explicit MaterialLibrary(World& world) : world_(world) {}

    // The shared material of asset `path`; nullptr for an empty path. A missing or broken file is reported
    // once (file, field, what is wrong, and `user`, who asked) and gives a magenta fallback, kept for that path.
    std::shared_ptr<Material> get(const std::string& path, std::string_view user = {});
    std::shared_ptr<Material> get(const AssetPath& path, std::string_view user = {}) { return get(path.path, user); }
    // Same, naming component `user` in errors; its name is built only when the file is first read, so
    // components that swap materials every few frames do not allocate for it.
    std::shared_ptr<Material> get(const AssetPath& path, const Component& user);
    // Whether `path` has been read and was missing or broken.
    bool failed(std::string_view path) const;
    // Materials read so far (fallbacks included).
    size_t size() const { return cache_.size(); }
    // Forgets the materials nobody else holds (read again when next asked for); broken files stay
    // remembered so they are not reported again. Returns how many were dropped.
    size_t dropUnused() override;

    // Reads material JSON `text` (`file` names it in errors; textures are looked up in `content`).
    // nullptr, with one line per problem in `errors`, when it is broken.
    static std::shared_ptr<Material> parse(const std::string& text, const std::string& file, const Content& content,
                                           std::vector<std::string>& errors);
    // The look of a material that could not be read: plain magenta.
    static std::shared_ptr<Material> makeFallback(std::string name);

private:
    struct Entry {
        std::shared_ptr<Material> material;
        bool failed = false;
    };
    World& world_;
    std::map<std::string, Entry, std::less<>> cache_;
};

} // namespace fl
