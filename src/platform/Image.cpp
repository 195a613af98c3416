#include "platform/Image.h"

#include <cstring>
#include <limits>
#include <vector>

// The decoder is compiled here, private to this file, rather than taken from libstb: built with the game's
// own flags, the sanitizer and fuzz builds check every byte it reads, and it knows only the two formats
// the game ships with and refuses oversized images while reading their header.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS fl::kMaxImageSide
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace fl {

std::shared_ptr<TextureImage> decodeImage(const unsigned char* bytes, size_t size, std::string& why) {
    if (size == 0) {
        why = "is empty";
        return nullptr;
    }
    if (size > static_cast<size_t>(std::numeric_limits<int>::max())) {
        why = "is larger than 2 GiB";
        return nullptr;
    }
    const int length = static_cast<int>(size);
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes, length, &width, &height, &channels, 4);
    if (!pixels) {
        const std::string reason = stbi_failure_reason() ? stbi_failure_reason() : "unknown";
        if (reason == "unknown image type") why = "is not a PNG or JPEG file";
        else if (reason == "too large") why = "is larger than " + std::to_string(kMaxImageSide) + " pixels on a side";
        else why = "cannot be decoded (" + reason + ")";
        return nullptr;
    }
    auto image = std::make_shared<TextureImage>();
    image->width = width;
    image->height = height;
    const size_t bytesOut = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    image->rgba.assign(pixels, pixels + bytesOut);
    stbi_image_free(pixels);
    return image;
}

void flipRows(TextureImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        return;
    const size_t rowBytes = static_cast<size_t>(image.width) * 4;
    std::vector<unsigned char> row(rowBytes);
    for (int y = 0; y < image.height / 2; ++y) {
        unsigned char* top = image.rgba.data() + static_cast<size_t>(y) * rowBytes;
        unsigned char* bottom = image.rgba.data() + static_cast<size_t>(image.height - 1 - y) * rowBytes;
        std::memcpy(row.data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, row.data(), rowBytes);
    }
}

} // namespace fl
