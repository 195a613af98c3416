#pragma once
// GL textures of image files below the content folder (PNG, JPEG; decoded by decodeImage, platform/Image.h), made on
// first use and kept until cleared. Shared by the scene renderer (material textures) and the overlay
// (sprites). A file that cannot be read is reported once (file and reason) and reads as texture 0.
// Internal to platform/sdl.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sdl/GlApi.h"

namespace fl {

class World;
struct TextureImage;

class TextureCache {
public:
    struct Entry {
        GLuint texture = 0;  // 0 when the file could not be read
        int width = 0;       // pixels
        int height = 0;
    };

    explicit TextureCache(GlApi& gl) : gl_(gl) {}
    ~TextureCache() { clear(); }
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture of `path` (below the world's content folder): RGBA8, mipmapped, repeat wrap, rows from
    // the bottom as GL samples them. Errors go to world.reportError, naming `user` (the object asking).
    const Entry& get(World& world, std::string_view path, std::string_view user = {});
    // The texture of pixels a material holds itself (a model's embedded image), made on first use and
    // deleted once the image is gone; the same sampling as files. nullptr reads as texture 0.
    const Entry& get(const std::shared_ptr<const TextureImage>& image);
    // A 1x1 opaque white texture, for untextured draws.
    GLuint white();
    // Deletes every texture (the context must still be current).
    void clear();

private:
    GlApi& gl_;
    // Uploads RGBA8 pixels, the first row at texture coordinate v = 0.
    Entry upload(const unsigned char* pixels, int width, int height);

    struct ImageEntry {
        std::weak_ptr<const TextureImage> image;
        Entry entry;
    };
    std::map<std::string, Entry, std::less<>> entries_;
    std::map<uint64_t, ImageEntry> images_;
    Entry none_;
    GLuint white_ = 0;
};

} // namespace fl
