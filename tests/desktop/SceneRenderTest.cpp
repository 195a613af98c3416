// Every scene of the game drawn by the real renderer, as a player sees it half a second after it opens:
// on OpenGL 3.3 and on OpenGL ES 3.0, with the HUD where the level's layout puts it and the bomb drawn
// clear of it on wide and upright windows, the graphics tiers telling apart, and a few small reference
// pictures to catch a renderer that quietly draws wrong.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <chrono>
#include <map>
#include <thread>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <stb/stb_image.h>

#include "GlTestContext.h"
#include "Pixels.h"

#include "platform/Engine.h"
#include "platform/sdl/FfmpegVideoService.h"
#include "platform/sdl/Renderer.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kWarmupFrames = 30;

std::vector<std::string> gameScenes() { return fl::Content(FUSELAB_CONTENT_DIR).sceneNames(); }
bool isLevel(const std::string& scene) { return scene.rfind("Level_", 0) == 0; }
// Whether the scene file plays a video (its frames run on the wall clock, not the frame count).
bool playsVideo(const std::string& scene) {
    std::ifstream in(std::string(FUSELAB_CONTENT_DIR) + "/scenes/" + scene + ".json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("\"VideoPlayer\"") != std::string::npos;
}

// One scene opened, run and drawn on the context of the test.
class DrawnScene {
public:
    DrawnScene(fltest::GlTestContext& ctx, const std::string& scene, int width = kWidth, int height = kHeight)
        : ctx_(ctx), width_(width), height_(height), world_(fl::Content(FUSELAB_CONTENT_DIR)) {
        fl::Log::setStdout(false);
        world_.inputFeed().setScreenSize(fl::Vec2(static_cast<float>(width), static_cast<float>(height)));
        // Full-screen videos (splash, menu background, closing scene) show their real frames.
        world_.setService<fl::VideoService>(std::make_unique<fl::FfmpegVideoService>(world_));
        loaded_ = world_.loadSceneNow(scene);
        EXPECT_TRUE(loaded_) << world_.lastLoadError();
        std::string error;
        EXPECT_TRUE(renderer_.init(ctx.gl(), world_, error)) << error;
        for (int i = 0; i < kWarmupFrames && loaded_; ++i) world_.step(1.0f / 60.0f);
    }
    // Draws the world as it stands (no frame step) and reads the picture back.
    fltest::Pixels draw() {
        renderer_.render(world_, width_, height_);
        return fltest::readBack(ctx_.gl(), width_, height_);
    }
    // Runs frames in real time for up to `seconds`, so videos decoding on their thread show a picture.
    void runRealTime(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 100.0); ++i) {
            world_.step(1.0f / 100.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    fl::World& world() { return world_; }
    bool loaded() const { return loaded_; }

private:
    fltest::GlTestContext& ctx_;
    int width_, height_;
    fl::World world_;
    fl::Renderer renderer_;
    bool loaded_ = false;
};

// The tier table as the game applies it to the main camera: antialiasing, shadows, post-processing.
struct Tier { int number; int antialiasing; bool shadows; bool post; };
constexpr Tier kTiers[] = {{1, 2, true, true}, {2, 1, true, true}, {3, 0, true, true}, {4, 0, false, false}};

void applyTier(fl::World& world, const Tier& tier) {
    fl::Camera* camera = fl::Camera::main(world);
    ASSERT_NE(camera, nullptr);
    camera->antialiasing = tier.antialiasing;
    camera->shadows = tier.shadows;
    camera->postProcessing = tier.post;
}

TEST(SceneRender, EverySceneDrawsCleanAndAlikeOnGlAndGles) {
    std::map<std::string, fltest::Pixels> onGl;
    std::set<std::string> playingVideo;
    for (bool gles : {false, true}) {
        fltest::GlTestContext ctx(gles, kWidth, kHeight);
        ASSERT_EQ(ctx.error(), "");
        for (const std::string& scene : gameScenes()) {
            SCOPED_TRACE(scene + (gles ? " on GLES 3.0" : " on GL 3.3"));
            DrawnScene drawn(ctx, scene);
            if (!drawn.loaded()) continue;
            const int errors = drawn.world().errorCount();
            fltest::Pixels picture = drawn.draw();
            if (picture.distinctColours() <= 20) {
                // Only a video on screen, still on its first frame: give it a moment.
                drawn.runRealTime(0.5);
                picture = drawn.draw();
                playingVideo.insert(scene);
            }
            EXPECT_EQ(drawn.world().errorCount(), errors) << "drawing reported errors";
            // A scene without a camera shows only its canvases, if any.
            if (fl::Camera::main(drawn.world())) {
                EXPECT_GT(picture.distinctColours(), 20) << "a blank or flat frame";
            }
            if (!gles) {
                // Left in the working folder for people to look at (not compared).
                EXPECT_TRUE(fltest::writePng("scene-" + scene + ".png", picture));
                onGl[scene] = picture;
                continue;
            }
            // A video runs on the wall clock: the two pictures show different frames of it.
            if (playingVideo.count(scene) || playsVideo(scene)) continue;
            // Same shaders, same software rasteriser: only rounding may differ.
            const fltest::Pixels& reference = onGl[scene];
            ASSERT_EQ(reference.rgba.size(), picture.rgba.size());
            EXPECT_LT(picture.meanDifference(reference), 1.0);
            EXPECT_LT(picture.differingShare(reference, 24), 0.005);
        }
    }
}

// The HUD draws where the layout puts it: every pixel the HUD canvas changes lies inside one of its
// controls' rectangles, and each tool button shows its icon.
TEST(SceneRender, LevelHudDrawsItsToolButtonsWhereTheLayoutPutsThem) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    for (const std::string& scene : gameScenes()) {
        if (!isLevel(scene)) continue;
        SCOPED_TRACE(scene);
        DrawnScene drawn(ctx, scene);
        ASSERT_TRUE(drawn.loaded());
        fl::World& world = drawn.world();
        fl::GameObject* hud = world.findPath("LevelMenu/InGameUI");
        ASSERT_NE(hud, nullptr);
        const fltest::Pixels withHud = drawn.draw();
        hud->getComponent<fl::Canvas>()->setEnabled(false);
        const fltest::Pixels without = drawn.draw();
        hud->getComponent<fl::Canvas>()->setEnabled(true);

        std::vector<fl::Rect> controls;
        for (size_t i = 0; i < hud->childCount(); ++i)
            if (hud->child(i)->activeInHierarchy())
                if (auto* rt = hud->child(i)->getComponent<fl::RectTransform>()) controls.push_back(rt->rect());
        long long outside = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (!withHud.differsAt(without, x, y, 2)) continue;
                const fl::Vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                bool inside = false;
                for (const fl::Rect& r : controls)
                    inside = inside || fl::Rect{r.x - 2.0f, r.y - 2.0f, r.width + 4.0f, r.height + 4.0f}.contains(p);
                outside += inside ? 0 : 1;
            }
        EXPECT_EQ(outside, 0) << "HUD pixels outside its controls";

        for (const char* name : {"ToolButtonWireCutter", "ToolButtonMultimeter", "ToolButtonJammer", "ToolButtonScrewDriver"}) {
            SCOPED_TRACE(name);
            const fl::Rect r = world.findPath(std::string("LevelMenu/InGameUI/") + name)->getComponent<fl::RectTransform>()->rect();
            // Inside the screen, on its right edge, as the level's layout stacks them.
            EXPECT_GE(r.x, 0.0f);
            EXPECT_LE(r.x + r.width, static_cast<float>(kWidth) + 0.5f);
            EXPECT_GT(r.center().x, kWidth * 0.75f);
            long long changed = 0, area = 0;
            for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
                for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x, ++area)
                    if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) changed += withHud.differsAt(without, x, y, 8) ? 1 : 0;
            EXPECT_GT(changed, area / 10) << "the icon is missing";
        }
    }
}

