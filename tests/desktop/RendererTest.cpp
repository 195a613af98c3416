#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <stb/stb_image_write.h>

#include "GlObjectCounter.h"
#include "GlTestContext.h"
#include "Pixels.h"
#include "support/TestContent.h"
#include "support/TwoPartModel.h"

#include "platform/Engine.h"
#include "platform/sdl/Renderer.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 96;

struct Frame : fltest::Pixels {
    Frame(fltest::Pixels p = {}) : fltest::Pixels(std::move(p)) {}  // a read-back, as is
    float brightness(int x, int y, int r = 2) const { return (mean(x, y, r, 0) + mean(x, y, r, 1) + mean(x, y, r, 2)) / 3.0f; }
};

// Draws `frames` frames of `world` (a frame step before each) and reads the window back.
Frame draw(fltest::GlTestContext& ctx, fl::Renderer& renderer, fl::World& world, int frames = 1) {
    for (int i = 0; i < frames; ++i) {
        world.step(1.0f / 60.0f);
        renderer.render(world, kWidth, kHeight);
    }
    return fltest::readBack(ctx.gl(), kWidth, kHeight);
}

// A small scene: a camera at z = 3 looking at the origin (no post effects, no antialiasing), a sun from
// the upper left front, a floor plane at y = -0.6 and whatever `objects` adds (JSON object entries).
std::string stage(const std::string& objects, const std::string& sunFields = R"("shadows": true)") {
    return R"({ "objects": [
        { "name": "Camera", "position": [0, 0, 3], "components": [{ "type": "Camera", "fields": {
            "fieldOfView": 50, "antialiasing": 0, "postProcessing": false, "background": [0, 0, 0, 1] } }] },
        { "name": "Sun", "rotation": [-60, -30, 0], "components": [{ "type": "Light", "fields": {
            "type": 1, "intensity": 1.0, )" + sunFields + R"( } }] },
        { "name": "Floor", "position": [0, -0.6, 0], "components": [
            { "type": "MeshFilter", "fields": { "shape": "plane", "size": [6, 1, 6] } },
            { "type": "MeshRenderer", "fields": { "materials": ["materials/grey.json"] } }] })" +
           (objects.empty() ? "" : ",\n" + objects) + "\n] }";
}

std::string box(const std::string& material, const std::string& position = "[0, 0, 0]", float size = 0.6f) {
    const std::string s = std::to_string(size);
    return R"({ "name": "Box", "position": )" + position + R"(, "components": [
        { "type": "MeshFilter", "fields": { "shape": "box", "size": [)" + s + ", " + s + ", " + s + R"(] } },
        { "type": "MeshRenderer", "fields": { "materials": [")" + material + R"("] } }] })";
}

class RendererFixture : public ::testing::Test {
protected:
    void SetUp() override {
        content_.file("materials/grey.json", R"({ "color": [0.5, 0.5, 0.5], "smoothness": 0.2 })");
        content_.file("materials/red.json", R"({ "color": [0.8, 0.05, 0.05], "smoothness": 0.3 })");
        content_.file("materials/glow_off.json", R"({ "color": [0.1, 0.1, 0.1], "emission": [0, 1, 0] })");
        content_.file("materials/glow_on.json",
                      R"({ "color": [0.1, 0.1, 0.1], "emission": [0, 1, 0], "keywords": ["_EMISSION"] })");
        content_.file("materials/dark.json", R"({ "color": [0.4, 0.4, 0.4], "smoothness": 0.0 })");
        content_.file("materials/glass.json", R"({ "color": [0.1, 0.2, 1.0, 0.5], "transparent": true })");
    }
    // A world on scene `json`, ready to draw on `ctx`.
    std::unique_ptr<fl::World> world(const std::string& json) {
        content_.scene("Stage", json);
        auto w = std::make_unique<fl::World>(content_.content());
        EXPECT_TRUE(w->loadSceneNow("Stage")) << w->lastLoadError();
        return w;
    }
    fltest::TempContent content_;
};

