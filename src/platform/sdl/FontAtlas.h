#pragma once
// One TrueType font rasterised with FreeType into a single R8 glyph texture, glyphs made on first use per
// pixel size. Sizes are bucketed (a few fixed pixel sizes, drawn scaled) so that text of many sizes
// shares glyphs. The texture is swizzled to read as white with the coverage in alpha, so it draws with
// the same shader as sprites. Also lays out UTF-8 text (kerning, line breaks, alignment, word wrap).
// Internal to platform/sdl.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sdl/GlApi.h"

namespace fl {

class FontAtlas {
public:
    // Horizontal placement of each line against the layout's x origin.
    enum class Align { Left = 0, Center = 1, Right = 2 };

    // A rasterised glyph at one bucket size: pixels, y up from the baseline.
    struct Glyph {
        float advance = 0.0f;     // pen move, pixels
        float left = 0.0f;        // bitmap's left edge from the pen, pixels
        float top = 0.0f;         // bitmap's top edge above the baseline, pixels
        float width = 0.0f;       // bitmap size, pixels
        float height = 0.0f;
        float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;  // atlas coordinates, v0 at the bitmap's top
        uint32_t index = 0;       // the font's glyph index (for kerning)
    };

    // A laid-out glyph: a quad in layout units (x right, y up, origin at the first line's baseline).
    struct Quad {
        float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
        float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;  // v0 belongs to y1 (the top)
    };

    // The extent of a laid-out block, layout units.
    struct Block {
        float width = 0.0f;        // widest line
        float ascent = 0.0f;       // top of the first line above its baseline
        float descent = 0.0f;      // bottom of the last line below the first baseline (negative)
        float lineAdvance = 0.0f;  // baseline to baseline
        int lines = 0;
        float height() const { return ascent - descent; }
    };

    explicit FontAtlas(GlApi& gl);
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    // Opens the font file and makes the atlas texture (`atlasSize` pixels square). False with `error`
    // naming the file and reason.
    bool load(const std::filesystem::path& file, std::string& error, int atlasSize = 1024);
    // The font is open and the atlas made.
    bool loaded() const { return texture_ != 0; }
    // The R8 atlas texture (0 before load).
    GLuint texture() const { return texture_; }

    // The bucket size (pixels) glyphs for text of `pixels` em size are rasterised at.
    static int bucketFor(float pixels);
    // The glyph of `code` at bucket size `bucket`, rasterised now if it is new; nullptr when the font has
    // no such size or the atlas is full (it is emptied at the next beginFrame).
    const Glyph* glyph(char32_t code, int bucket);
    // Kerning between two glyph indices at `bucket`, pixels (0 when the font has none).
    float kerning(uint32_t left, uint32_t right, int bucket);
    // Font line metrics at `bucket`, pixels: ascender (up, positive), descender (down, negative), height.
    float ascender(int bucket);
    float descender(int bucket);
    float lineHeight(int bucket);

    // Lays out `text` (UTF-8, '\n' breaks lines) with glyphs of bucket `bucket` scaled so one em is `em`
    // units; lines advance `lineAdvance` units (0: the font's own line height) and wrap at spaces past
    // `wrapWidth` units (0: never). Quads go to `out` (cleared first), placed per line by `align`
    // against x = 0; returns the block's extent.
    Block layout(std::string_view text, int bucket, float em, float lineAdvance, Align align, float wrapWidth,
                 std::vector<Quad>& out);

    // Starts a frame: an atlas that filled up during the last one is emptied here, so glyphs placed
    // within one frame stay valid until it is drawn.
    void beginFrame();
    // Glyph bitmaps rasterised so far (the same glyph and bucket counts once).
    int rasterisedCount() const { return rasterised_; }
    // Times the atlas was emptied because it was full.
    uint32_t generation() const { return generation_; }

private:
    struct Face;
    struct Line {
        size_t firstQuad = 0;
        float width = 0.0f;
    };
    bool setSize(int bucket);
    static uint64_t key(char32_t code, int bucket) { return (static_cast<uint64_t>(bucket) << 32) | code; }
    void reset();

    GlApi& gl_;
    std::unique_ptr<Face> face_;
    GLuint texture_ = 0;
    int atlasSize_ = 0;
    // Shelf packing: the current row's left edge, top and height, pixels.
    int penX_ = 0, penY_ = 0, rowHeight_ = 0;
    bool full_ = false;
    uint32_t generation_ = 0;
    int rasterised_ = 0;
    int currentBucket_ = 0;
    std::unordered_map<uint64_t, Glyph> glyphs_;
    std::vector<unsigned char> scratch_;
    std::vector<Line> lines_;
};

} // namespace fl
