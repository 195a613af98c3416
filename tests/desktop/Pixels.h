#pragma once
// A frame read back from the window, with the few statistics the render tests compare pictures by.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include "platform/sdl/GlApi.h"

namespace fltest {

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows from the bottom

    const uint8_t* at(int x, int y) const { return &rgba[static_cast<size_t>((y * width + x) * 4)]; }
    // Mean of channel `c` over the square of half-size `r` around (x, y).
    float mean(int x, int y, int r, int c) const {
        float sum = 0.0f;
        int n = 0;
        for (int j = std::max(0, y - r); j <= std::min(height - 1, y + r); ++j)
            for (int i = std::max(0, x - r); i <= std::min(width - 1, x + r); ++i, ++n) sum += at(i, j)[c];
        return n ? sum / static_cast<float>(n) : 0.0f;
    }
    // Distinct colours among every 7th pixel: a blank or flat frame has one or two.
    int distinctColours() const {
        std::vector<uint32_t> seen;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4 * 7) {
            const uint32_t c = (uint32_t{rgba[i]} << 16) | (uint32_t{rgba[i + 1]} << 8) | rgba[i + 2];
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
        }
        return static_cast<int>(seen.size());
    }
    // Whether pixel (x, y) differs from `other`'s by more than `tolerance` in any colour channel.
    bool differsAt(const Pixels& other, int x, int y, int tolerance) const {
        for (int c = 0; c < 3; ++c)
            if (std::abs(int{at(x, y)[c]} - int{other.at(x, y)[c]}) > tolerance) return true;
        return false;
    }
    // Mean absolute difference to a picture of the same size, over the colour channels (0..255).
    double meanDifference(const Pixels& other) const {
        double sum = 0.0;
        for (size_t i = 0; i < rgba.size(); ++i)
            if (i % 4 != 3) sum += std::abs(int{rgba[i]} - int{other.rgba[i]});
        return sum / (static_cast<double>(rgba.size()) * 0.75);
    }
    // Share of pixels (0..1) that differ from `other`'s by more than `tolerance`.
    double differingShare(const Pixels& other, int tolerance) const {
        long long n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += differsAt(other, x, y, tolerance) ? 1 : 0;
        return static_cast<double>(n) / static_cast<double>(width * height);
    }
};

// Pictures are read rows from the bottom; PNG files hold them from the top. Flipped here rather than with
// stb's flip switches, which are global and would turn the renderer's own textures over too.
inline std::vector<uint8_t> flipRows(const uint8_t* rgba, int width, int height) {
    std::vector<uint8_t> out(static_cast<size_t>(width * height * 4));
    const size_t row = static_cast<size_t>(width * 4);
    for (int y = 0; y < height; ++y)
        std::copy_n(rgba + static_cast<size_t>(height - 1 - y) * row, row, out.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row));
    return out;
}

// Writes a picture as a PNG file, top row first.
inline bool writePng(const std::string& file, const Pixels& p) {
    const std::vector<uint8_t> top = flipRows(p.rgba.data(), p.width, p.height);
    return stbi_write_png(file.c_str(), p.width, p.height, 4, top.data(), p.width * 4) != 0;
}

// Reads framebuffer 0 of the current context.
inline Pixels readBack(fl::GlApi& gl, int width, int height) {
    Pixels p;
    p.width = width;
    p.height = height;
    p.rgba.resize(static_cast<size_t>(width * height * 4));
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    return p;
}

} // namespace fltest