// The game's own levels draw: not blank, and the bomb in the middle stands out from the background.
TEST(RendererLevels, EveryLevelDrawsItsBomb) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    for (const std::string& name : fl::Content(FUSELAB_CONTENT_DIR).sceneNames()) {
        if (name.rfind("Level_", 0) != 0) continue;
        SCOPED_TRACE(name);
        fl::World world{fl::Content(FUSELAB_CONTENT_DIR)};
        ASSERT_TRUE(world.loadSceneNow(name)) << world.lastLoadError();
        fl::Renderer renderer;
        std::string error;
        ASSERT_TRUE(renderer.init(ctx.gl(), world, error)) << error;
        const int errorsBefore = world.errorCount();
        const Frame f = draw(ctx, renderer, world, 2);
        EXPECT_EQ(world.errorCount(), errorsBefore);
        EXPECT_GT(f.distinctColours(), 20);
        const fl::Camera* camera = fl::Camera::main(world);
        ASSERT_NE(camera, nullptr);
        // The corner shows the background; the bomb fills the middle.
        float difference = 0.0f;
        for (int c = 0; c < 3; ++c) difference += std::abs(f.mean(kWidth / 2, kHeight / 2, 4, c) - f.mean(2, kHeight - 3, 2, c));
        EXPECT_GT(difference, 30.0f);
    }
}

// On a real level the tiers' shadow switch shows: with the sun casting, the wires' shadows darken the
// casing only while the camera's shadows are on.
TEST(RendererLevels, ShadowSwitchShowsOnALevel) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    fl::World world{fl::Content(FUSELAB_CONTENT_DIR)};
    ASSERT_TRUE(world.loadSceneNow("Level_1")) << world.lastLoadError();
    for (fl::Light* light : world.service<fl::RenderList>().lights())
        if (light->lightType() == fl::LightType::Directional) light->shadows = true;
    fl::Renderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.init(ctx.gl(), world, error)) << error;
    fl::Camera* camera = fl::Camera::main(world);
    ASSERT_NE(camera, nullptr);
    // Antialiasing on, so the switch stays the only difference (the cheapest settings shade per vertex).
    camera->antialiasing = static_cast<int>(fl::Antialiasing::FastApproximate);
    const Frame on = draw(ctx, renderer, world, 2);
    camera->shadows = false;
    const Frame off = draw(ctx, renderer, world, 2);
    int darker = 0, lighter = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int d = (int{off.at(x, y)[0]} + off.at(x, y)[1] + off.at(x, y)[2]) -
                          (int{on.at(x, y)[0]} + on.at(x, y)[1] + on.at(x, y)[2]);
            if (d > 30) ++darker;
            if (d < -30) ++lighter;
        }
    EXPECT_GT(darker, kWidth * kHeight / 50);
    EXPECT_LT(lighter, kWidth * kHeight / 500);
}

// Material colours and emission reach the pixels: a red box is red; emission shows only with "_EMISSION".
// Both shading paths: per pixel, and per vertex for the cheapest camera settings (no shadows, no
// antialiasing).
TEST_F(RendererFixture, MaterialsShadeAsWritten) {
    struct Case {
        const char* material;
        float minRed, maxRed, minGreen, maxGreen;
    };
    const Case cases[] = {
        {"materials/red.json", 80.0f, 255.0f, 0.0f, 60.0f},
        {"materials/glow_off.json", 0.0f, 120.0f, 0.0f, 120.0f},
        {"materials/glow_on.json", 0.0f, 140.0f, 230.0f, 255.0f},
    };
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    for (bool cheap : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.material) + (cheap ? " per vertex" : " per pixel"));
        auto w = world(stage(box(c.material)));
        fl::Camera::main(*w)->shadows = !cheap;
        fl::Renderer renderer;
        std::string error;
        ASSERT_TRUE(renderer.init(ctx.gl(), *w, error)) << error;
        const Frame f = draw(ctx, renderer, *w);
        const float red = f.mean(kWidth / 2, kHeight / 2, 3, 0), green = f.mean(kWidth / 2, kHeight / 2, 3, 1);
        EXPECT_GE(red, c.minRed);
        EXPECT_LE(red, c.maxRed);
        EXPECT_GE(green, c.minGreen);
        EXPECT_LE(green, c.maxGreen);
        if (std::string(c.material) == "materials/red.json") {
            EXPECT_GT(red, 2.0f * f.mean(kWidth / 2, kHeight / 2, 3, 2));
        }
        EXPECT_EQ(w->errorCount(), 0);
    }
}

