/*
 * Runs fl::FontAtlas on a real GL context and checks glyph metrics, reuse of rasterised glyphs,
 * layout, kerning and how a full atlas or an unreadable font behaves. The fixture creates the
 * context, builds the atlas on its GlApi and loads the font, so each parameterised test starts
 * with an atlas of its own, once on desktop GL and once on GLES. Layouts go into a vector of quads
 * whose outer edges are measured with left() and right(). The last test stands apart from the
 * fixture because it needs loads that fail.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GlTestContext.h"

#include "platform/sdl/FontAtlas.h"

namespace {

const std::filesystem::path kFont = std::filesystem::path(FUSELAB_CONTENT_DIR) / "fonts/DejaVuSans.ttf";

using Align = fl::FontAtlas::Align;

class FontAtlasTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The context reports failure through error() instead of throwing, so it is checked before
        // the atlas uses GL. A fatal failure here keeps the test body from running.
        ASSERT_EQ(ctx_.error(), "");
        std::string error;
        ASSERT_TRUE(atlas_.load(kFont, error)) << error;
    }
    // Declared before atlas_, which is built from ctx_.gl(): members are destroyed in reverse
    // order, so the context outlives the atlas.
    fltest::GlTestContext ctx_{GetParam(), 64, 64};
    fl::FontAtlas atlas_{ctx_.gl()};
};

// Smallest x0 of the quads, or 1e9 when there are none.
float left(const std::vector<fl::FontAtlas::Quad>& q) {
    float v = 1e9f;
    for (const auto& g : q) v = std::min(v, g.x0);
    return v;
}
// Starts far below zero, so text lying wholly left of the origin still gives its true edge.
float right(const std::vector<fl::FontAtlas::Quad>& q) {
    float v = -1e9f;
    for (const auto& g : q) v = std::max(v, g.x1);
    return v;
}

TEST_P(FontAtlasTest, GlyphMetricsGrowWithSize) {
    float lastHeight = 0.0f, lastAdvance = 0.0f, lastLine = 0.0f;
    // The sizes must ascend, because each one is compared with the one before it.
    for (int bucket : {12, 24, 48, 96}) {
        SCOPED_TRACE(bucket);
        const fl::FontAtlas::Glyph* g = atlas_.glyph(U'H', bucket);
        ASSERT_NE(g, nullptr);
        EXPECT_GT(g->height, lastHeight);
        EXPECT_GT(g->advance, lastAdvance);
        EXPECT_GT(atlas_.lineHeight(bucket), lastLine);
        // A capital stands on the baseline and reaches about three quarters of the em.
        EXPECT_NEAR(g->top, g->height, 1.0f);
        // At bucket 48 this accepts heights from 31.2 to 38.88 pixels.
        EXPECT_NEAR(g->height / static_cast<float>(bucket), 0.73f, 0.08f);
        EXPECT_GT(g->u1, g->u0);
        EXPECT_GT(g->v1, g->v0);
        lastHeight = g->height;
        lastAdvance = g->advance;
        lastLine = atlas_.lineHeight(bucket);
    }
    EXPECT_GT(atlas_.ascender(24), 0.0f);
    EXPECT_LT(atlas_.descender(24), 0.0f);
}

TEST_P(FontAtlasTest, SameGlyphAndSizeIsRasterisedOnce) {
    const fl::FontAtlas::Glyph* first = atlas_.glyph(U'A', 24);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(atlas_.rasterisedCount(), 1);
    // The same address, not just equal metrics: a repeated request returns the stored glyph.
    EXPECT_EQ(atlas_.glyph(U'A', 24), first);
    EXPECT_EQ(atlas_.rasterisedCount(), 1);
    std::vector<fl::FontAtlas::Quad> quads;
    atlas_.layout("AAAA AA", 24, 24.0f, 0.0f, Align::Left, 0.0f, quads);
    // Seven characters, six quads: the space only moves the pen.
    EXPECT_EQ(quads.size(), 6u);
    EXPECT_EQ(atlas_.rasterisedCount(), 1);  // the space has no bitmap
    // The same letter at another bucket is a separate bitmap, so the count rises.
    atlas_.glyph(U'A', 28);
    EXPECT_EQ(atlas_.rasterisedCount(), 2);
    // Sizes between buckets share the larger bucket's glyphs.
    EXPECT_EQ(fl::FontAtlas::bucketFor(22.0f), 24);
    EXPECT_EQ(fl::FontAtlas::bucketFor(24.0f), 24);
    // Sizes above the largest bucket are clamped to it.
    EXPECT_EQ(fl::FontAtlas::bucketFor(500.0f), 96);
    EXPECT_EQ(ctx_.gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(FontAtlasTest, LayoutAlignsBreaksAndWraps) {
    std::vector<fl::FontAtlas::Quad> quads;
    const fl::FontAtlas::Block l = atlas_.layout("Fuselab", 24, 24.0f, 0.0f, Align::Left, 0.0f, quads);
    EXPECT_EQ(quads.size(), 7u);
    EXPECT_GE(left(quads), -1.0f);
    EXPECT_NEAR(right(quads), l.width, 2.0f);
    atlas_.layout("Fuselab", 24, 24.0f, 0.0f, Align::Center, 0.0f, quads);
    // Centred text reaches equally far to both sides of x = 0, so its two edges cancel out.
    EXPECT_NEAR(left(quads) + right(quads), 0.0f, 2.0f);
    atlas_.layout("Fuselab", 24, 24.0f, 0.0f, Align::Right, 0.0f, quads);
    EXPECT_NEAR(right(quads), 0.0f, 2.0f);
    EXPECT_EQ(l.lines, 1);
    // A line advance of 0 in the call stands for the font's own line height.
    EXPECT_NEAR(l.lineAdvance, atlas_.lineHeight(24), 0.01f);

    // Scaling the em scales everything drawn from the same bucket.
    const fl::FontAtlas::Block half = atlas_.layout("Fuselab", 24, 12.0f, 0.0f, Align::Left, 0.0f, quads);
    EXPECT_NEAR(half.width, l.width * 0.5f, 0.5f);

    // A line break starts the next line one advance lower; a given advance is kept.
    const fl::FontAtlas::Block two = atlas_.layout("A\nA", 24, 24.0f, 30.0f, Align::Left, 0.0f, quads);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(two.lines, 2);
    // The difference is positive because y points up: the first line has the larger y.
    EXPECT_NEAR(quads[0].y0 - quads[1].y0, 30.0f, 0.01f);
    EXPECT_NEAR(quads[0].x0, quads[1].x0, 0.01f);
    EXPECT_NEAR(two.height(), l.height() + 30.0f, 0.01f);

    // Words wrap at spaces past the width; a wrapped word starts the line again at the left.
    const fl::FontAtlas::Block wrapped = atlas_.layout("cut the red wire", 24, 24.0f, 0.0f, Align::Left, 70.0f, quads);
    EXPECT_GE(wrapped.lines, 3);
    EXPECT_LE(wrapped.width, 70.0f);
    EXPECT_GE(left(quads), -1.0f);
    // A wrap width of 0 turns wrapping off, so the same text stays on one line.
    const fl::FontAtlas::Block unwrapped = atlas_.layout("cut the red wire", 24, 24.0f, 0.0f, Align::Left, 0.0f, quads);
    EXPECT_EQ(unwrapped.lines, 1);
    EXPECT_GT(unwrapped.width, 150.0f);
}

TEST_P(FontAtlasTest, KerningPullsPairsTogether) {
    // DejaVu Sans kerns "AV"; the pair is narrower than its two advances.
    const fl::FontAtlas::Glyph* a = atlas_.glyph(U'A', 48);
    const fl::FontAtlas::Glyph* v = atlas_.glyph(U'V', 48);
    // Both pointers are read again after the layout below, so glyphs must stay where they are
    // while others are added.
    ASSERT_TRUE(a && v);
    std::vector<fl::FontAtlas::Quad> quads;
    const fl::FontAtlas::Block av = atlas_.layout("AV", 48, 48.0f, 0.0f, Align::Left, 0.0f, quads);
    EXPECT_LT(atlas_.kerning(a->index, v->index, 48), 0.0f);
    // The half pixel of margin keeps rounding from passing as kerning.
    EXPECT_LT(av.width, a->advance + v->advance - 0.5f);
}

TEST_P(FontAtlasTest, AFullAtlasStartsOverAtTheNextFrame) {
    fl::FontAtlas small{ctx_.gl()};
    std::string error;
    // The third argument makes this atlas too small for 26 capitals at bucket 48.
    ASSERT_TRUE(small.load(kFont, error, 64)) << error;
    int placed = 0;
    for (char32_t c = U'A'; c <= U'Z'; ++c)
        if (small.glyph(c, 48)) ++placed;
    EXPECT_GT(placed, 0);
    EXPECT_LT(placed, 26);  // some did not fit: nullptr, nothing breaks
    // Running out of room does not restart the atlas in the middle of a frame. Only beginFrame()
    // does, which raises the generation and makes room for the Z.
    EXPECT_EQ(small.generation(), 0u);
    small.beginFrame();
    EXPECT_EQ(small.generation(), 1u);
    EXPECT_NE(small.glyph(U'Z', 48), nullptr);
    EXPECT_EQ(ctx_.gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(FontAtlas, FontAtlasTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Gles" : "Gl"; });

TEST(FontAtlas, MissingOrBrokenFilesAreRefusedWithTheirName) {
    fltest::GlTestContext ctx(false, 16, 16);
    ASSERT_EQ(ctx.error(), "");
    // The stream below is a temporary that closes at the end of its statement, so the text is on
    // disk before load() reads it.
    const std::filesystem::path broken = std::filesystem::temp_directory_path() / "fuselab-broken-font.ttf";
    { std::ofstream(broken) << "not a font"; }
    for (const std::filesystem::path& file : {std::filesystem::path("/nonexistent/Missing.ttf"), broken}) {
        fl::FontAtlas atlas{ctx.gl()};
        std::string error;
        EXPECT_FALSE(atlas.load(file, error));
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_FALSE(atlas.loaded());
        // After a refused load the atlas can still be called: it gives no glyphs, no lines and no
        // quads.
        EXPECT_EQ(atlas.glyph(U'A', 24), nullptr);
        std::vector<fl::FontAtlas::Quad> quads;
        EXPECT_EQ(atlas.layout("A", 24, 24.0f, 0.0f, Align::Left, 0.0f, quads).lines, 0);
        EXPECT_TRUE(quads.empty());
    }
    std::filesystem::remove(broken);
}

} // namespace
