/*
 * Draws small scenes into a hidden 200 by 120 GL window, reads the pixels back and checks what UI
 * canvases, text labels, particles and videos leave there. The tests put their scenes together as
 * JSON text from a few string builders, and the text is written into a temporary content folder
 * from which a world loads it. A stage object holds the GL context, the world, the texture cache
 * and the overlay; it steps the world, clears the window, runs one drawing pass and returns the
 * picture. The checks then count, average or compare pixels, with y running up from the bottom
 * row. The last test goes through the complete renderer, where depth and the order of the passes
 * matter too.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "GlTestContext.h"
#include "Pixels.h"
#include "support/TestContent.h"

#include "platform/Engine.h"
#include "platform/sdl/FfmpegVideoService.h"
#include "platform/sdl/Overlay.h"
#include "platform/sdl/Renderer.h"
#include "platform/sdl/TextureCache.h"

namespace {

// The pixel positions in the tests are worked out for this size. A picture that covers the window
// has 200 * 120 = 24000 pixels.
constexpr int kWidth = 200;
constexpr int kHeight = 120;

// Adds measurements to the pixels read back. Row 0 is the bottom of the window, so a larger y lies
// higher on the screen, as in the UI coordinates of the scenes.
struct Frame : fltest::Pixels {
    Frame(fltest::Pixels p = {}) : fltest::Pixels(std::move(p)) {}  // a read-back, as is
    int brightness(int x, int y) const { return (at(x, y)[0] + at(x, y)[1] + at(x, y)[2]) / 3; }
    // Pixels of the rectangle [x0, x1) x [y0, y1) that `test` accepts.
    int count(int x0, int y0, int x1, int y1, const std::function<bool(const uint8_t*)>& test) const {
        // The rectangle is clipped to the picture, so one that reaches past an edge is safe to ask
        // for and one wholly outside counts 0. The test runs exactly once on each pixel inside,
        // which lets a caller also use it to add up channel values.
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) n += test(at(x, y)) ? 1 : 0;
        return n;
    }
    // Mean x and y of the pixels brighter than `threshold`; (-1, -1) when there are none.
    fl::Vec2 centroid(int threshold = 128) const {
        // Each pixel over the threshold weighs the same, however bright it is. The result is a
        // mean of pixel indices, which lies half a pixel below the same point measured in screen
        // coordinates.
        double sx = 0.0, sy = 0.0;
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (brightness(x, y) > threshold) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        return n ? fl::Vec2(static_cast<float>(sx / n), static_cast<float>(sy / n)) : fl::Vec2(-1.0f);
    }
    // The comparison is strict and uses the integer mean of the three channels: with a threshold
    // of 10, a channel sum of 32 gives 10 and is not counted, while 33 gives 11 and is.
    int bright(int threshold = 128) const {
        return count(0, 0, width, height, [&](const uint8_t* p) { return (p[0] + p[1] + p[2]) / 3 > threshold; });
    }
};

// Compares red, green and blue one by one and ignores alpha. The tolerance takes up rounding in
// blending and colour conversion: with 3, an expected 128 accepts 125 to 131.
bool near(const uint8_t* p, int r, int g, int b, int tolerance = 3) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

// A UI object placed by its bottom left corner in pixels (anchors and pivot at the bottom left).
std::string uiObject(const std::string& name, int x, int y, int w, int h, const std::string& components,
                     const std::string& extra = "") {
    // The pieces are pasted in as raw JSON without escaping. Whatever is passed as `extra` lands
    // between the name and the components, so it must be complete members ending in a comma, such
    // as a "children" array followed by ", ".
    return R"({ "name": ")" + name + R"(", )" + extra + R"("components": [
        { "type": "RectTransform", "fields": { "anchorMin": [0, 0, 0], "anchorMax": [0, 0, 0], "pivot": [0, 0, 0],
          "anchoredPosition": [)" + std::to_string(x) + ", " + std::to_string(y) + R"(, 0], "sizeDelta": [)" +
           std::to_string(w) + ", " + std::to_string(h) + R"(, 0] } })" + (components.empty() ? "" : ", " + components) +
           "] }";
}

// The colour is a JSON array as text, in linear values. Without a sprite the field is left out
// altogether and the image draws as a plain rectangle.
std::string image(const std::string& colour, const std::string& sprite = "") {
    return R"({ "type": "Image", "fields": { "color": )" + colour +
           (sprite.empty() ? "" : R"(, "sprite": ")" + sprite + R"(")") + " } }";
}

std::string canvas(const std::string& name, int sortingOrder, const std::string& children) {
    return R"({ "name": ")" + name + R"(", "components": [{ "type": "Canvas", "fields": { "sortingOrder": )" +
           std::to_string(sortingOrder) + R"( } }], "children": [)" + children + "] }";
}

// Black background, no antialiasing and no post-processing: whatever is not black in a read-back
// was drawn by the pass under test, and its colours are not altered afterwards.
const std::string kCamera = R"({ "name": "Camera", "position": [0, 0, 3], "components": [{ "type": "Camera",
    "fields": { "isMain": true, "fieldOfView": 50, "antialiasing": 0, "postProcessing": false,
                "background": [0, 0, 0, 1] } }] })";

// The comma goes before each object but the first, so an empty list still gives a valid scene.
// Tests that need a service in place before their real scene loads start from that empty one.
std::string scene(const std::vector<std::string>& objects) {
    std::string s = R"({ "objects": [)";
    for (size_t i = 0; i < objects.size(); ++i) s += (i ? ",\n" : "\n") + objects[i];
    return s + "\n] }";
}

// A GL context, a world on one scene and the overlay with its texture cache.
class Stage {
public:
    // The order matters: the scene is written before the world loads it, the screen size is set
    // before the layout is used, and the texture cache and overlay need a live GL context.
    // Failures are EXPECTs because gtest's ASSERT macros return from the function, which a
    // constructor does not allow.
    Stage(bool gles, fltest::TempContent& content, const std::string& json) : ctx_(gles, kWidth, kHeight) {
        EXPECT_EQ(ctx_.error(), "");
        content.scene("Stage", json);
        world_ = std::make_unique<fl::World>(content.content());
        world_->inputFeed().setScreenSize({static_cast<float>(kWidth), static_cast<float>(kHeight)});
        EXPECT_TRUE(world_->loadSceneNow("Stage")) << world_->lastLoadError();
        textures_ = std::make_unique<fl::TextureCache>(ctx_.gl());
        overlay_ = std::make_unique<fl::Overlay>();
        std::string error;
        EXPECT_TRUE(overlay_->init(ctx_.gl(), *world_, *textures_, error)) << error;
        // One step before the first drawing lets the scene get going; the particle test, for one,
        // finds its burst already emitted when the constructor returns.
        world_->step(1.0f / 60.0f);
    }
    // The overlay goes first because it was set up with the texture cache, then the cache, both
    // while the GL context still exists to release their objects.
    ~Stage() {
        overlay_.reset();
        textures_.reset();
    }

    fl::World& world() { return *world_; }
    fl::Overlay& overlay() { return *overlay_; }
    fl::GlApi& gl() { return ctx_.gl(); }
    template <typename T>
    T* find(const std::string& object) {
        // An unknown name fails the test by that name and gives null, so the log shows which
        // object was not found.
        fl::GameObject* o = world_->findAny(object);
        EXPECT_NE(o, nullptr) << object;
        return o ? o->getComponent<T>() : nullptr;
    }

    // Clears the window to black, lets `draw` run and reads the window back.
    Frame frame(const std::function<void()>& draw) {
        fl::GlApi& gl = ctx_.gl();
        // The state is set anew for each picture because a pass may leave it changed. The two
        // masks matter most: glClear obeys them, so with a depth or colour mask left off the old
        // contents would survive the clear and leak into this picture.
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.Viewport(0, 0, kWidth, kHeight);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.DepthMask(GL_TRUE);
        gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw();
        return fltest::readBack(gl, kWidth, kHeight);
    }
    // The canvases after one more frame step.
    Frame canvases() {
        // The step comes first so that changes a test has just made to components are taken up
        // before drawing. Each call therefore also moves the world's time on by a sixtieth of a
        // second.
        world_->step(1.0f / 60.0f);
        return frame([&] { overlay_->drawCanvases(*world_, kWidth, kHeight); });
    }
    // Particles and world labels as the main camera sees them, into the window with its depth buffer.
    Frame worldPass() {
        // The camera is fetched after the step, so its matrices belong to the same moment as the
        // particles and labels. The projection takes the window size for its aspect ratio of 200
        // to 120.
        world_->step(1.0f / 60.0f);
        const fl::Camera* camera = fl::Camera::main(*world_);
        EXPECT_NE(camera, nullptr);
        const fl::Vec2 screen(kWidth, kHeight);
        return frame([&] {
            overlay_->drawParticles(*world_, *camera, camera->viewMatrix(), camera->projectionMatrix(screen));
            overlay_->drawTextLabels(*world_, *camera, camera->viewMatrix(), camera->projectionMatrix(screen));
        });
    }

private:
    // Members are destroyed in reverse order, so the context, declared first, outlives everything
    // that uses it. Keep it at the top.
    fltest::GlTestContext ctx_;
    std::unique_ptr<fl::World> world_;
    std::unique_ptr<fl::TextureCache> textures_;
    std::unique_ptr<fl::Overlay> overlay_;
};

class OverlayTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder with the game's fonts and UI pictures copied in, so
    // files written by one test do not reach another.
    void SetUp() override { content_.copyGame({"fonts", "ui"}); }
    fltest::TempContent content_;
};

// The parameter is the `gles` flag of the stage: these tests run once on desktop GL and once on
// GLES, and must give the same picture on both.
class OverlayOnBoth : public OverlayTest, public ::testing::WithParamInterface<bool> {};

// ---------------------------------------------------------------- canvases

TEST_P(OverlayOnBoth, ImageFillsItsRectangleOnlyAndBlendsByAlpha) {
    Stage stage(GetParam(), content_,
                scene({canvas("Canvas", 0,
                              uiObject("Red", 20, 10, 40, 30, image("[1, 0, 0, 1]")) + "," +
                                  uiObject("Glass", 40, 20, 40, 30, image("[0, 0, 1, 0.5]")))}));
    // Red covers x 20..60 and y 10..40, the glass x 40..80 and y 20..50. So (25, 15) is red alone,
    // (50, 30) lies in the overlap and (70, 45) is glass over the bare ground.
    const Frame f = stage.canvases();
    EXPECT_TRUE(near(f.at(25, 15), 255, 0, 0)) << int(f.at(25, 15)[0]);
    // Half-transparent blue over red, and over the black ground.
    EXPECT_TRUE(near(f.at(50, 30), 128, 0, 128, 4));
    // Half of 255 is 128, which shows that the blend works on display values: mixing the same
    // colours in linear light would come out near 188.
    EXPECT_TRUE(near(f.at(70, 45), 0, 0, 128, 4));
    // Just outside every edge the ground shows.
    for (auto [x, y] : {std::pair{18, 15}, {25, 8}, {25, 41}, {82, 30}, {50, 52}, {150, 100}})
        EXPECT_TRUE(near(f.at(x, y), 0, 0, 0)) << x << "," << y;
    EXPECT_EQ(stage.world().errorCount(), 0);
}

TEST_F(OverlayTest, TintMultipliesTheSprite) {
    Stage stage(false, content_,
                scene({canvas("Canvas", 0, uiObject("Icon", 50, 10, 100, 100, image("[1, 1, 1, 1]", "ui/tool_multimeter.png")))}));
    // The picture with a white tint serves as the reference. The tinted one is compared with it
    // pixel by pixel, so the test needs no knowledge of what the sprite looks like.
    const Frame plain = stage.canvases();
    // Linear 0.214 is display 0.5: green halves, blue goes.
    stage.find<fl::Image>("Icon")->color = fl::Color(1.0f, 0.214f, 0.0f, 1.0f);
    const Frame tinted = stage.canvases();
    int lit = 0, mismatched = 0, colours = 0;
    std::vector<int> seen;
    for (int y = 10; y < 110; ++y)
        for (int x = 50; x < 150; ++x) {
            const uint8_t* a = plain.at(x, y);
            const uint8_t* b = tinted.at(x, y);
            if (a[0] + a[1] + a[2] > 150) ++lit;
            const int key = a[0] << 16 | a[1] << 8 | a[2];
            // The list stops at 100 colours to keep the linear search short; the check below needs
            // just over 20.
            if (std::find(seen.begin(), seen.end(), key) == seen.end() && seen.size() < 100) seen.push_back(key);
            // Red must stay, green must halve and blue must vanish, each within 3: a green of 200
            // has to come out between 97 and 103.
            if (std::abs(b[0] - a[0]) > 3 || std::abs(b[1] - a[1] / 2) > 3 || b[2] > 3) ++mismatched;
        }
    colours = static_cast<int>(seen.size());
    EXPECT_GT(lit, 1000);      // the sprite is there ...
    EXPECT_GT(colours, 20);    // ... as a picture, not a plain rectangle
    EXPECT_EQ(mismatched, 0);
    EXPECT_EQ(stage.world().errorCount(), 0);
}

struct OrderCase {
    int red, blue;
    bool redOnTop;
};

TEST_F(OverlayTest, HigherSortingOrderDrawsOnTopAndTiesGoByScene) {
    // The red canvas is listed first in the scene each time. 1 over 0 and -3 over -5 put red on
    // top, 0 under 1 puts blue there, and the tie at 0 goes to blue because it comes later in the
    // scene.
    for (const OrderCase& c : {OrderCase{1, 0, true}, OrderCase{0, 1, false}, OrderCase{0, 0, false},
                               OrderCase{-3, -5, true}}) {
        SCOPED_TRACE(std::to_string(c.red) + " vs " + std::to_string(c.blue));
        Stage stage(false, content_,
                    scene({canvas("RedCanvas", c.red, uiObject("Red", 20, 20, 80, 60, image("[1, 0, 0, 1]"))),
                           canvas("BlueCanvas", c.blue, uiObject("Blue", 60, 40, 80, 60, image("[0, 0, 1, 1]")))}));
        const Frame f = stage.canvases();
        // Red covers x 20..100 and y 20..80, blue x 60..140 and y 40..100. The first two points
        // lie in one square alone and show that both are drawn; (80, 60) is the middle of the
        // overlap and tells which is on top.
        EXPECT_TRUE(near(f.at(30, 30), 255, 0, 0));
        EXPECT_TRUE(near(f.at(130, 90), 0, 0, 255));
        EXPECT_TRUE(c.redOnTop ? near(f.at(80, 60), 255, 0, 0) : near(f.at(80, 60), 0, 0, 255));
    }
}

TEST_F(OverlayTest, ChildrenDrawOverTheirParentInSceneOrder) {
    // The children's positions count from the panel's bottom left corner at (20, 10): green lands
    // on x 20..80 and y 10..70, blue on x 50..110 and y 40..100. The point (70, 60) lies in both.
    const std::string children = uiObject("Green", 0, 0, 60, 60, image("[0, 1, 0, 1]")) + "," +
                                 uiObject("Blue", 30, 30, 60, 60, image("[0, 0, 1, 1]"));
    Stage stage(false, content_,
                scene({canvas("Canvas", 0, uiObject("Panel", 20, 10, 150, 100, image("[1, 0, 0, 1]"),
                                                    R"("children": [)" + children + "], "))}));
    const Frame f = stage.canvases();
    EXPECT_TRUE(near(f.at(160, 100), 255, 0, 0));  // the panel
    EXPECT_TRUE(near(f.at(30, 20), 0, 255, 0));    // its first child, placed inside it
    EXPECT_TRUE(near(f.at(70, 60), 0, 0, 255));    // the second over the first
}

TEST_F(OverlayTest, InactiveObjectsDisabledCanvasesAndImagesDrawNothing) {
    const std::string children = uiObject("Square", 10, 10, 60, 60, image("[1, 1, 1, 1]"));
    // Each case turns off one thing. "shown" changes nothing and is the control: without it, a
    // scene that never drew at all would pass the others.
    const std::vector<std::pair<const char*, std::function<void(Stage&)>>> cases = {
        {"shown", [](Stage&) {}},
        {"object inactive", [](Stage& s) { s.world().findAny("Square")->setActive(false); }},
        {"parent inactive", [](Stage& s) { s.world().findAny("Panel")->setActive(false); }},
        {"canvas disabled", [](Stage& s) { s.find<fl::Canvas>("Canvas")->setEnabled(false); }},
        {"image disabled", [](Stage& s) { s.find<fl::Image>("Square")->setEnabled(false); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        // A new stage for each case keeps one case's change from carrying over. The panel has no
        // image of its own, so any lit pixel comes from the square.
        Stage stage(false, content_,
                    scene({canvas("Canvas", 0, uiObject("Panel", 20, 20, 100, 80, "", R"("children": [)" + children + "], "))}));
        change(stage);
        const Frame f = stage.canvases();
        // The square is 60 by 60 pixels, so the control must light exactly 3600. That also shows
        // that its edges fall on whole pixels with nothing clipped.
        EXPECT_EQ(f.bright(), std::string(name) == "shown" ? 3600 : 0);
    }
}

// The alignment number is three times the row plus the column: 5 is 3 * 1 + 2, the middle row at
// the right.
struct TextCase {
    int alignment;
    int column;  // 0 left, 1 centre, 2 right
    int row;     // 0 upper, 1 middle, 2 lower
};

TEST_P(OverlayOnBoth, TextDrawsInsideItsRectangleWhereItsAlignmentPutsIt) {
    // The rectangle: x 20..180, y 20..100.
    const auto label = [](int alignment, const std::string& text) {
        return uiObject("Label", 20, 20, 160, 80,
                        R"({ "type": "Text", "fields": { "text": ")" + text + R"(", "fontSize": 20,
                             "color": [1, 1, 1, 1], "alignment": )" + std::to_string(alignment) + " } }");
    };
    for (const TextCase& c : {TextCase{0, 0, 0}, TextCase{4, 1, 1}, TextCase{8, 2, 2}, TextCase{3, 0, 1},
                              TextCase{5, 2, 1}}) {
        SCOPED_TRACE(c.alignment);
        Stage stage(GetParam(), content_, scene({canvas("Canvas", 0, label(c.alignment, "Fuse"))}));
        const Frame f = stage.canvases();
        const int inside = f.count(20, 20, 180, 100, [](const uint8_t* p) { return p[0] > 128; });
        EXPECT_GT(inside, 60);
        // Ink outside the rectangle is the total minus the ink inside. The threshold is lower than
        // above so that faint smoothed edges of letters that spill over are caught as well.
        EXPECT_EQ(f.bright(64) - f.count(20, 20, 180, 100, [](const uint8_t* p) { return p[0] > 64; }), 0);
        // With ink about 45 wide, left alignment puts its middle near 20 + 22 = 42 and right
        // alignment near 180 - 22 = 158. Vertically the upper row has the larger y, because y runs
        // upwards.
        const fl::Vec2 centre = f.centroid();
        // About 45 pixels wide and 15 high: its middle sits by the rectangle's edge or middle.
        const float wantX = c.column == 0 ? 42.0f : c.column == 1 ? 100.0f : 158.0f;
        const float wantY = c.row == 0 ? 86.0f : c.row == 1 ? 60.0f : 30.0f;
        EXPECT_NEAR(centre.x, wantX, 6.0f);
        EXPECT_NEAR(centre.y, wantY, 6.0f);
        EXPECT_EQ(stage.world().errorCount(), 0);
    }
    // A line break makes a second line below: taller ink, centred lower than the first line alone.
    Stage one(GetParam(), content_, scene({canvas("Canvas", 0, label(1, "Fuse"))}));
    // The doubled backslash leaves a JSON escape in the scene text, which the JSON parser turns
    // into the line break. A real newline in the C++ string would be a raw control character,
    // which JSON strings do not allow.
    Stage two(GetParam(), content_, scene({canvas("Canvas", 0, label(1, "Fuse\\nlab"))}));
    const Frame a = one.canvases(), b = two.canvases();
    EXPECT_GT(b.bright(), a.bright());
    EXPECT_LT(b.centroid().y, a.centroid().y - 6.0f);
    // Alignment 1 is the upper row, centred, so the first line stays above y 75 in both pictures.
    // Ink below that height can come only from the second line, and the single-line label has none
    // there.
    EXPECT_GT(b.count(20, 20, 180, 75, [](const uint8_t* p) { return p[0] > 128; }), 20);
    EXPECT_EQ(a.count(20, 20, 180, 75, [](const uint8_t* p) { return p[0] > 128; }), 0);
}

TEST_F(OverlayTest, SliderFillGrowsWithItsValue) {
    Stage stage(false, content_,
                scene({canvas("Canvas", 0, uiObject("Volume", 20, 40, 160, 24,
                                                    R"({ "type": "Slider", "fields": { "minValue": 0, "maxValue": 2 } })"))}));
    // The slider's parts are told apart by colour: amber, with middling green and little blue, is
    // the fill, and near-white is the handle. The two ranges do not overlap, so no pixel counts as
    // both.
    const auto amber = [](const uint8_t* p) { return p[0] > 200 && p[1] > 130 && p[1] < 200 && p[2] < 100; };
    const auto light = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    // Starts at -1 so that the strict comparison in the loop accepts an empty fill at the minimum
    // value: 0 > -1. From then on each larger value must show more amber.
    int lastFill = -1;
    for (float value : {0.0f, 0.5f, 1.5f, 2.0f}) {
        SCOPED_TRACE(value);
        stage.find<fl::Slider>("Volume")->setValueWithoutNotify(value);
        const Frame f = stage.canvases();
        const int fill = f.count(0, 0, kWidth, kHeight, amber);
        EXPECT_GT(fill, lastFill);
        lastFill = fill;
        // The handle stands where the engine puts the value on the track.
        const float handleX = stage.find<fl::Slider>("Volume")->screenPointFor(value).x;
        float sum = 0.0f;
        int n = 0;
        for (int y = 40; y < 64; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (light(f.at(x, y))) {
                    sum += static_cast<float>(x);
                    ++n;
                }
        ASSERT_GT(n, 0);
        // The mean is taken over column indices, while the handle's position is a screen
        // coordinate. A handle covering columns 95 to 104 spans 95 to 105 with its middle at 100,
        // but its mean index is 99.5, hence the half pixel.
        EXPECT_NEAR(sum / static_cast<float>(n), handleX - 0.5f, 2.0f);
        // Nothing outside the slider's rectangle.
        EXPECT_EQ(f.count(0, 0, kWidth, 40, [](const uint8_t* p) { return p[0] + p[1] + p[2] > 0; }), 0);
    }
    EXPECT_GT(lastFill, 1000);
}

TEST(OverlayFont, MissingFontIsOneErrorAndImagesStillDraw) {
    fltest::TempContent content;  // no fonts folder
    Stage stage(false, content,
                scene({canvas("Canvas", 0,
                              uiObject("Red", 20, 10, 40, 30, image("[1, 0, 0, 1]")) + "," +
                                  uiObject("Label", 80, 10, 100, 40,
                                           R"({ "type": "Text", "fields": { "text": "Boom", "color": [1, 1, 1, 1] } })")),
                       R"({ "name": "Sign", "components": [{ "type": "TextLabel", "fields": { "text": "Boom" } }] })",
                       kCamera}));
    Frame f;
    // Each round asks for the font in both passes, once for the world label and once for the UI
    // text. Three rounds with a single error in total show that the failure is remembered and not
    // reported again on each frame.
    for (int i = 0; i < 3; ++i) {
        stage.worldPass();
        f = stage.canvases();
    }
    EXPECT_EQ(stage.world().errorCount(), 1);
    EXPECT_TRUE(near(f.at(40, 25), 255, 0, 0));
    // The text's rectangle stays fully black: without a font nothing is drawn in place of the
    // letters, while the red image in the same canvas is unaffected.
    EXPECT_EQ(f.count(80, 10, 180, 50, [](const uint8_t* p) { return p[0] + p[1] + p[2] > 0; }), 0);
}

// ---------------------------------------------------------------- world space

TEST_P(OverlayOnBoth, WorldLabelShowsWhereTheCameraSeesIt) {
    const auto sign = [](const std::string& position, int alignment) {
        return R"({ "name": "Sign", "position": )" + position + R"(, "components": [{ "type": "TextLabel", "fields": {
            "text": "8888", "fontSize": 10, "characterSize": 0.4, "color": [1, 1, 1, 1], "alignment": )" +
               std::to_string(alignment) + " } }] }";
    };
    // These alignments are numbered for a world label, not like the UI text's: 0 makes the text
    // run right from the object's origin, 1 centres it there and 2 makes it end there.
    struct Case {
        const char* position;
        int alignment;
    };
    for (const Case& c : {Case{"[0, 0, 0]", 1}, Case{"[-0.8, 0.4, 0]", 1}, Case{"[-0.8, 0, 0]", 0}, Case{"[0.8, 0, 0]", 2}}) {
        SCOPED_TRACE(c.position);
        Stage stage(GetParam(), content_, scene({kCamera, sign(c.position, c.alignment)}));
        const Frame f = stage.worldPass();
        EXPECT_GT(f.bright(), 100);
        const fl::Camera* camera = fl::Camera::main(stage.world());
        // The expected place comes from the camera's own projection of the object's position
        // instead of fixed pixels, so the test checks that the overlay and the camera agree.
        const fl::Vec3 origin = camera->worldToScreenPoint(stage.world().findAny("Sign")->transform().position(),
                                                           fl::Vec2(kWidth, kHeight));
        const fl::Vec2 centre = f.centroid();
        // The block is centred on the origin vertically; centred or starting there horizontally.
        EXPECT_NEAR(centre.y, origin.y, 4.0f);
        if (c.alignment == 1) {
            EXPECT_NEAR(centre.x, origin.x, 4.0f);
        } else if (c.alignment == 0) {
            // The margin of 10 pixels is well beyond the tolerance of 4 for centred text, so a
            // label that ignored its alignment would fail here.
            EXPECT_GT(centre.x, origin.x + 10.0f);
        } else {
            EXPECT_LT(centre.x, origin.x - 10.0f);
        }
        EXPECT_EQ(stage.world().errorCount(), 0);
    }
}

TEST_F(OverlayTest, ParticleBurstBrightensAroundTheEmitter) {
    // With no steady emission and no looping, the burst is the sole source of particles. A
    // lifetime of 5 seconds and a low speed keep them alive and close to the emitter for the few
    // frames the test draws.
    const std::string sparks = R"({ "name": "Sparks", "position": [0.6, 0.2, 0], "components": [{ "type": "ParticleSystem",
        "fields": { "burstCount": 30, "emissionRate": 0, "looping": false, "lifetime": 5, "speed": 0.3,
                    "size": 0.4, "color": [1, 0.4, 0.1, 0.2] } }] })";
    Stage stage(false, content_, scene({kCamera, sparks}));
    auto* system = stage.find<fl::ParticleSystem>("Sparks");
    ASSERT_GT(system->particleCount(), 0);
    const fl::Camera* camera = fl::Camera::main(stage.world());
    const fl::Vec3 at = camera->worldToScreenPoint(fl::Vec3(0.6f, 0.2f, 0.0f), fl::Vec2(kWidth, kHeight));
    const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
    const auto around = [&](const Frame& f) {
        // The box is 20 by 20 pixels around the emitter, so there are at most 400 pixels to count.
        return f.count(x - 10, y - 10, x + 10, y + 10, [](const uint8_t* p) { return p[0] > 60; });
    };
    const Frame burst = stage.worldPass();
    EXPECT_GT(around(burst), 100);
    // Warm, as its colour: red outweighs blue around the emitter.
    int red = 0, blue = 0;
    // Used as a loop over the box, not as a count: the lambda adds up the channels and its result
    // is ignored.
    burst.count(x - 10, y - 10, x + 10, y + 10, [&](const uint8_t* p) { red += p[0]; blue += p[2]; return true; });
    // Red must exceed blue by more than a quarter: a blue sum of 400 needs a red one above 500.
    // This rules out grey or white sparks, which would pass the brightness check.
    EXPECT_GT(red, blue + blue / 4);
    EXPECT_EQ(burst.count(0, 0, 30, 30, [](const uint8_t* p) { return p[0] > 0; }), 0);  // far away: nothing
    // Gone when the system is disabled, or when its particles are.
    system->setEnabled(false);
    EXPECT_EQ(around(stage.worldPass()), 0);
    system->setEnabled(true);
    // The system is enabled again first, so that the empty picture is due to the cleared particles
    // and not to the switch tested just before. With no emission, no new ones appear in the next
    // step.
    system->clear();
    EXPECT_EQ(around(stage.worldPass()), 0);
}

// ---------------------------------------------------------------- videos

// Pictures made by the test instead of a decoder.
class StubVideo final : public fl::VideoService {
public:
    // Reports the size of the current picture, so `fill` has to be called before the player opens
    // its file. It never reads the file and never fails.
    bool open(fl::VideoPlayer&, fl::MediaInfo& info, std::string&) override {
        info.hasVideo = true;
        info.duration = 10.0;
        info.width = frame.width;
        info.height = frame.height;
        info.frameRate = 25.0;
        return true;
    }
    bool frameReady(const fl::VideoPlayer&) const override { return true; }
    void play(fl::VideoPlayer&) override {}
    void pause(fl::VideoPlayer&) override {}
    void show(fl::VideoPlayer&) override {}
    void close(fl::VideoPlayer&) override {}
    // Null stands for having no picture at all, as on a machine without video output. The pointer
    // leads into this object and changes with the next `fill`.
    const fl::VideoFrame* currentFrame(const fl::VideoPlayer&) const override { return showing ? &frame : nullptr; }

    void fill(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
        // Sets each byte to 255 first; the loop then overwrites three of every four, which leaves
        // alpha opaque.
        pixels.assign(static_cast<size_t>(w * h * 4), 255);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = r;
            pixels[i + 1] = g;
            pixels[i + 2] = b;
        }
        frame.width = w;
        frame.height = h;
        // Taken again on each call because `assign` may have moved the storage. The serial is
        // deliberately left alone here: callers set it themselves, to show what happens when the
        // pixels change and it does not.
        frame.rgba = pixels.data();
    }
    std::vector<uint8_t> pixels;
    fl::VideoFrame frame;
    bool showing = true;
};

TEST_P(OverlayOnBoth, VideoPictureCoversTheScreenAndUploadsOnlyNewSerials) {
    auto service = std::make_unique<StubVideo>();
    // The world takes over the service below, so this plain pointer is how the test goes on
    // changing pictures. It is good for as long as the stage lives.
    StubVideo* stub = service.get();
    stub->fill(4, 2, 255, 0, 0);
    stub->frame.serial = 1;
    const std::string player = R"({ "name": "Screen", "components": [{ "type": "VideoPlayer", "fields": {
        "file": "video/stub.webm", "renderOverScene": true } }] })";
    content_.file("video/stub.webm", "stub");
    content_.scene("Video", scene({kCamera, player}));
    // The service goes in before the scene starts, as the backend does.
    Stage stage(GetParam(), content_, scene({}));
    stage.world().setService<fl::VideoService>(std::move(service));
    ASSERT_TRUE(stage.world().loadSceneNow("Video")) << stage.world().lastLoadError();
    stage.world().step(1.0f / 60.0f);
    ASSERT_TRUE(stage.find<fl::VideoPlayer>("Screen")->isPlaying());
    const fl::Camera& camera = *fl::Camera::main(stage.world());
    // The flag picks the pass, over or behind the scene; a player is drawn only in the pass that
    // matches its `renderOverScene`.
    const auto over = [&] { return stage.frame([&] { stage.overlay().drawVideos(stage.world(), camera, true, kWidth, kHeight); }); };
    const auto behind = [&] { return stage.frame([&] { stage.overlay().drawVideos(stage.world(), camera, false, kWidth, kHeight); }); };

    Frame f = over();
    // All 24000 pixels must be red, although the picture is 2 to 1 and the window 5 to 3: no bars
    // are left at the sides.
    EXPECT_EQ(f.count(0, 0, kWidth, kHeight, [](const uint8_t* p) { return near(p, 255, 0, 0); }), kWidth * kHeight);
    EXPECT_EQ(behind().bright(10), 0);  // not the pass this player is drawn in

    // New pixels under the same serial are not uploaded again; a new serial is.
    stub->fill(4, 2, 0, 255, 0);
    // Still red although the pixels are green by now: the texture is kept while the serial stays
    // at 1. Moving it to 2 is what brings the green in.
    EXPECT_TRUE(near(over().at(100, 60), 255, 0, 0));
    stub->frame.serial = 2;
    EXPECT_TRUE(near(over().at(100, 60), 0, 255, 0));
    // A new picture size, and rows from the top: the top row shows at the top of the screen.
    stub->fill(2, 2, 0, 0, 255);
    // Eight bytes are two RGBA pixels, the complete first row of the 2 by 2 picture. It turns
    // white while the second row stays blue, so a picture drawn upside down would swap the two
    // checks that follow.
    std::fill_n(stub->pixels.begin(), 8, uint8_t{255});
    stub->frame.serial = 3;
    f = over();
    EXPECT_TRUE(near(f.at(100, 5), 0, 0, 255)) << int(f.at(100, 5)[0]) << " " << int(f.at(100, 5)[1]) << " " << int(f.at(100, 5)[2]);
    EXPECT_TRUE(near(f.at(100, kHeight - 5), 255, 255, 255));

    // The player behind the scene draws in the other pass; no picture (headless) draws nothing.
    stage.find<fl::VideoPlayer>("Screen")->renderOverScene = false;
    EXPECT_EQ(over().bright(10), 0);
    EXPECT_GT(behind().bright(10), 1000);
    stub->showing = false;
    EXPECT_EQ(behind().bright(10), 0);
    EXPECT_EQ(stage.world().errorCount(), 0);
}

TEST_F(OverlayTest, VideoShowsOnlyOnItsTargetCamera) {
    auto service = std::make_unique<StubVideo>();
    StubVideo* stub = service.get();
    stub->fill(2, 2, 255, 255, 255);
    stub->frame.serial = 1;
    Stage stage(false, content_, scene({}));
    stage.world().setService<fl::VideoService>(std::move(service));
    content_.file("video/a.webm", "stub");
    content_.file("video/b.webm", "stub");
    // The first player names no camera and so belongs to the main one; the second names "Side".
    // Both show white pictures, so the amount of white tells whether a camera drew anything.
    content_.scene("Two", scene({kCamera, R"({ "name": "Side", "components": [{ "type": "Camera", "fields": { "depth": 1 } }] })",
                                 R"({ "name": "Main", "components": [{ "type": "VideoPlayer", "fields": { "file": "video/a.webm" } }] })",
                                 R"({ "name": "OnSide", "components": [{ "type": "VideoPlayer", "fields": {
                                     "file": "video/b.webm", "targetCamera": "Side" } }] })"}));
    ASSERT_TRUE(stage.world().loadSceneNow("Two")) << stage.world().lastLoadError();
    stage.world().step(1.0f / 60.0f);
    auto* side = stage.find<fl::Camera>("Side");
    auto* main = fl::Camera::main(stage.world());
    ASSERT_TRUE(side && main && side != main);
    auto* onSide = stage.find<fl::VideoPlayer>("OnSide");
    ASSERT_EQ(onSide->camera(), side);
    const auto drawn = [&](const fl::Camera& camera) {
        return stage.frame([&] { stage.overlay().drawVideos(stage.world(), camera, false, kWidth, kHeight); }).bright();
    };
    EXPECT_EQ(drawn(*main), kWidth * kHeight);
    EXPECT_EQ(drawn(*side), kWidth * kHeight);
    // With the main camera's player gone, that camera must draw nothing even though the other
    // player is still running. This is the step that proves that pictures do not spill over to
    // other cameras.
    stage.world().findAny("Main")->setActive(false);
    EXPECT_EQ(drawn(*main), 0);
    EXPECT_EQ(drawn(*side), kWidth * kHeight);
}

// A real decoder's pictures reach the screen: the test pattern, in many colours, behind the scene.
TEST_F(OverlayTest, DecodedVideoDrawsBehindTheScene) {
    content_.copyGame({"video"});
    Stage stage(false, content_, scene({}));
    stage.world().setService<fl::VideoService>(std::make_unique<fl::FfmpegVideoService>(stage.world()));
    content_.scene("Video", scene({kCamera, R"({ "name": "Screen", "components": [{ "type": "VideoPlayer",
        "fields": { "file": "video/pattern.webm", "isLooping": true } }] })"}));
    ASSERT_TRUE(stage.world().loadSceneNow("Video")) << stage.world().lastLoadError();
    auto* player = stage.find<fl::VideoPlayer>("Screen");
    // The decoder runs on its own thread; the player's time waits for its first picture.
    for (int i = 0; i < 2000 && player->time() < 0.2; ++i) {
        stage.world().step(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(player->time(), 0.0);
    const fl::Camera& camera = *fl::Camera::main(stage.world());
    const Frame f = stage.frame([&] { stage.overlay().drawVideos(stage.world(), camera, false, kWidth, kHeight); });
    // Samples each third pixel both ways, 67 * 40 = 2680 in all, which is plenty to find more than
    // 20 colours and keeps the linear search cheap. A blank or single-coloured picture fails here.
    std::vector<int> colours;
    for (int y = 0; y < kHeight; y += 3)
        for (int x = 0; x < kWidth; x += 3) {
            const int key = f.at(x, y)[0] << 16 | f.at(x, y)[1] << 8 | f.at(x, y)[2];
            if (std::find(colours.begin(), colours.end(), key) == colours.end()) colours.push_back(key);
        }
    EXPECT_GT(colours.size(), 20u);
    EXPECT_GT(f.bright(64), kWidth * kHeight / 10);
    EXPECT_EQ(stage.world().errorCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Overlay, OverlayOnBoth, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Gles" : "Gl"; });

// ---------------------------------------------------------------- the whole frame

// Through the renderer: the label is hidden where a box stands in front of it, and the canvas lies over all.
TEST_F(OverlayTest, InTheFrameLabelsAreDepthTestedAndCanvasesLieOnTop) {
    // Black keeps the box out of the count of white pixels whatever the lighting, so it shows only
    // by what it hides.
    content_.file("materials/black.json", R"({ "color": [0, 0, 0] })");
    const std::string label = R"({ "name": "Sign", "components": [{ "type": "TextLabel", "fields": {
        "text": "HHHHHHHH", "fontSize": 10, "characterSize": 0.4, "color": [1, 1, 1, 1], "alignment": 1 } }] })";
    // The box spans x -0.8 to -0.2 and its middle is at z 1, between the camera at z 3 and the
    // label at z 0. It therefore covers the left part of the text.
    const std::string box = R"({ "name": "Box", "position": [-0.5, 0, 1], "components": [
        { "type": "MeshFilter", "fields": { "shape": "box", "size": [0.6, 0.6, 0.2] } },
        { "type": "MeshRenderer", "fields": { "materials": ["materials/black.json"] } }] })";
    content_.scene("Stage", scene({kCamera, label, box,
                                   canvas("Canvas", 0, uiObject("Corner", 0, 0, 30, 20, image("[0, 1, 0, 1]")))}));
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    fl::World world{content_.content()};
    world.inputFeed().setScreenSize({static_cast<float>(kWidth), static_cast<float>(kHeight)});
    ASSERT_TRUE(world.loadSceneNow("Stage")) << world.lastLoadError();
    // Declared after the context and the world, so it is destroyed before both.
    fl::Renderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.init(ctx.gl(), world, error)) << error;
    world.step(1.0f / 60.0f);
    renderer.render(world, kWidth, kHeight);
    const Frame f = fltest::readBack(ctx.gl(), kWidth, kHeight);

    const fl::Camera* camera = fl::Camera::main(world);
    const fl::Vec2 screen(kWidth, kHeight);
    // The box's right edge is its centre plus half its width: -0.5 + 0.3 = -0.2. Projected to the
    // screen it gives the column where the label should begin to show.
    const fl::Vec3 boxRight = camera->worldToScreenPoint(fl::Vec3(-0.2f, 0.0f, 1.0f), screen);
    const fl::Vec3 middle = camera->worldToScreenPoint(fl::Vec3(0.0f), screen);
    const int split = static_cast<int>(boxRight.x);
    const auto white = [](const uint8_t* p) { return p[0] > 180 && p[1] > 180 && p[2] > 180; };
    // The band of 30 rows around the label's middle takes in its letters and stays clear of the
    // green image, which ends at row 20. The two pixels left out on each side of the split allow
    // for rounding at the box's edge.
    const int y0 = static_cast<int>(middle.y) - 15, y1 = static_cast<int>(middle.y) + 15;
    EXPECT_GT(f.count(split + 2, y0, kWidth, y1, white), 100);  // the label's right half shows
    EXPECT_EQ(f.count(0, y0, split - 2, y1, white), 0);         // its left half is behind the box
    EXPECT_TRUE(near(f.at(10, 10), 0, 255, 0));
    EXPECT_EQ(world.errorCount(), 0);
}

} // namespace