// The cheapest settings light per vertex what the others light per pixel: on a flat face, with the sun
// and the sky alone, both agree for plain, textured, metallic and see-through surfaces, and on the floor.
TEST_F(RendererFixture, CheapestShadingMatchesThePerPixelSunlight) {
    const std::array<uint8_t, 4 * 4> orange{200, 120, 40, 255, 200, 120, 40, 255, 200, 120, 40, 255, 200, 120, 40, 255};
    std::filesystem::create_directories(content_.root() / "textures");
    ASSERT_NE(stbi_write_png((content_.root() / "textures/orange.png").c_str(), 2, 2, 4, orange.data(), 8), 0);
    content_.file("materials/orange.json", R"({ "texture": "textures/orange.png", "color": [0.9, 0.9, 1], "smoothness": 0.1 })");
    content_.file("materials/brass.json", R"({ "color": [0.8, 0.6, 0.3], "metallic": 1, "smoothness": 0.1 })");
    content_.file("materials/lit_sign.json", R"({ "texture": "textures/orange.png", "emission": [0.2, 0.2, 0.2],
        "keywords": ["_EMISSION"] })");
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    for (const char* material : {"materials/dark.json", "materials/red.json", "materials/orange.json", "materials/brass.json",
                                 "materials/lit_sign.json", "materials/glass.json"}) {
        SCOPED_TRACE(material);
        Frame pictures[2];
        for (bool cheap : {false, true}) {
            auto w = world(stage(box(material, "[0, 0, 0]", 1.0f), R"("shadows": false)"));
            fl::Camera::main(*w)->shadows = !cheap;
            fl::Renderer renderer;
            std::string error;
            ASSERT_TRUE(renderer.init(ctx.gl(), *w, error)) << error;
            pictures[cheap ? 1 : 0] = draw(ctx, renderer, *w);
            EXPECT_EQ(w->errorCount(), 0);
        }
        // The box's front face, and the floor beside it.
        for (const auto& [x, y] : {std::pair{kWidth / 2, kHeight / 2}, std::pair{kWidth / 2 - 8, kHeight / 2 + 6},
                                   std::pair{kWidth / 8, kHeight / 8}})
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(pictures[1].mean(x, y, 2, channel), pictures[0].mean(x, y, 2, channel), 6.0f)
                    << "at " << x << ", " << y << " channel " << channel;
        EXPECT_GT(pictures[1].brightness(kWidth / 2, kHeight / 2), 20.0f);
    }
}

// Light intensity is read every frame: a point light in front of the box brightens it near the light.
TEST_F(RendererFixture, PointLightBrightensTheSurfaceNearIt) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    auto w = world(stage(box("materials/dark.json", "[0, 0, 0]", 1.0f) + R"(,
        { "name": "Lamp", "position": [0.3, 0, 0.7], "components": [{ "type": "Light", "fields": {
            "color": [1, 0.8, 0.6], "intensity": 0, "range": 0.8 } }] })",
                           R"("shadows": false)"));
    fl::Renderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.init(ctx.gl(), *w, error)) << error;
    const Frame dark = draw(ctx, renderer, *w);
    w->findAny("Lamp")->getComponent<fl::Light>()->intensity = 3.0f;
    const Frame lit = draw(ctx, renderer, *w);
    // The cheapest settings leave lamps out of the surfaces' shading (a lamp's glow is its halo).
    fl::Camera* camera = fl::Camera::main(*w);
    camera->antialiasing = static_cast<int>(fl::Antialiasing::None);
    camera->shadows = false;
    const Frame cheap = draw(ctx, renderer, *w);
    // The lamp sits in front of the box's right half.
    const fl::Vec3 spot = camera->worldToScreenPoint({0.3f, 0.0f, 0.5f}, {kWidth, kHeight});
    const int sx = static_cast<int>(spot.x), sy = static_cast<int>(spot.y);
    EXPECT_GT(lit.brightness(sx, sy), dark.brightness(sx, sy) + 40.0f);
    EXPECT_LT(cheap.brightness(sx, sy), dark.brightness(sx, sy) + 10.0f);
    // The far left edge of the box is out of its range.
    const fl::Vec3 far = camera->worldToScreenPoint({-0.45f, 0.0f, 0.5f}, {kWidth, kHeight});
    EXPECT_NEAR(lit.brightness(static_cast<int>(far.x), static_cast<int>(far.y)),
                dark.brightness(static_cast<int>(far.x), static_cast<int>(far.y)), 4.0f);
}

