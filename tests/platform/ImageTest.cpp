// Image files as the engine decodes them for textures, sprites and models' materials: PNG into
// RGBA8, top row first, within the size limit, and every other file refused with the reason.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Image.h"
#include "support/TestImages.h"

namespace {

// Feeds picture bytes, read whole from disk or assembled in memory by the fltest helpers, to
// fl::decodeImage and compares the size, the pixels or the reason for refusal. The tests go
// through decode, where a null result means refused and `why` then holds the reason. headerSize
// reads the dimensions straight from the file, so the expected size does not come from the decoder
// under test. Where several inputs share one test, SCOPED_TRACE names the one that failed.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The length comes from size(), so zero bytes inside the picture do not end it early.
std::shared_ptr<fl::TextureImage> decode(const std::string& bytes, std::string& why) {
    return fl::decodeImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), why);
}

// The size a PNG file's header gives.
std::pair<int, int> headerSize(const std::string& png) {
    const auto at = [&](size_t i) {
        // Big-endian: the bytes 00 00 01 02 give 1 << 8 | 2 = 258. Each byte passes through
        // unsigned char because plain char may be signed, and 0x80 would then set all the higher
        // bits.
        return static_cast<int>(static_cast<unsigned char>(png[i]) << 24 | static_cast<unsigned char>(png[i + 1]) << 16 |
                                static_cast<unsigned char>(png[i + 2]) << 8 | static_cast<unsigned char>(png[i + 3]));
    };
    // A PNG starts with an 8-byte signature, then IHDR's 4-byte length and 4-byte type, so the
    // width is at 16 and the height at 20. The string must hold at least 24 bytes; the caller asks
    // only after the file has decoded.
    return {at(16), at(20)};
}

TEST(ImageTest, EveryPictureTheGameShipsDecodesAtItsOwnSize) {
    int seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FUSELAB_CONTENT_DIR)) {
        if (entry.path().extension() != ".png") continue;
        SCOPED_TRACE(entry.path().string());
        const std::string bytes = readFile(entry.path());
        std::string why;
        const auto image = decode(bytes, why);
        ASSERT_TRUE(image) << why;
        EXPECT_EQ(std::make_pair(image->width, image->height), headerSize(bytes));
        EXPECT_EQ(image->rgba.size(), static_cast<size_t>(image->width * image->height * 4));
        ++seen;
    }
    // Without a minimum, a wrong or empty content folder would pass with nothing decoded.
    EXPECT_GT(seen, 10);
}

TEST(ImageTest, PixelsComeTopRowFirstAndFlippingTurnsTheRows) {
    // The explicit lengths keep the zero bytes, at which a string made from the bare literal would
    // stop. All four pixels differ, so swapped rows, columns or channels would show.
    const std::string top = std::string("\xff\x00\x00\xff", 4) + std::string("\x00\xff\x00\x80", 4);
    const std::string bottom = std::string("\x00\x00\xff\xff", 4) + std::string("\x10\x20\x30\x40", 4);
    std::string why;
    const auto image = decode(fltest::png(2, 2, 8, 6, {top, bottom}), why);
    ASSERT_TRUE(image) << why;
    EXPECT_EQ(std::string(image->rgba.begin(), image->rgba.end()), top + bottom);
    // Works in place and swaps whole rows of 8 bytes; the pixels within a row keep their order.
    fl::flipRows(*image);
    EXPECT_EQ(std::string(image->rgba.begin(), image->rgba.end()), bottom + top);
}

