#include "platform/Image.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

// The decoder is compiled here, private to this file, rather than taken from libstb: built with the game's
// own flags, the sanitizer and fuzz builds check every byte it reads, and it refuses oversized images
// while reading their header. It knows PNG only: every texture the game ships is one, and stb's JPEG
// decoder kept misreading broken files (tables past its arrays, unset tables, shifts past 32 bits) in
// ways no check in front of it could all foresee.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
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

namespace {

// What this stb_image gets wrong with broken files, caught before it sees them.

// Walks a PNG file's chunks as the decoder does, up to IEND; "" or the problem. A chunk longer than what
// is left of the file is refused here: the decoder would make room for an IDAT's claimed length (up to
// gigabytes) before finding the bytes missing. Empty IDAT chunks are allowed but make the decoder copy
// zero bytes to a buffer it has not made yet (a null pointer, after which the compiler may drop its own
// check for "no IDAT"), so they are left out of `copy`, and `bytes` and `size` then describe it.
std::string preparePng(const unsigned char*& bytes, size_t& size, std::vector<unsigned char>& copy) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0) return "";
    const unsigned char* b = bytes;
    const auto be32 = [&](size_t i) {
        return static_cast<size_t>(b[i]) << 24 | static_cast<size_t>(b[i + 1]) << 16 | static_cast<size_t>(b[i + 2]) << 8 |
               static_cast<size_t>(b[i + 3]);
    };
    size_t kept = 0;  // bytes of the file copied so far
    for (size_t p = 8; size - p >= 8;) {
        const size_t length = be32(p);
        std::string type(reinterpret_cast<const char*>(b + p + 4), 4);
        if (length > size - p - 8 || size - p - 8 - length < 4) {
            if (type == "IEND") break;  // the decoder stops there before reading its check sum
            for (char& c : type)
                if (!std::isalpha(static_cast<unsigned char>(c))) c = '?';
            return "chunk " + type + " runs past the end of the file";
        }
        if (type == "IEND") break;
        if (length == 0 && type == "IDAT") {
            copy.insert(copy.end(), b + kept, b + p);
            kept = p + 12;
        }
        p += 12 + length;
    }
    if (kept > 0) {
        copy.insert(copy.end(), b + kept, b + size);
        bytes = copy.data();
        size = copy.size();
    }
    return "";
}

} // namespace

std::shared_ptr<TextureImage> decodeImage(const unsigned char* bytes, size_t size, std::string& why) {
    if (size == 0) {
        why = "is empty";
        return nullptr;
    }
    if (size > static_cast<size_t>(std::numeric_limits<int>::max())) {
        why = "is larger than 2 GiB";
        return nullptr;
    }
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        why = "is a JPEG file; the game reads PNG images only";
        return nullptr;
    }
    std::vector<unsigned char> copy;
    if (const std::string problem = preparePng(bytes, size, copy); !problem.empty()) {
        why = "cannot be decoded (" + problem + ")";
        return nullptr;
    }
    const int length = static_cast<int>(size);
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes, length, &width, &height, &channels, 4);
    if (!pixels) {
        const std::string reason = stbi_failure_reason() ? stbi_failure_reason() : "unknown";
        if (reason == "unknown image type") why = "is not a PNG file";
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