// Two small lamps at opposite corners of a large surface (LEDs on a casing) are shaded apart: each corner
// brightens and the middle between them, out of both lamps' reach, stays as the sun leaves it.
TEST_F(RendererFixture, LampsFarApartEachBrightenTheirCorner) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    const auto lamp = [](const char* name, const char* position) {
        return std::string(R"(, { "name": ")") + name + R"(", "position": )" + position +
               R"(, "components": [{ "type": "Light", "fields": { "color": [1, 0.8, 0.6], "intensity": 0, "range": 0.3 } }] })";
    };
    auto w = world(stage(box("materials/dark.json", "[0, 0, 0]", 1.4f) + lamp("LampA", "[-0.5, 0.4, 0.8]") +
                             lamp("LampB", "[0.5, -0.4, 0.8]"),
                         R"("shadows": false)"));
    fl::Renderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.init(ctx.gl(), *w, error)) << error;
    const Frame dark = draw(ctx, renderer, *w);
    for (const char* name : {"LampA", "LampB"}) w->findAny(name)->getComponent<fl::Light>()->intensity = 3.0f;
    const Frame lit = draw(ctx, renderer, *w);
    const fl::Camera* camera = fl::Camera::main(*w);
    const auto at = [&](fl::Vec3 p) {
        const fl::Vec3 s = camera->worldToScreenPoint(p, {kWidth, kHeight});
        return std::pair<int, int>(static_cast<int>(s.x), static_cast<int>(s.y));
    };
    for (const fl::Vec3& corner : {fl::Vec3(-0.5f, 0.4f, 0.7f), fl::Vec3(0.5f, -0.4f, 0.7f)}) {
        const auto [x, y] = at(corner);
        EXPECT_GT(lit.brightness(x, y), dark.brightness(x, y) + 40.0f) << corner.x;
    }
    const auto [mx, my] = at({0.0f, 0.0f, 0.7f});
    EXPECT_NEAR(lit.brightness(mx, my), dark.brightness(mx, my), 4.0f);
}

// The camera's shadows switch (the graphics tiers turn it off) darkens the floor below the box only when on.
TEST_F(RendererFixture, CameraShadowSwitchCastsTheBoxShadow) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    auto w = world(stage(box("materials/red.json", "[0, -0.1, 0]", 0.4f)));
    fl::Renderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.init(ctx.gl(), *w, error)) << error;
    fl::Camera* camera = fl::Camera::main(*w);
    const Frame on = draw(ctx, renderer, *w);
    camera->shadows = false;
    const Frame off = draw(ctx, renderer, *w);
    // The sun comes from above left front: the shadow falls on the floor behind and right of the box.
    const fl::Vec3 sun = w->findAny("Sun")->transform().forward();
    const fl::Vec3 boxBottom(0.0f, -0.3f, 0.0f);
    const fl::Vec3 shadowPoint = boxBottom + sun * ((-0.6f - boxBottom.y) / sun.y) * 0.6f;
    const fl::Vec3 p = camera->worldToScreenPoint({shadowPoint.x, -0.6f, shadowPoint.z}, {kWidth, kHeight});
    const fl::Vec3 open = camera->worldToScreenPoint({-1.2f, -0.6f, 0.8f}, {kWidth, kHeight});
    EXPECT_LT(on.brightness(static_cast<int>(p.x), static_cast<int>(p.y)),
              off.brightness(static_cast<int>(p.x), static_cast<int>(p.y)) - 15.0f);
    EXPECT_NEAR(on.brightness(static_cast<int>(open.x), static_cast<int>(open.y)),
                off.brightness(static_cast<int>(open.x), static_cast<int>(open.y)), 3.0f);
}

// The shadow map is kept while nothing on it changes: a caster that moves (or turns) between frames
// must land exactly where a renderer drawing it there from the start puts it.
TEST_F(RendererFixture, KeptShadowMapFollowsAMovingCaster) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    auto kept = world(stage(box("materials/red.json", "[-0.5, -0.1, 0]", 0.4f)));
    fl::Renderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.init(ctx.gl(), *kept, error)) << error;
    const Frame before = draw(ctx, renderer, *kept, 3);
    fl::Transform& t = kept->findAny("Box")->transform();
    t.setPosition({0.5f, -0.1f, 0.0f});
    const Frame moved = draw(ctx, renderer, *kept);
    t.setEulerAngles({0.0f, 35.0f, 0.0f});
    const Frame turned = draw(ctx, renderer, *kept, 2);

    auto fresh = world(stage(box("materials/red.json", "[0.5, -0.1, 0]", 0.4f)));
    fresh->findAny("Box")->transform().setEulerAngles({0.0f, 35.0f, 0.0f});
    fl::Renderer other;
    ASSERT_TRUE(other.init(ctx.gl(), *fresh, error)) << error;
    const Frame expected = draw(ctx, other, *fresh);
    EXPECT_NE(before.rgba, moved.rgba);
    EXPECT_NE(moved.rgba, turned.rgba);
    EXPECT_EQ(turned.differingShare(expected, 0), 0.0);
}

