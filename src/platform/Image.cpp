#include "platform/Image.h"

#include <cctype>
#include <cstdlib>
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
// Zeroed, because the JPEG decoder reads the Huffman tables a scan names whether or not the file defined
// them; an all-zero table decodes every code as symbol 0 without reading a bit.
#define STBI_MALLOC(size) calloc(1, size)
#define STBI_REALLOC(p, size) realloc(p, size)
#define STBI_FREE(p) free(p)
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

// Whether every Huffman table in a JPEG file fits the decoder's tables: it takes a table's 16 code counts
// as they are and writes past its fixed arrays when they add up to more than 256 codes. The decoder
// finds its markers wherever the bytes 0xFF 0xC4 are (between segments, after fill bytes, where a scan
// ends early), so every such pair is read as its tables would be, bytes past the end as 0.
bool huffmanTablesFit(const unsigned char* bytes, size_t size) {
    const auto at = [&](size_t i) -> unsigned { return i < size ? bytes[i] : 0u; };
    for (size_t m = 0; m + 1 < size; ++m) {
        if (bytes[m] != 0xFF || bytes[m + 1] != 0xC4) continue;
        long left = static_cast<long>(at(m + 2) << 8 | at(m + 3)) - 2;
        size_t p = m + 4;
        while (left > 0) {
            const unsigned q = at(p++);
            if ((q >> 4) > 1 || (q & 15) > 3) break;  // refused by the decoder before it builds anything
            unsigned codes = 0;
            for (int i = 0; i < 16; ++i) codes += at(p++);
            if (codes > 256) return false;
            p += codes;
            left -= 17 + static_cast<long>(codes);
        }
    }
    return true;
}

// A scan of a JPEG file that decodes with a Huffman table no segment before it defined: the decoder would
// read a table it never built ("" when every scan is fine). Segments are walked as the decoder walks
// them, by their lengths, and from a scan's header past its entropy-coded data to the next marker; where
// the file stops making sense the decoder's own checks take over. (Its tables start zeroed as well, so a
// file this walk reads differently still decodes the same every time.)
std::string undefinedHuffmanTable(const unsigned char* b, size_t size) {
    bool defined[2][4] = {};  // DC, AC
    bool progressive = false;
    size_t p = 0;
    while (p < size && b[p] == 0xFF) {
        while (p < size && b[p] == 0xFF) ++p;  // fill bytes
        if (p >= size) break;
        const unsigned marker = b[p++];
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || p + 2 > size) break;
        const size_t length = static_cast<size_t>(b[p]) << 8 | b[p + 1];
        if (length < 2 || length > size - p) break;
        const unsigned char* segment = b + p + 2;
        const size_t n = length - 2;
        p += length;
        if (marker == 0xC2) progressive = true;
        if (marker == 0xC4) {
            for (size_t i = 0; i + 17 <= n;) {
                const unsigned kind = segment[i] >> 4, table = segment[i] & 15u;
                if (kind > 1 || table > 3) break;
                size_t codes = 0;
                for (size_t k = 1; k <= 16; ++k) codes += segment[i + k];
                defined[kind][table] = true;
                i += 17 + codes;
            }
        } else if (marker == 0xDA) {
            if (n < 1 || n < 4 + 2 * static_cast<size_t>(segment[0])) break;
            const size_t components = segment[0];
            const unsigned spectralStart = segment[1 + 2 * components];
            const unsigned approximationHigh = segment[3 + 2 * components] >> 4;
            // Progressive scans are either DC (a table only for the first pass) or AC.
            const bool usesDc = !progressive || (spectralStart == 0 && approximationHigh == 0);
            const bool usesAc = !progressive || spectralStart > 0;
            for (size_t c = 0; c < components; ++c) {
                const unsigned dc = segment[2 + 2 * c] >> 4, ac = segment[2 + 2 * c] & 15u;
                if (dc > 3 || ac > 3) return "";  // refused by the decoder
                if (usesDc && !defined[0][dc]) return "a scan uses DC Huffman table " + std::to_string(dc) + ", which the file has not defined";
                if (usesAc && !defined[1][ac]) return "a scan uses AC Huffman table " + std::to_string(ac) + ", which the file has not defined";
            }
            // The entropy-coded data ends at the first 0xFF that is not a stuffed 0 or a restart marker.
            while (p + 1 < size && !(b[p] == 0xFF && b[p + 1] != 0x00 && (b[p + 1] < 0xD0 || b[p + 1] > 0xD7))) ++p;
        }
    }
    return "";
}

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
    // The decoder takes anything starting with 0xFF for a JPEG (fill bytes may come before its first
    // marker), and a PNG never does.
    if (bytes[0] == 0xFF) {
        if (!huffmanTablesFit(bytes, size)) {
            why = "cannot be decoded (a Huffman table of more than 256 codes)";
            return nullptr;
        }
        if (const std::string problem = undefinedHuffmanTable(bytes, size); !problem.empty()) {
            why = "cannot be decoded (" + problem + ")";
            return nullptr;
        }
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