// Every kind of pixel a PNG can hold comes out as 8-bit RGBA.
TEST(ImageTest, GreyPaletteAndSixteenBitPixelsBecomeRgba8) {
    struct Case {
        const char* name;
        std::string file;
        std::string firstPixel;  // RGBA
    };
    // Entry 0 is red and entry 1 blue. tRNS gives an alpha for entry 0 only; PNG treats entries
    // beyond its end as opaque.
    const std::string palette = fltest::pngChunk("PLTE", std::string("\xff\x00\x00\x00\x00\xff", 6)) +
                                fltest::pngChunk("tRNS", std::string("\x40", 1));
    // The numbers after the size are the bit depth and PNG's colour type: 0 grey, 2 RGB, 3
    // palette, 4 grey with alpha. In the 1-bit case 0x80 sets the leftmost pixel, and that 1 must
    // be scaled to 255. The 16-bit sample 0x1234 becomes 0x12.
    const Case cases[] = {
        {"grey 8", fltest::png(1, 1, 8, 0, {"\x7f"}), "\x7f\x7f\x7f\xff"},
        {"grey 1 bit", fltest::png(2, 1, 1, 0, {"\x80"}), "\xff\xff\xff\xff"},
        {"grey and alpha", fltest::png(1, 1, 8, 4, {"\x20\x90"}), "\x20\x20\x20\x90"},
        {"rgb 16 keeps the high bytes", fltest::png(1, 1, 16, 2, {std::string("\x12\x34\x56\x78\x9a\xbc", 6)}),
         std::string("\x12\x56\x9a\xff", 4)},
        {"palette with transparency", fltest::png(2, 1, 8, 3, {std::string("\x00\x01", 2)}, palette),
         std::string("\xff\x00\x00\x40", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const auto image = decode(c.file, why);
        ASSERT_TRUE(image) << why;
        ASSERT_GE(image->rgba.size(), 4u);
        EXPECT_EQ(std::string(image->rgba.begin(), image->rgba.begin() + 4), c.firstPixel);
    }
}

// Every texture the game ships is a PNG; a JPEG (a model exported with JPEG textures, say) is named as
// such rather than half-decoded.
TEST(ImageTest, JpegsAreRefusedByName) {
    for (const char* file : {"baseline_5x3.jpg", "progressive_17x9.jpg", "grey_5x3.jpg", "subsampled_restart_17x9.jpg"}) {
        SCOPED_TRACE(file);
        const std::string bytes = readFile(std::filesystem::path(FUSELAB_CONTENT_DIR) / ".." / "fuzz" / "corpus" / "image" / file);
        // A missing corpus file reads as an empty string, which would also be refused, but for a
        // different reason.
        ASSERT_FALSE(bytes.empty());
        std::string why;
        EXPECT_FALSE(decode(bytes, why));
        EXPECT_EQ(why, "is a JPEG file; the game reads PNG images only");
    }
}

// The limit is checked in the header, so a file claiming a huge picture costs nothing to refuse.
TEST(ImageTest, PicturesUpToTheSideLimitDecodeAndLargerOnesAreRefused) {
    const auto side = static_cast<uint32_t>(fl::kMaxImageSide);
    struct Case {
        uint32_t width, height;
        bool pixels;  // the file holds them all
        bool decodes;
    };
    // The limit is inclusive and holds for each side by itself. Strips one pixel thick reach it
    // cheaply: 4096 x 1 is only 16 KiB of RGBA. The last case would need 2^40 pixels, so its file
    // carries a header and no picture data.
    const Case cases[] = {
        {side, 1, true, true}, {1, side, true, true}, {side + 1, 1, true, false}, {1, side + 1, true, false},
        {1u << 20, 1u << 20, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string file = c.pixels ? fltest::solidPng(c.width, c.height, std::string("\x01\x02\x03\x04", 4))
                                          : fltest::kPngSignature + fltest::pngHeader(c.width, c.height, 8, 6) +
                                                fltest::pngChunk("IDAT", fltest::zlibStored("")) + fltest::pngChunk("IEND", "");
        std::string why;
        const auto image = decode(file, why);
        if (c.decodes) {
            ASSERT_TRUE(image) << why;
            EXPECT_EQ(image->width, static_cast<int>(c.width));
            // Byte 2 is the blue of the first pixel, 3 in the solid colour 01 02 03 04.
            EXPECT_EQ(image->rgba[2], 3);
        } else {
            EXPECT_FALSE(image);
            EXPECT_EQ(why, "is larger than 4096 pixels on a side");
        }
    }
}

TEST(ImageTest, WhatIsNotAPngSaysWhy) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    // The closing IEND chunk takes 12 bytes, so cutting 20 off this file also removes 8 from the
    // chunk before it.
    const std::string good = fltest::solidPng(2, 2, std::string("\x01\x02\x03\x04", 4));
    const Case cases[] = {
        {"nothing", "", "is empty"},
        {"text", "not a picture at all", "is not a PNG file"},
        {"a GIF", "GIF89a\x01\x00\x01\x00\x00\x00\x00;", "is not a PNG file"},
        {"a BMP", std::string("BM\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14), "is not a PNG file"},
        {"a PNG cut short", good.substr(0, good.size() - 20), "cannot be decoded ("},
        {"a JPEG's first bytes", std::string("\xff\xd8\xff", 3), "is a JPEG file; the game reads PNG images only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_FALSE(decode(c.bytes, why));
        // Matches only the start of the reason, because what follows "cannot be decoded (" is
        // detail this test leaves open.
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
}

} // namespace