// A graphics tier's programs are compiled when a camera first draws with it: a first frame in the
// cheapest tier compiles fewer than one in the best, a later change of tier compiles the rest once, and
// both pictures are the same as from a renderer that started in that tier.
TEST_F(RendererFixture, ProgramsAreCompiledForTheTierInUse) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    fltest::GlObjectCounter counter;
    counter.install(ctx.gl());
    const auto setTier = [](fl::World& w, bool cheap) { fl::Camera::main(w)->shadows = !cheap; };
    // Fresh renderers, one per tier: the programs each first frame made, and its picture.
    size_t first[2] = {0, 0};
    Frame alone[2];
    for (bool cheap : {false, true}) {
        auto w = world(stage(box("materials/red.json")));
        setTier(*w, cheap);
        const size_t before = counter.counts().programs;
        fl::Renderer renderer;
        std::string error;
        ASSERT_TRUE(renderer.init(ctx.gl(), *w, error)) << error;
        alone[cheap] = draw(ctx, renderer, *w);
        first[cheap] = counter.counts().programs - before;
        EXPECT_EQ(w->errorCount(), 0);
    }
    EXPECT_LT(first[1], first[0]);

    auto w = world(stage(box("materials/red.json")));
    setTier(*w, true);
    const size_t before = counter.counts().programs;
    fl::Renderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.init(ctx.gl(), *w, error)) << error;
    draw(ctx, renderer, *w);
    setTier(*w, false);
    const Frame best = draw(ctx, renderer, *w);
    const size_t both = counter.counts().programs - before;
    EXPECT_GT(both, first[0]);
    setTier(*w, true);
    const Frame cheapest = draw(ctx, renderer, *w);
    setTier(*w, false);
    draw(ctx, renderer, *w);
    EXPECT_EQ(counter.counts().programs - before, both) << "each tier's programs are compiled once";
    EXPECT_EQ(best.differingShare(alone[0], 2), 0.0);
    EXPECT_EQ(cheapest.differingShare(alone[1], 2), 0.0);
    EXPECT_GT(best.differingShare(cheapest, 2), 0.001);
    EXPECT_EQ(w->errorCount(), 0);
}

// Scenes without shadows hold no shadow map: a map no camera has drawn with for the renderer's keep time
// (120 frames) is freed, and made and drawn afresh when shadows come back, with the same picture.
TEST_F(RendererFixture, UnusedShadowMapIsFreedAndMadeAgain) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    fltest::GlObjectCounter counter;
    counter.install(ctx.gl());
    auto w = world(stage(box("materials/red.json", "[0, -0.1, 0]", 0.4f)));
    fl::Renderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.init(ctx.gl(), *w, error)) << error;
    fl::Camera* camera = fl::Camera::main(*w);
    const Frame on = draw(ctx, renderer, *w, 2);
    const fltest::GlObjectCounter::Counts withMap = counter.counts();

    camera->shadows = false;
    draw(ctx, renderer, *w, 200);
    const fltest::GlObjectCounter::Counts without = counter.counts();
    EXPECT_EQ(without.textures + 1, withMap.textures) << "the depth texture is freed";
    EXPECT_EQ(without.framebuffers + 1, withMap.framebuffers);

    camera->shadows = true;
    const Frame again = draw(ctx, renderer, *w);
    // Shadows off with no antialiasing is the cheapest tier, whose programs stay once compiled.
    fltest::GlObjectCounter::Counts expected = withMap;
    expected.programs = without.programs;
    EXPECT_GT(without.programs, withMap.programs);
    EXPECT_EQ(counter.counts(), expected);
    EXPECT_EQ(again.differingShare(on, 0), 0.0) << "the new map is drawn before it is read";
    EXPECT_EQ(w->errorCount(), 0);
}

