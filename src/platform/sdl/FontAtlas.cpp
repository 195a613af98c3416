/*
 * Turns UTF-8 text into textured quads, rasterising each glyph with FreeType the first time a
 * bucket size needs it. load has to succeed first; until then glyph returns nullptr, the metrics
 * are 0 and layout returns an empty block. layout asks glyph for its characters, and glyph packs
 * and uploads new bitmaps in the middle of that, so the texture holds what the quads need once
 * layout returns. A bitmap that finds no room only marks the atlas full; beginFrame does the
 * emptying, so quads kept from an earlier generation no longer match the texture.
 */
#include "platform/sdl/FontAtlas.h"
#include "platform/SceneFile.h"

#include <algorithm>
#include <array>
#include <cmath>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <ft2build.h>
#include FT_FREETYPE_H
#pragma GCC diagnostic pop

namespace fl {

namespace {

// Rasterised sizes; text between two is drawn from the larger one scaled down.
constexpr std::array<int, 14> kBuckets{10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64, 80, 96};
// One empty pixel around each glyph keeps linear filtering from bleeding neighbours in.
constexpr int kPadding = 1;

// The next code point of UTF-8 `text` from `i` (moved past it); U+FFFD for a broken sequence.
char32_t nextCodePoint(std::string_view text, size_t& i) {
    // Read as unsigned, since a plain char above 0x7F may be negative and would pass the ASCII
    // test below.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char first = byte(i++);
    if (first < 0x80) return first;
    int extra = 0;
    char32_t code = 0;
    if ((first & 0xE0u) == 0xC0u) {
        extra = 1;
        code = first & 0x1Fu;
    } else if ((first & 0xF0u) == 0xE0u) {
        extra = 2;
        code = first & 0x0Fu;
    } else if ((first & 0xF8u) == 0xF0u) {
        extra = 3;
        code = first & 0x07u;
    } else {
        // A stray continuation byte or an impossible lead byte: just that byte is used up, so
        // decoding goes on at the next one.
        return 0xFFFD;
    }
    // Each continuation byte adds six bits: C3 A9 gives 3 from the lead byte, then 3 << 6 | 0x29 =
    // 0xE9. On a truncated sequence `i` stays at the offending byte, which is then read as a
    // character of its own.
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size() || (byte(i) & 0xC0u) != 0x80u) return 0xFFFD;
        code = (code << 6) | (byte(i++) & 0x3Fu);
    }
    return code;
}

// The characters a line may wrap at. A no-break space (U+00A0) is not among them, so it holds its
// words together.
bool isSpace(char32_t c) { return c == ' ' || c == '\t'; }

} // namespace

// Owns the FreeType handles. The face goes before the library it belongs to, and the null checks
// cover a load that stopped halfway.
struct FontAtlas::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    float unitsPerEm = 1.0f;
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

FontAtlas::FontAtlas(GlApi& gl) : gl_(gl) {}

// Needs the GL context the texture was made in to be current still.
FontAtlas::~FontAtlas() {
    if (texture_) gl_.DeleteTextures(1, &texture_);
}

// Works on a local Face, and each failure returns before face_ or the texture is touched, so a
// failed load leaves an earlier font usable.
bool FontAtlas::load(const std::filesystem::path& file, std::string& error, int atlasSize) {
    auto face = std::make_unique<Face>();
    if (FT_Init_FreeType(&face->library) != 0) {
        error = "font " + file.string() + ": FreeType does not start";
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        error = "font " + file.string() + ": no such file";
        return false;
    }
    if (std::string why; !Content::isReadableFile(file, why) || FT_New_Face(face->library, file.string().c_str(), 0, &face->face) != 0) {
        error = "font " + file.string() + ": not a font FreeType can read";
        return false;
    }
    // The buckets ask for arbitrary pixel sizes and the metrics are scaled from design units,
    // which a bitmap-only font cannot serve.
    if (!FT_IS_SCALABLE(face->face)) {
        error = "font " + file.string() + ": not a scalable (TrueType or OpenType) font";
        return false;
    }
    face->unitsPerEm = static_cast<float>(std::max<FT_UShort>(face->face->units_per_EM, 1));
    face_ = std::move(face);

    atlasSize_ = atlasSize;
    if (!texture_) gl_.GenTextures(1, &texture_);
    gl_.BindTexture(GL_TEXTURE_2D, texture_);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Zeros are uploaded because a texture made without data has undefined content, and the
    // padding has to sample as no coverage.
    scratch_.assign(static_cast<size_t>(atlasSize_) * static_cast<size_t>(atlasSize_), 0);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlasSize_, atlasSize_, 0, GL_RED, GL_UNSIGNED_BYTE, scratch_.data());
    scratch_.clear();
    scratch_.shrink_to_fit();
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Reads as white with the coverage as alpha: the sprite shader draws it unchanged.
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    reset();
    return true;
}

