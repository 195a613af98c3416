#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GlTestContext.h"
#include "support/TestContent.h"

#include "platform/Engine.h"
#include "platform/sdl/TextureCache.h"

namespace {

// The texture's level 0 read back through a framebuffer: RGBA8, rows from the bottom.
std::vector<uint8_t> readBack(fl::GlApi& gl, GLuint texture, int width, int height) {
    GLuint framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4));
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &framebuffer);
    return pixels;
}

void expectPixel(const std::vector<uint8_t>& pixels, int width, int x, int y, std::vector<int> rgba) {
    const uint8_t* p = &pixels[static_cast<size_t>((y * width + x) * 4)];
    for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(p[c], rgba[c], 3) << "pixel " << x << "," << y << " channel " << c;
}

// The game's own sprites load at their size, with their colours, bottom row first.
TEST(TextureCache, LoadsTheGamesPngsUpright) {
    for (bool gles : {false, true}) {
        SCOPED_TRACE(gles ? "GLES 3.0" : "GL 3.3");
        fltest::GlTestContext ctx(gles, 16, 16);
        ASSERT_EQ(ctx.error(), "");
        fl::World world{fl::Content(FUSELAB_CONTENT_DIR)};
        fl::TextureCache cache(ctx.gl());

        // A dark disc with two light bars, transparent outside (96 x 96).
        const fl::TextureCache::Entry& pause = cache.get(world, "ui/pause.png", "test");
        ASSERT_NE(pause.texture, 0u);
        EXPECT_EQ(pause.width, 96);
        EXPECT_EQ(pause.height, 96);
        const std::vector<uint8_t> p = readBack(ctx.gl(), pause.texture, 96, 96);
        expectPixel(p, 96, 1, 1, {0, 0, 0, 0});
        expectPixel(p, 96, 48, 48, {0x1d, 0x1f, 0x22, 0xc0});
        expectPixel(p, 96, 36, 48, {0xe6, 0xe8, 0xeb, 0xff});

        // A 16-bit plate with a light band along its top edge: that band must land in the upper rows.
        const fl::TextureCache::Entry& button = cache.get(world, "ui/button.png", "test");
        ASSERT_NE(button.texture, 0u);
        EXPECT_EQ(button.width, 220);
        EXPECT_EQ(button.height, 80);
        const std::vector<uint8_t> b = readBack(ctx.gl(), button.texture, 220, 80);
        const uint8_t* upper = &b[static_cast<size_t>((59 * 220 + 110) * 4)];
        const uint8_t* lower = &b[static_cast<size_t>((20 * 220 + 110) * 4)];
        EXPECT_GT(int{upper[0]}, int{lower[0]} + 4);

        // Asked again: the same texture, nothing read twice.
        EXPECT_EQ(cache.get(world, "ui/pause.png").texture, pause.texture);
        EXPECT_EQ(world.errorCount(), 0);
        EXPECT_EQ(ctx.gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Missing, corrupt or outside files read as texture 0 with one error each, naming the file and the user.
TEST(TextureCache, BadFilesAreOneErrorEach) {
    fltest::TempContent content;
    content.file("textures/broken.png", "this is not a picture");
    // A folder and a pipe where a picture should be: reading either must neither throw nor wait.
    std::filesystem::create_directories(content.root() / "textures/folder.png");
    ASSERT_EQ(::mkfifo((content.root() / "textures/pipe.png").c_str(), 0644), 0);
    fltest::GlTestContext ctx(false, 16, 16);
    ASSERT_EQ(ctx.error(), "");
    fl::World world{content.content()};
    fl::TextureCache cache(ctx.gl());
    std::vector<std::string> lines;
    const int sink = fl::Log::addSink([&](std::string_view line) { lines.emplace_back(line); });
    const char* paths[] = {"textures/missing.png", "textures/broken.png", "../outside.png", "textures/folder.png",
                           "textures/pipe.png"};
    for (int round = 0; round < 2; ++round)
        for (const char* path : paths) EXPECT_EQ(cache.get(world, path, "Box:MeshRenderer").texture, 0u) << path;
    fl::Log::removeSink(sink);
    EXPECT_EQ(world.errorCount(), 5);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[3].find("is a folder, not a file"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("is not a regular file"), std::string::npos) << lines[4];
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NE(lines[i].find(paths[i]), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find("Box:MeshRenderer"), std::string::npos) << lines[i];
    }
}

// A model's texture lives on the GPU while it is drawn (asked for every frame) and goes once it is not
// asked for within the keep time, or once its image is gone; asked for again, it is made again from the
// pixels the model still holds.
TEST(TextureCache, ModelTexturesGoOnceNotDrawn) {
    fltest::GlTestContext ctx(false, 16, 16);
    ASSERT_EQ(ctx.error(), "");
    fl::TextureCache cache(ctx.gl());
    const auto image = [](unsigned char red) {
        auto made = std::make_shared<fl::TextureImage>();
        made->width = made->height = 2;
        made->rgba = {red, 0, 0, 255, red, 0, 0, 255, red, 0, 0, 255, red, 0, 0, 255};
        return std::shared_ptr<const fl::TextureImage>(std::move(made));
    };
    constexpr long long kKeep = 10;
    auto drawn = image(200), left = image(100), dropped = image(50);
    ASSERT_NE(cache.get(drawn).texture, 0u);
    ASSERT_NE(cache.get(left).texture, 0u);
    ASSERT_NE(cache.get(dropped).texture, 0u);
    dropped.reset();  // the model that held it is gone
    for (long long frame = 0; frame <= kKeep; ++frame) {
        cache.nextFrame();
        cache.get(drawn);
        cache.sweep(kKeep);
        EXPECT_EQ(cache.imageCount(), frame < kKeep ? 2u : 1u) << "frame " << frame;
    }
    const GLuint kept = cache.get(drawn).texture;
    expectPixel(readBack(ctx.gl(), kept, 2, 2), 2, 1, 1, {200, 0, 0, 255});

    const GLuint again = cache.get(left).texture;
    ASSERT_NE(again, 0u);
    EXPECT_EQ(cache.imageCount(), 2u);
    expectPixel(readBack(ctx.gl(), again, 2, 2), 2, 0, 0, {100, 0, 0, 255});
    EXPECT_EQ(ctx.gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The untextured stand-in is one opaque white texel.
TEST(TextureCache, WhiteIsOneWhiteTexel) {
    fltest::GlTestContext ctx(false, 16, 16);
    ASSERT_EQ(ctx.error(), "");
    fl::TextureCache cache(ctx.gl());
    const GLuint white = cache.white();
    ASSERT_NE(white, 0u);
    EXPECT_EQ(cache.white(), white);
    expectPixel(readBack(ctx.gl(), white, 1, 1), 1, 0, 0, {255, 255, 255, 255});
}

} // namespace