// A view the post chain would only copy is drawn straight into the window: the same picture as drawn
// through its own target (here a bloom too high to light anything keeps the chain in use), within a
// grey level.
TEST_F(RendererFixture, ViewDrawnStraightIntoTheWindowMatchesItsTarget) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    content_.file("postprocess/still.json", R"({ "effects": [{ "type": "Bloom", "intensity": 2, "threshold": 100 }] })");
    std::string json = stage(box("materials/red.json", "[0, -0.1, 0]", 0.4f) + ",\n" + box("materials/glass.json", "[0.3, 0, 0.5]", 0.3f));
    const std::string cameraFields = R"("background": [0, 0, 0, 1] } }])";
    json.replace(json.find(cameraFields), cameraFields.size(),
                 R"("background": [0, 0, 0, 1] } }, { "type": "PostProcessVolume", "fields": { "profile": "postprocess/still.json" } }])");
    auto w = world(json);
    fl::Renderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.init(ctx.gl(), *w, error)) << error;
    fl::Camera* camera = fl::Camera::main(*w);
    camera->postProcessing = false;
    const Frame straight = draw(ctx, renderer, *w, 2);
    camera->postProcessing = true;
    const Frame throughTarget = draw(ctx, renderer, *w, 2);
    EXPECT_GT(straight.distinctColours(), 3);
    // The window is rasterised in its own orientation: an interpolated value may round the other way.
    EXPECT_EQ(straight.differingShare(throughTarget, 1), 0.0);
    EXPECT_LT(straight.differingShare(throughTarget, 0), 0.001);
    EXPECT_EQ(w->errorCount(), 0);
}

// A camera that draws only part of the window leaves the rest black, not the last frame's picture.
TEST_F(RendererFixture, PartOfTheWindowNoCameraDrawsIsBlack) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    auto w = world(stage(box("materials/red.json")));
    fl::Renderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.init(ctx.gl(), *w, error)) << error;
    fl::Camera* camera = fl::Camera::main(*w);
    camera->background = fl::Color{1.0f, 1.0f, 1.0f, 1.0f};
    const Frame whole = draw(ctx, renderer, *w);
    camera->viewport = fl::Vec4(0.0f, 0.0f, 0.5f, 1.0f);
    const Frame half = draw(ctx, renderer, *w);
    EXPECT_GT(whole.brightness(kWidth * 7 / 8, kHeight / 2, 4), 200.0f);
    EXPECT_EQ(half.brightness(kWidth * 7 / 8, kHeight / 2, 4), 0.0f);
    EXPECT_GT(half.brightness(kWidth / 8, kHeight / 8, 2), 100.0f);
}

// A transparent material blends over what is behind it.
TEST_F(RendererFixture, TransparentBlendsOverTheOpaque) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    auto w = world(stage(box("materials/red.json") + R"(,
        { "name": "Pane", "position": [0, 0, 0.8], "rotation": [90, 0, 0], "components": [
            { "type": "MeshFilter", "fields": { "shape": "plane", "size": [0.4, 1, 0.4] } },
            { "type": "MeshRenderer", "fields": { "materials": ["materials/glass.json"] } }] })"));
    fl::Renderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.init(ctx.gl(), *w, error)) << error;
    const Frame f = draw(ctx, renderer, *w);
    const float red = f.mean(kWidth / 2, kHeight / 2, 2, 0), blue = f.mean(kWidth / 2, kHeight / 2, 2, 2);
    EXPECT_GT(red, 40.0f);   // the red box shows through
    EXPECT_GT(blue, 60.0f);  // tinted by the pane
}

// One source, two APIs: the same scene on GL 3.3 core and GLES 3.0 gives the same picture.
TEST_F(RendererFixture, GlAndGlesDrawTheSamePicture) {
    std::vector<Frame> frames;
    for (bool gles : {false, true}) {
        SCOPED_TRACE(gles ? "GLES 3.0" : "GL 3.3");
        fltest::GlTestContext ctx(gles, kWidth, kHeight);
        ASSERT_EQ(ctx.error(), "");
        auto w = world(stage(box("materials/red.json", "[0, 0, 0]", 0.5f) + "," + box("materials/glow_on.json", "[0.6, 0.3, 0]", 0.2f)));
        fl::Renderer renderer;
        std::string error;
        ASSERT_TRUE(renderer.init(ctx.gl(), *w, error)) << error;
        frames.push_back(draw(ctx, renderer, *w));
    }
    ASSERT_EQ(frames.size(), 2u);
    int far = 0;
    double total = 0.0;
    for (size_t i = 0; i < frames[0].rgba.size(); ++i) {
        const int d = std::abs(int{frames[0].rgba[i]} - int{frames[1].rgba[i]});
        total += d;
        if (d > 8) ++far;
    }
    EXPECT_LT(total / static_cast<double>(frames[0].rgba.size()), 1.0);
    EXPECT_LT(far, kWidth * kHeight / 100);
}

