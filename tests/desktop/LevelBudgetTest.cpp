// Every level's bomb stays within the draw budget a phone's GPU affords: at most 150 meshes drawn per frame
// in the scene passes. Each level's figures (draws, shadow draws, triangles) are printed for the record.

#include <iostream>
#include <string>

#include "GlTestContext.h"

#include "platform/Engine.h"
#include "platform/sdl/Renderer.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kDrawBudget = 150;

// Triangles the renderers that are on would draw this frame.
size_t trianglesDrawn(fl::World& world) {
    size_t triangles = 0;
    for (const fl::MeshRenderer* r : world.service<fl::RenderList>().meshRenderers()) {
        if (!r->isActiveAndEnabled()) continue;
        fl::MeshFilter* filter = r->meshFilter();
        if (!filter || !filter->isActiveAndEnabled() || !filter->mesh()) continue;
        triangles += filter->mesh()->triangleCount();
    }
    return triangles;
}

TEST(LevelBudget, EveryLevelDrawsWithinItsBudget) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    for (const std::string& scene : fl::Content(FUSELAB_CONTENT_DIR).sceneNames()) {
        if (scene.rfind("Level_", 0) != 0 && scene != "Training") continue;
        SCOPED_TRACE(scene);
        fl::Log::setStdout(false);
        fl::World world(fl::Content(FUSELAB_CONTENT_DIR));
        world.inputFeed().setScreenSize(fl::Vec2(kWidth, kHeight));
        ASSERT_TRUE(world.loadSceneNow(scene)) << world.lastLoadError();
        fl::Renderer renderer;
        std::string error;
        ASSERT_TRUE(renderer.init(ctx.gl(), world, error)) << error;
        int shadowDraws = 0;
        for (int i = 0; i < 10; ++i) {
            world.step(1.0f / 60.0f);
            renderer.render(world, kWidth, kHeight);
            shadowDraws = std::max(shadowDraws, renderer.lastDrawStats().shadowDraws);
        }
        const fl::Renderer::DrawStats stats = renderer.lastDrawStats();
        std::cout << scene << ": " << stats.sceneDraws << " draws, " << shadowDraws << " shadow draws, "
                  << trianglesDrawn(world) << " triangles\n";
        EXPECT_LE(stats.sceneDraws, kDrawBudget);
        EXPECT_GT(stats.sceneDraws, 0);
    }
}

} // namespace
