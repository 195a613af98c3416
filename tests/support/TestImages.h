#pragma once
// PNG files written by the tests, byte for byte: chunks with their check sums and the pixels in stored
// (uncompressed) deflate blocks, so a test can build exactly the file it needs, broken ones included.

#include <cstdint>
#include <string>
#include <vector>

namespace fltest {

inline uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// One chunk: length, type, data, check sum.
inline std::string pngChunk(const std::string& type, const std::string& data) {
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

inline const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

// IHDR for `width` x `height` pixels of `colorType` (0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA).
inline std::string pngHeader(uint32_t width, uint32_t height, int bitDepth, int colorType) {
    return pngChunk("IHDR", be32(width) + be32(height) + std::string{static_cast<char>(bitDepth), static_cast<char>(colorType),
                                                                     0, 0, 0});
}

// `raw` (each row's filter byte, then its pixels) as a zlib stream of stored blocks.
inline std::string zlibStored(const std::string& raw) {
    std::string out = "\x78\x01";
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        out += static_cast<char>(last ? 1 : 0);
        out += {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8), static_cast<char>(~n & 0xFF), static_cast<char>((~n >> 8) & 0xFF)};
        out.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return out + be32(b << 16 | a);
}

// A whole PNG file: `rows` are the pixel bytes of each row (a filter byte of 0 is put before each);
// `extra` chunks go between the header and the pixels.
inline std::string png(uint32_t width, uint32_t height, int bitDepth, int colorType, const std::vector<std::string>& rows,
                       const std::string& extra = "") {
    std::string raw;
    for (const std::string& row : rows) raw += '\0' + row;
    return kPngSignature + pngHeader(width, height, bitDepth, colorType) + extra + pngChunk("IDAT", zlibStored(raw)) +
           pngChunk("IEND", "");
}

// An RGBA8 PNG of `width` x `height` pixels, every one `rgba`.
inline std::string solidPng(uint32_t width, uint32_t height, const std::string& rgba) {
    std::string row;
    for (uint32_t x = 0; x < width; ++x) row += rgba;
    return png(width, height, 8, 6, std::vector<std::string>(height, row));
}

} // namespace fltest