// Takes the first bucket that is at least 95% of the wanted size, so a slight enlargement is
// accepted: 21 pixels needs 19.95 and gets 20, while 22 needs 20.9 and gets 24. Sizes beyond the
// last bucket use 96 and are magnified.
int FontAtlas::bucketFor(float pixels) {
    for (int b : kBuckets)
        if (static_cast<float>(b) >= pixels * 0.95f) return b;
    return kBuckets.back();
}

// Invalidates each Glyph pointer handed out so far. The pen starts one padding in from the edges.
void FontAtlas::reset() {
    glyphs_.clear();
    penX_ = kPadding;
    penY_ = kPadding;
    rowHeight_ = 0;
    full_ = false;
}

void FontAtlas::beginFrame() {
    if (!full_) return;
    reset();
    ++generation_;
}

// Remembers the size last set, as FreeType rescales the whole face on a change; a failed change is
// not remembered.
bool FontAtlas::setSize(int bucket) {
    if (currentBucket_ == bucket) return true;
    if (FT_Set_Pixel_Sizes(face_->face, 0, static_cast<FT_UInt>(bucket)) != 0) return false;
    currentBucket_ = bucket;
    return true;
}

// Looks in the cache first, so known glyphs are still found when the atlas is full. The pointer
// survives later insertions, because unordered_map does not move its elements, but not a reset.
const FontAtlas::Glyph* FontAtlas::glyph(char32_t code, int bucket) {
    if (!face_) return nullptr;
    const uint64_t k = key(code, bucket);
    if (auto it = glyphs_.find(k); it != glyphs_.end()) return &it->second;
    if (full_ || !setSize(bucket)) return nullptr;

    FT_Face face = face_->face;
    // A character the font lacks gives index 0, the font's missing-glyph shape, which is cached
    // under the requested code like the others.
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return nullptr;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int w = static_cast<int>(bitmap.width);
    const int h = static_cast<int>(bitmap.rows);

    Glyph g;
    // FreeType gives the advance in 1/64 pixel: 640 is 10 pixels.
    g.advance = static_cast<float>(slot->advance.x) / 64.0f;
    g.left = static_cast<float>(slot->bitmap_left);
    g.top = static_cast<float>(slot->bitmap_top);
    g.width = static_cast<float>(w);
    g.height = static_cast<float>(h);
    g.index = index;
    // A blank glyph such as the space takes no atlas room but is still cached for its advance.
    if (w > 0 && h > 0) {
        // Starts a new row below the tallest glyph of this one: with a 1024 atlas, pen 1000 and
        // width 30, 1031 is too far, so the pen returns to 1.
        if (penX_ + w + kPadding > atlasSize_) {
            penX_ = kPadding;
            penY_ += rowHeight_ + kPadding;
            rowHeight_ = 0;
        }
        if (penY_ + h + kPadding > atlasSize_ || w + 2 * kPadding > atlasSize_) {
            full_ = true;
            return nullptr;
        }
        // Copies row by row: FreeType's pitch may be wider than the bitmap, or negative.
        scratch_.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int row = 0; row < h; ++row) {
            const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
            std::copy(src, src + w, scratch_.begin() + static_cast<std::ptrdiff_t>(row) * w);
        }
        gl_.BindTexture(GL_TEXTURE_2D, texture_);
        // Rows in scratch_ are packed tightly; at GL's default alignment of 4 a glyph 5 pixels
        // wide would be read with 8 bytes per row.
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl_.TexSubImage2D(GL_TEXTURE_2D, 0, penX_, penY_, w, h, GL_RED, GL_UNSIGNED_BYTE, scratch_.data());
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        const float size = static_cast<float>(atlasSize_);
        g.u0 = static_cast<float>(penX_) / size;
        g.v0 = static_cast<float>(penY_) / size;
        g.u1 = static_cast<float>(penX_ + w) / size;
        g.v1 = static_cast<float>(penY_ + h) / size;
        penX_ += w + kPadding;
        rowHeight_ = std::max(rowHeight_, h);
        ++rasterised_;
    }
    return &glyphs_.emplace(k, g).first->second;
}

// Scales design units itself to keep fractions of a pixel: -100 units at 2048 per em and bucket 32
// is -1.5625.
float FontAtlas::kerning(uint32_t left, uint32_t right, int bucket) {
    if (!face_ || !FT_HAS_KERNING(face_->face) || left == 0 || right == 0) return 0.0f;
    FT_Vector delta{};
    if (FT_Get_Kerning(face_->face, left, right, FT_KERNING_UNSCALED, &delta) != 0) return 0.0f;
    return static_cast<float>(delta.x) * static_cast<float>(bucket) / face_->unitsPerEm;
}

float FontAtlas::ascender(int bucket) {
    return face_ ? static_cast<float>(face_->face->ascender) * static_cast<float>(bucket) / face_->unitsPerEm : 0.0f;
}