// What the renderer draws of the bomb lies under none of the level's controls, on a wide and on an
// upright window: the bomb's pixels are those that change when its rig is taken away (with every canvas
// hidden), and none of them falls inside a shown button or text.
TEST(SceneRender, TheDrawnBombStaysClearOfTheHudOnWideAndUprightWindows) {
    for (const fl::Vec2 size : {fl::Vec2(640, 360), fl::Vec2(360, 640)}) {
        const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
        fltest::GlTestContext ctx(false, w, h);
        ASSERT_EQ(ctx.error(), "");
        std::vector<std::string> scenes;
        for (const std::string& scene : gameScenes())
            if (isLevel(scene)) scenes.push_back(scene);
        scenes.push_back("Training");
        for (const std::string& scene : scenes) {
            SCOPED_TRACE(scene + " at " + std::to_string(w) + "x" + std::to_string(h));
            DrawnScene drawn(ctx, scene, w, h);
            ASSERT_TRUE(drawn.loaded());
            fl::World& world = drawn.world();
            std::vector<fl::UIItem> items;
            fl::collectUI(world, items);
            std::vector<fl::Rect> controls;
            std::vector<fl::Canvas*> canvases;
            for (const fl::UIItem& item : items) {
                if (item.object->getComponent<fl::Canvas>()) canvases.push_back(item.object->getComponent<fl::Canvas>());
                const fl::GameObject& o = *item.object;
                if (o.getComponent<fl::Button>() || o.getComponent<fl::Text>())
                    if (auto* rt = o.getComponent<fl::RectTransform>()) controls.push_back(rt->rect());
            }
            ASSERT_FALSE(controls.empty());
            for (fl::Canvas* c : canvases) c->setEnabled(false);
            const fltest::Pixels withBomb = drawn.draw();
            fl::GameObject* bomb = world.find(scene == "Training" ? "Bomb1" : "LevelRig");
            ASSERT_NE(bomb, nullptr);
            bomb->setActive(false);
            const fltest::Pixels without = drawn.draw();
            long long bombPixels = 0, covered = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if (!withBomb.differsAt(without, x, y, 24)) continue;
                    ++bombPixels;
                    const fl::Vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                    for (const fl::Rect& r : controls)
                        if (fl::Rect{r.x + 1.0f, r.y + 1.0f, r.width - 2.0f, r.height - 2.0f}.contains(p)) {
                            ++covered;
                            break;
                        }
                }
            EXPECT_GT(bombPixels, static_cast<long long>(w) * h / 20) << "the bomb is hardly drawn";
            EXPECT_EQ(covered, 0) << "bomb pixels under a control";
        }
    }
}