// A tiled texture repeats by the metre along a tube, whatever its length and thickness: a picture half
// black, half white along v, tiled 2.5 or 5 times per metre, shows one dark band per repeat.
TEST_F(RendererFixture, TiledTextureRepeatsAlongATubeByTheMetre) {
    std::array<uint8_t, 4 * 8 * 4> bands{};
    for (size_t i = 0; i < bands.size(); ++i) bands[i] = i % 4 == 3 || i >= bands.size() / 2 ? 255 : 0;
    std::filesystem::create_directories(content_.root() / "textures");
    ASSERT_NE(stbi_write_png((content_.root() / "textures/bands.png").c_str(), 4, 8, 4, bands.data(), 16), 0);
    content_.file("materials/banded.json", R"({ "texture": "textures/bands.png", "tiling": [1, 2.5], "smoothness": 0 })");
    content_.file("materials/banded_fine.json", R"({ "texture": "textures/bands.png", "tiling": [1, 5], "smoothness": 0 })");
    struct Case {
        const char* material;
        float radius, length, y;
        int bands;
    };
    const Case cases[] = {
        {"materials/banded.json", 0.05f, 1.6f, 0.8f, 4},
        {"materials/banded.json", 0.12f, 3.2f, 0.2f, 8},
        {"materials/banded_fine.json", 0.05f, 1.6f, -0.35f, 8},
    };
    std::string tubes;
    for (const Case& c : cases) {
        const std::string h = std::to_string(c.length / 2.0f);
        tubes += std::string(tubes.empty() ? "" : ",") + R"({ "name": "Tube", "position": [0, )" + std::to_string(c.y) +
                 R"(, 0], "components": [
            { "type": "MeshFilter", "fields": { "shape": "tube", "radius": )" + std::to_string(c.radius) +
                 R"(, "segments": 12, "path": [-)" + h + ", 0, 0, " + h + R"(, 0, 0] } },
            { "type": "MeshRenderer", "fields": { "materials": [")" + c.material + R"("] } }] })";
    }
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    // Also in the cheapest settings, which sample one mip level.
    for (bool cheap : {false, true})
    for (const Case& c : cases) {
        auto w = world(stage(tubes));
        fl::Camera& camera = *fl::Camera::main(*w);
        if (cheap) {
            camera.antialiasing = static_cast<int>(fl::Antialiasing::None);
            camera.shadows = false;
        }
        fl::Renderer renderer;
        std::string error;
        ASSERT_TRUE(renderer.init(ctx.gl(), *w, error)) << error;
        const Frame f = draw(ctx, renderer, *w);
        EXPECT_EQ(w->errorCount(), 0);
        const fl::Vec2 screen(kWidth, kHeight);
        SCOPED_TRACE(std::string(c.material) + " on a tube " + std::to_string(c.length) + " m long" + (cheap ? ", cheapest" : ""));
        // Along the tube's middle on screen, a pixel in from each end.
        const fl::Vec3 left = camera.worldToScreenPoint({-c.length / 2.0f, c.y, c.radius}, screen);
        const fl::Vec3 right = camera.worldToScreenPoint({c.length / 2.0f, c.y, c.radius}, screen);
        const int row = static_cast<int>(left.y);
        const int x0 = static_cast<int>(std::ceil(left.x)) + 1, x1 = static_cast<int>(right.x) - 1;
        ASSERT_GT(x1 - x0, 20);
        float lo = 255.0f, hi = 0.0f;
        for (int x = x0; x <= x1; ++x) {
            lo = std::min(lo, f.brightness(x, row, 0));
            hi = std::max(hi, f.brightness(x, row, 0));
        }
        ASSERT_GT(hi - lo, 60.0f) << "no bands to see";
        int dark = 0;
        bool inDark = false;
        for (int x = x0; x <= x1; ++x) {
            const bool d = f.brightness(x, row, 0) < (lo + hi) / 2.0f;
            if (d && !inDark) ++dark;
            inDark = d;
        }
        EXPECT_EQ(dark, c.bands);
    }
}

// A texture that cannot be read is one error naming the file; the surface still draws, frame after frame.
TEST_F(RendererFixture, MissingTextureIsOneErrorAndTheDrawGoesOn) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    auto w = world(stage(box("materials/red.json")));
    std::vector<std::string> lines;
    const int sink = fl::Log::addSink([&](std::string_view line) { lines.emplace_back(line); });
    w->findAny("Box")->getComponent<fl::MeshRenderer>()->material(0)->setTexture({"textures/missing.png"});
    fl::Renderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.init(ctx.gl(), *w, error)) << error;
    const Frame f = draw(ctx, renderer, *w, 3);
    fl::Log::removeSink(sink);
    EXPECT_EQ(w->errorCount(), 1);
    const bool named = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("textures/missing.png") != std::string::npos && l.find("red.json") != std::string::npos;
    });
    EXPECT_TRUE(named);
    EXPECT_GT(f.mean(kWidth / 2, kHeight / 2, 3, 0), 60.0f);
}