float FontAtlas::descender(int bucket) {
    return face_ ? static_cast<float>(face_->face->descender) * static_cast<float>(bucket) / face_->unitsPerEm : 0.0f;
}

float FontAtlas::lineHeight(int bucket) {
    return face_ ? static_cast<float>(face_->face->height) * static_cast<float>(bucket) / face_->unitsPerEm : 0.0f;
}

FontAtlas::Block FontAtlas::layout(std::string_view text, int bucket, float em, float lineAdvance, Align align,
                                   float wrapWidth, std::vector<Quad>& out) {
    out.clear();
    lines_.clear();
    Block block;
    if (!face_) return block;
    const float scale = em / static_cast<float>(bucket);
    const float advance = lineAdvance > 0.0f ? lineAdvance : lineHeight(bucket) * scale;
    block.lineAdvance = advance;

    // penX is where the next glyph starts; inkEnd is the pen after the last non-space glyph, so
    // trailing spaces do not count towards a line's width.
    float penX = 0.0f, inkEnd = 0.0f, baseline = 0.0f;
    uint32_t previous = 0;
    // Where the current line may wrap: the first quad of the word after the last space, the pen there,
    // and the line's width before that space.
    size_t breakQuad = 0;
    float breakX = 0.0f, widthAtBreak = 0.0f;
    bool canBreak = false;
    lines_.push_back({0, 0.0f});

    // Closes the current line and opens the next. The pen is left to the caller: a '\n' zeroes it,
    // a wrap carries a word over.
    const auto newLine = [&](size_t firstQuad, float width) {
        lines_.back().width = width;
        lines_.push_back({firstQuad, 0.0f});
        baseline -= advance;
        previous = 0;
        canBreak = false;
    };

    size_t i = 0;
    while (i < text.size()) {
        const char32_t code = nextCodePoint(text, i);
        if (code == '\n') {
            newLine(out.size(), inkEnd);
            penX = inkEnd = 0.0f;
            continue;
        }
        if (code == '\r') continue;
        const Glyph* g = glyph(code == '\t' ? U' ' : code, bucket);
        if (!g) continue;
        if (previous) penX += kerning(previous, g->index, bucket) * scale;
        previous = g->index;
        if (isSpace(code)) {
            widthAtBreak = inkEnd;
            penX += g->advance * scale;
            breakQuad = out.size();
            breakX = penX;
            canBreak = true;
            continue;
        }
        const float right = penX + (g->left + g->width) * scale;
        // Without a space earlier on the line nothing can move, so an overlong word runs past the
        // limit. With a limit of 100, a word begun at 80 whose next glyph ends at 104 moves left
        // by 80.
        if (wrapWidth > 0.0f && canBreak && right > wrapWidth && breakX > 0.0f) {
            // Moves the word begun after the last space to a new line.
            const float shift = breakX;
            newLine(breakQuad, widthAtBreak);
            for (size_t q = breakQuad; q < out.size(); ++q) {
                out[q].x0 -= shift;
                out[q].x1 -= shift;
                out[q].y0 -= advance;
                out[q].y1 -= advance;
            }
            penX -= shift;
            inkEnd = std::max(0.0f, inkEnd - shift);
            // newLine cleared this, but the word's letters are still neighbours and must go on
            // kerning.
            previous = g->index;
        }
        if (g->width > 0.0f) {
            Quad q;
            q.x0 = penX + g->left * scale;
            q.x1 = q.x0 + g->width * scale;
            q.y1 = baseline + g->top * scale;
            q.y0 = q.y1 - g->height * scale;
            q.u0 = g->u0;
            q.u1 = g->u1;
            q.v0 = g->v0;
            q.v1 = g->v1;
            out.push_back(q);
        }
        penX += g->advance * scale;
        inkEnd = penX;
    }
    lines_.back().width = inkEnd;

    for (size_t l = 0; l < lines_.size(); ++l) {
        const float width = lines_[l].width;
        block.width = std::max(block.width, width);
        // Each line is shifted once its width is known: a width of 10 moves by -5 when centred and
        // -10 when right-aligned.
        const float shift = align == Align::Center ? -width * 0.5f : align == Align::Right ? -width : 0.0f;
        if (shift == 0.0f) continue;
        const size_t end = l + 1 < lines_.size() ? lines_[l + 1].firstQuad : out.size();
        for (size_t q = lines_[l].firstQuad; q < end; ++q) {
            out[q].x0 += shift;
            out[q].x1 += shift;
        }
    }
    block.lines = static_cast<int>(lines_.size());
    block.ascent = ascender(bucket) * scale;
    // With three lines, an advance of 1.2 and a descender of -0.2 this is -0.2 - 2.4 = -2.6.
    block.descent = descender(bucket) * scale - static_cast<float>(block.lines - 1) * advance;
    return block;
}

} // namespace fl