// Each step down the tier table changes the picture, and the best and the cheapest tier differ plainly.
TEST(SceneRender, GraphicsTiersLookDifferent) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    for (const char* scene : {"Level_1", "Level_16"}) {
        SCOPED_TRACE(scene);
        DrawnScene drawn(ctx, scene);
        ASSERT_TRUE(drawn.loaded());
        std::vector<fltest::Pixels> pictures;
        for (const Tier& tier : kTiers) {
            applyTier(drawn.world(), tier);
            pictures.push_back(drawn.draw());
        }
        for (size_t i = 1; i < pictures.size(); ++i) {
            SCOPED_TRACE("tier " + std::to_string(kTiers[i - 1].number) + " against tier " + std::to_string(kTiers[i].number));
            EXPECT_GT(pictures[i].differingShare(pictures[i - 1], 2), 0.001);
        }
        EXPECT_GT(pictures.front().meanDifference(pictures.back()), 1.0);
        EXPECT_GT(pictures.front().differingShare(pictures.back(), 8), 0.02);
    }
}

// Every level as a player first sees it, on a wide and an upright window, against its reference picture.
// The pictures are drawn at the window's full size (left as scene-NAME-WxH.png in the working folder for
// people to look at) and compared at a quarter of it, so the references stay small.
// FUSELAB_UPDATE_REFERENCES=1 writes them anew (look at them before committing). Software GL differs a
// little between CPUs, hence the tolerance.
fltest::Pixels quarter(const fltest::Pixels& p) {
    fltest::Pixels out;
    out.width = p.width / 4;
    out.height = p.height / 4;
    out.rgba.resize(static_cast<size_t>(out.width * out.height * 4));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx)
                        sum += p.rgba[static_cast<size_t>(((y * 4 + dy) * p.width + x * 4 + dx) * 4 + c)];
                out.rgba[static_cast<size_t>((y * out.width + x) * 4 + c)] = static_cast<uint8_t>((sum + 8) / 16);
            }
    return out;
}

TEST(SceneRender, LevelsMatchTheirReferencePicturesWideAndUpright) {
    const bool update = std::getenv("FUSELAB_UPDATE_REFERENCES") != nullptr;
    for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{720, 1280}}) {
        fltest::GlTestContext ctx(false, width, height);
        ASSERT_EQ(ctx.error(), "");
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        for (const std::string& scene : gameScenes()) {
            if (!isLevel(scene)) continue;
            SCOPED_TRACE(scene + " " + size);
            DrawnScene drawn(ctx, scene, width, height);
            ASSERT_TRUE(drawn.loaded());
            const fltest::Pixels full = drawn.draw();
            EXPECT_TRUE(fltest::writePng("scene-" + scene + "-" + size + ".png", full));
            const fltest::Pixels picture = quarter(full);
            const std::string file = std::string(FUSELAB_TEST_DATA_DIR) + "/render/" + scene + "-" + size + ".png";
            if (update) {
                ASSERT_TRUE(fltest::writePng(file, picture)) << file;
                continue;
            }
            int w = 0, h = 0, channels = 0;
            unsigned char* data = stbi_load(file.c_str(), &w, &h, &channels, 4);
            ASSERT_NE(data, nullptr) << file << ": " << stbi_failure_reason();
            fltest::Pixels reference;
            reference.width = w;
            reference.height = h;
            reference.rgba = fltest::flipRows(data, w, h);
            stbi_image_free(data);
            ASSERT_EQ(w, picture.width);
            ASSERT_EQ(h, picture.height);
            const double mean = picture.meanDifference(reference);
            const double share = picture.differingShare(reference, 32);
            EXPECT_LT(mean, 3.0);
            EXPECT_LT(share, 0.02);
            if (mean >= 3.0 || share >= 0.02) {
                // Left in the working folder (build/tests under CTest) to be looked at beside the reference.
                const std::string actual = "render-" + scene + "-" + size + "-actual.png";
                fltest::writePng(actual, picture);
                ADD_FAILURE() << "this run's picture: " << actual;
            }
        }
    }
}

} // namespace