// A glTF model draws each part with its own material: the painted half red with its green glow, the
// label half with its texture the right way up (white along the top edge, black along the bottom).
TEST_F(RendererFixture, ModelPartsDrawWithTheirOwnMaterials) {
    content_.file("models/two.gltf", fltest::TwoPartModel().opaqueLabel().text());
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    auto w = world(stage(R"({ "name": "Model", "components": [
        { "type": "MeshFilter", "fields": { "model": "models/two.gltf" } }, { "type": "MeshRenderer" }] })"));
    fl::Renderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.init(ctx.gl(), *w, error)) << error;
    const Frame f = draw(ctx, renderer, *w);
    // 3 m away with a 50 degree view, 1 m is about 34 pixels.
    const int cx = kWidth / 2, cy = kHeight / 2, metre = 34;
    const float red = f.mean(cx - metre / 2, cy, 2, 0), green = f.mean(cx - metre / 2, cy, 2, 1);
    EXPECT_GT(red, 150.0f);    // paint: red
    EXPECT_GT(green, 150.0f);  // and its glow
    EXPECT_GT(std::min(red, green), 2.0f * f.mean(cx - metre / 2, cy, 2, 2));
    // The label's top edge against its bottom edge (filtering and the light soften both).
    EXPECT_GT(f.brightness(cx + metre / 2, cy + metre * 2 / 5, 1), 2.0f * f.brightness(cx + metre / 2, cy - metre * 2 / 5, 1));
    EXPECT_EQ(w->errorCount(), 0);
}

// A static batch draws the same picture as its parts, in fewer draws.
TEST_F(RendererFixture, StaticBatchLooksLikeItsPartsInFewerDraws) {
    content_.file("models/two.gltf", fltest::TwoPartModel().opaqueLabel().text());
    const auto scene = [](bool batched) {
        std::string parts;
        for (int i = 0; i < 6; ++i)
            parts += R"({ "name": "Stud)" + std::to_string(i) + R"(", "position": [)" + std::to_string(-0.75 + 0.3 * i) +
                     R"(, -0.35, 0.1], "rotation": [30, 20, 0], "components": [
                { "type": "MeshFilter", "fields": { "shape": "cylinder", "radius": 0.1, "height": 0.2 } },
                { "type": "MeshRenderer", "fields": { "materials": [")" + (i % 2 ? "materials/red.json" : "materials/grey.json") + R"("] } }] },)";
        return stage(R"({ "name": "Dressing", "position": [0.1, 0.1, 0], "rotation": [0, -20, 0], "scale": [0.8, 0.8, 0.8], )" +
                     std::string(batched ? R"("components": [{ "type": "StaticBatch" }], )" : "") + R"("children": [)" + parts +
                     R"({ "name": "Model", "position": [0, 0.3, 0], "components": [
                         { "type": "MeshFilter", "fields": { "model": "models/two.gltf" } }, { "type": "MeshRenderer" }] }] })");
    };
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    Frame pictures[2];
    fl::Renderer::DrawStats stats[2];
    for (int batched = 0; batched < 2; ++batched) {
        auto w = world(scene(batched == 1));
        fl::Renderer renderer;
        std::string error;
        ASSERT_TRUE(renderer.init(ctx.gl(), *w, error)) << error;
        pictures[batched] = draw(ctx, renderer, *w, 2);
        stats[batched] = renderer.lastDrawStats();
        EXPECT_EQ(w->errorCount(), 0);
    }
    EXPECT_LT(pictures[1].meanDifference(pictures[0]), 0.5);
    EXPECT_LT(pictures[1].differingShare(pictures[0], 24), 0.002);
    // Unbatched: the floor, six studs, the model's two parts. Batched: the floor, grey, red, two parts.
    EXPECT_EQ(stats[0].sceneDraws, 9);
    EXPECT_EQ(stats[1].sceneDraws, 5);
}

// With no camera the screen is black, and nothing fails.
TEST_F(RendererFixture, NoCameraClearsToBlack) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    auto w = world(R"({ "objects": [)" + box("materials/red.json") + "] }");
    fl::Renderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.init(ctx.gl(), *w, error)) << error;
    const Frame f = draw(ctx, renderer, *w);
    EXPECT_EQ(f.brightness(kWidth / 2, kHeight / 2, 20), 0.0f);
    EXPECT_EQ(w->errorCount(), 0);
}

} // namespace
