#pragma once
// GL textures of image files below the content folder (PNG; decoded by decodeImage, platform/Image.h),
// made on first use and kept until cleared: the content's own few pictures (sprites, material textures;
// under 3 MiB with their mip levels today), decoded once. Textures of images that models carry are freed
// once not asked for in a while (sweep), as the scenes that drew them go: a model kept in memory across
// scenes keeps its pixels, not a GPU copy too. Shared by the scene renderer (material textures) and the overlay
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
    // The texture of pixels a material holds itself (a model's embedded image), made on first use; the
    // same sampling as files. Ask for it in every frame it is drawn: sweep() deletes it once the image is
    // gone or it was not asked for in a while. nullptr reads as texture 0.
    const Entry& get(const std::shared_ptr<const TextureImage>& image);
    // A 1x1 opaque white texture, for untextured draws.
    GLuint white();
    // Starts another frame: the age sweep() counts is in these.
    void nextFrame() { ++frame_; }
    // Deletes the textures of images not asked for in the last `frames` frames or held by nobody now.
    void sweep(long long frames);
    // Textures of images held now.
    size_t imageCount() const { return images_.size(); }
    // Deletes every texture (the context must still be current).
    void clear();

private:
    GlApi& gl_;
    // Uploads RGBA8 pixels, the first row at texture coordinate v = 0.
    Entry upload(const unsigned char* pixels, int width, int height);

    struct ImageEntry {
        std::weak_ptr<const TextureImage> image;
        Entry entry;
        long long lastUsed = 0;  // frame
    };
    std::map<std::string, Entry, std::less<>> entries_;
    std::map<uint64_t, ImageEntry> images_;
    Entry none_;
    GLuint white_ = 0;
    long long frame_ = 0;
};

} // namespace fl
