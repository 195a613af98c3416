/*
 * Uploads pixels as GL textures and remembers them in two maps with different lifetimes. File
 * textures stay in entries_ by path until clear; textures of images in memory sit in images_ by
 * id, with a weak pointer that does not keep the pixels alive and the frame they were last asked
 * for. nextFrame moves the frame count on and sweep measures age against it. Both kinds go through
 * upload, and making or deleting a texture needs the GL context current.
 */
#include "platform/sdl/TextureCache.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Image.h"
#include "platform/Material.h"
#include "platform/SceneFile.h"
#include "platform/World.h"

namespace fl {

namespace {

// Reads the whole file; empty with `why` set when it cannot be opened.
std::vector<unsigned char> readFile(const std::filesystem::path& file, std::string& why) {
    if (!Content::isReadableFile(file, why)) return {};
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = "cannot be opened";
        return {};
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file counts as a failure, since the caller goes by why and not by the number of
    // bytes.
    if (bytes.empty()) why = "is empty";
    return bytes;
}

} // namespace

const TextureCache::Entry& TextureCache::get(World& world, std::string_view path, std::string_view user) {
    auto found = entries_.find(path);
    if (found != entries_.end()) return found->second;
    // The entry is stored before anything is read, so a file that fails keeps texture 0 and is
    // neither read nor reported again until clear. Map nodes do not move, so the returned
    // reference outlasts later insertions.
    Entry& entry = entries_.emplace(std::string(path), Entry{}).first->second;

    std::string why;
    const std::string relative(path);
    if (relative.empty() || !Content::staysInside(relative)) why = "is not a path inside the content folder";
    std::vector<unsigned char> bytes;
    if (why.empty()) bytes = readFile(world.content().asset(relative), why);
    std::shared_ptr<TextureImage> image;
    if (why.empty()) image = decodeImage(bytes.data(), bytes.size(), why);
    if (!image) {
        std::string text = "texture " + std::string(path) + " " + why;
        if (!user.empty()) text += " (used by " + std::string(user) + ")";
        world.reportError(text);
        return entry;
    }

    // Image files start at the top row; GL samples from the bottom one.
    flipRows(*image);
    entry = upload(image->rgba.data(), image->width, image->height);
    return entry;
}

const TextureCache::Entry& TextureCache::get(const std::shared_ptr<const TextureImage>& image) {
    // upload reads width * height * 4 bytes, so the buffer must hold exactly that: 16 for 2 x 2.
    // The casts keep the product from being computed in int.
    if (!image || image->width <= 0 || image->height <= 0 ||
        image->rgba.size() != static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 4)
        return none_;
    if (auto found = images_.find(image->id); found != images_.end()) {
        found->second.lastUsed = frame_;
        return found->second.entry;
    }
    // Textures of images nobody holds any more go before another is made, swept or not.
    for (auto it = images_.begin(); it != images_.end();) {
        if (it->second.image.expired()) {
            if (it->second.entry.texture) gl_.DeleteTextures(1, &it->second.entry.texture);
            it = images_.erase(it);
        } else {
            ++it;
        }
    }
    // Unlike a file's entry, this one can go in a later sweep or in the loop above, so the
    // returned reference should not be kept across frames.
    ImageEntry& e = images_[image->id];
    e.image = image;
    e.lastUsed = frame_;
    // Left top row first: a model's texture coordinates count from the image's top.
    e.entry = upload(image->rgba.data(), image->width, image->height);
    return e.entry;
}

// Leaves texture unit 0 active with nothing bound to it, so a caller in the middle of a draw must
// bind its own texture again.
TextureCache::Entry TextureCache::upload(const unsigned char* pixels, int width, int height) {
    GLuint texture = 0;
    gl_.GenTextures(1, &texture);
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, texture);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl_.GenerateMipmap(GL_TEXTURE_2D);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.BindTexture(GL_TEXTURE_2D, 0);

    return Entry{texture, width, height};
}

GLuint TextureCache::white() {
    if (white_) return white_;
    const unsigned char pixel[4] = {255, 255, 255, 255};
    gl_.GenTextures(1, &white_);
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, white_);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // This texture has no mip levels; GL's default minifying filter expects them and would make it
    // incomplete.
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_.BindTexture(GL_TEXTURE_2D, 0);
    return white_;
}

void TextureCache::sweep(long long frames) {
    for (auto it = images_.begin(); it != images_.end();) {
        ImageEntry& e = it->second;
        // With frames = 60, an image last used in frame 100 stays in frame 160 and goes in frame
        // 161.
        if (e.image.expired() || frame_ - e.lastUsed > frames) {
            if (e.entry.texture) gl_.DeleteTextures(1, &e.entry.texture);
            it = images_.erase(it);
        } else {
            ++it;
        }
    }
}

// Failed files are forgotten as well, so the next get tries them again. Emptied maps and a zeroed
// white_ let the destructor run this a second time without deleting anything twice.
void TextureCache::clear() {
    for (auto& [path, entry] : entries_)
        if (entry.texture) gl_.DeleteTextures(1, &entry.texture);
    entries_.clear();
    for (auto& [id, e] : images_)
        if (e.entry.texture) gl_.DeleteTextures(1, &e.entry.texture);
    images_.clear();
    if (white_) gl_.DeleteTextures(1, &white_);
    white_ = 0;
}

} // namespace fl
