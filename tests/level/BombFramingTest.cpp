// The level's view: at the start of every level and of the training, on every window shape the game
// is played in, the bomb is drawn whole on the screen and no on-screen control covers any of it; the
// pause, win and lose views stand clear of it the same way; the framing follows a resized window at
// once and leaves the player's zoom alone.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bomb/BombRig.h"
#include "level/BombFraming.h"
#include "level/InGameMenu.h"
#include "platform/Engine.h"
#include "support/WindowShapes.h"
#include "support/TestContent.h"

namespace {

using Shape = fltest::WindowShape;
constexpr const auto& kShapes = fltest::kWindowShapes;

std::vector<std::string> scenes() {
    std::vector<std::string> out;
    for (int n = 1; n <= 20; ++n) out.push_back("Level_" + std::to_string(n));
    out.push_back("Training");
    // The training's bench of four bombs, framed together.
    out.push_back("TrainingRigs");
    return out;
}

struct Control {
    std::string path;
    fl::Rect rect;
};

bool overlaps(const fl::Rect& a, const fl::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string text(const fl::Rect& r) { return fmt::format("({}, {}, {} x {})", r.x, r.y, r.width, r.height); }

class BombFramingTest : public ::testing::Test {
protected:
    void load(const std::string& scene, fl::Vec2 screen) {
        world.inputFeed().setScreenSize(screen);
        ASSERT_TRUE(world.loadSceneNow(scene)) << world.lastLoadError();
        run(2.0f / 60.0f);
        menu = world.find("LevelMenu")->getComponent<InGameMenu>();
        ASSERT_NE(menu, nullptr);
        framing = menu->gameObject().getComponent<BombFraming>();
        ASSERT_NE(framing, nullptr);
    }
    void run(float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += kFrame) world.step(kFrame);
    }

    // What is framed: the menu's rig, or the bench's bombs.
    std::vector<fl::Vec3> corners() const {
        std::vector<fl::Vec3> out;
        if (framing->frame.empty()) return BombFraming::partCorners(menu->rig()->gameObject());
        for (const fl::ObjectRef& o : framing->frame) {
            const std::vector<fl::Vec3> some = BombFraming::partCorners(*o.get());
            out.insert(out.end(), some.begin(), some.end());
        }
        return out;
    }

    // The projected box of every drawn part, screen pixels; every corner in front of the camera.
    fl::Rect bombRect() const {
        const fl::Camera* cam = menu->rig()->CameraObject.get();
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        const std::vector<fl::Vec3> points = corners();
        EXPECT_FALSE(points.empty());
        for (const fl::Vec3& p : points) {
            const fl::Vec3 s = cam->worldToScreenPoint(p);
            EXPECT_GT(s.z, cam->nearClip) << "a part behind the camera";
            x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }

    // Every control shown now (buttons, sliders, texts on enabled canvases) but the tool panels', which
    // the player drags over the bomb on purpose.
    std::vector<Control> controls() const {
        std::vector<fl::UIItem> items;
        fl::collectUI(world, items);
        std::vector<Control> out;
        const fl::GameObject* panels[] = {&menu->multi_meter_canvas->gameObject(), &menu->jamer_canvas->gameObject()};
        for (const fl::UIItem& item : items) {
            const fl::GameObject& o = *item.object;
            const fl::GameObject& canvas = item.canvas->gameObject();
            if (&canvas == panels[0] || &canvas == panels[1]) continue;
            const bool control = (o.getComponent<fl::Button>() && o.getComponent<fl::Button>()->enabled()) ||
                                 (o.getComponent<fl::Slider>() && o.getComponent<fl::Slider>()->enabled()) ||
                                 (o.getComponent<fl::Text>() && o.getComponent<fl::Text>()->enabled());
            if (const auto* rt = o.getComponent<fl::RectTransform>(); control && rt) out.push_back({o.path(), rt->rect()});
        }
        return out;
    }

    // The bomb lies on the screen and under no control.
    void expectClear(fl::Vec2 screen, const char* view) {
        SCOPED_TRACE(view);
        const fl::Rect bomb = bombRect();
        EXPECT_GE(bomb.x, 0.0f) << text(bomb);
        EXPECT_GE(bomb.y, 0.0f) << text(bomb);
        EXPECT_LE(bomb.x + bomb.width, screen.x) << text(bomb);
        EXPECT_LE(bomb.y + bomb.height, screen.y) << text(bomb);
        // Not a speck: at least a fifth of the screen's shorter side.
        EXPECT_GT(std::max(bomb.width, bomb.height), 0.2f * std::min(screen.x, screen.y)) << text(bomb);
        const std::vector<Control> shown = controls();
        EXPECT_FALSE(shown.empty());
        for (const Control& c : shown) EXPECT_FALSE(overlaps(bomb, c.rect)) << c.path << " " << text(c.rect) << " covers the bomb " << text(bomb);
    }

    static constexpr float kFrame = 1.0f / 30.0f;
    fl::LogCapture log{true};
    fl::World world{fl::Content(FUSELAB_CONTENT_DIR)};
    InGameMenu* menu = nullptr;
    BombFraming* framing = nullptr;
};

TEST_F(BombFramingTest, NoControlCoversTheBombInAnyViewOnAnyScreen) {
    for (const std::string& scene : scenes()) {
        for (const Shape& shape : kShapes) {
            SCOPED_TRACE(scene + " on " + shape.name);
            load(scene, shape.size);
            expectClear(shape.size, "play HUD");
            // The views move the bomb aside in a short glide; the panels stay as they were.
            menu->ChangeTool(2);
            menu->PauseGame();
            run(0.5f);
            expectClear(shape.size, "pause view with the jammer out");
            menu->PauseGame();
            run(0.5f);
            expectClear(shape.size, "play HUD again");
            menu->ShowWinView();
            run(0.5f);
            expectClear(shape.size, "win view");
            menu->ShowLooseView();
            run(2.5f);
            ASSERT_TRUE(menu->LooseUI->activeInHierarchy());
            expectClear(shape.size, "lose view with its controls");
            EXPECT_EQ(world.errorCount(), 0);
        }
    }
}

TEST_F(BombFramingTest, AResizedWindowIsFramedAtOnceAndTheZoomStaysThePlayers) {
    load("Level_16", kShapes[0].size);
    BombRig& rig = *menu->rig();
    fl::Camera& cam = *rig.CameraObject.get();
    const float designed = cam.fieldOfView;
    EXPECT_FLOAT_EQ(rig.CameraFieldOfView, designed) << "framing moves the camera, it does not zoom";
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        world.inputFeed().setScreenSize(shape.size);
        world.step(kFrame);
        expectClear(shape.size, "the frame after the resize");
        EXPECT_FLOAT_EQ(cam.fieldOfView, designed);
    }

    // The wheel zooms from the framed view, within the designer's limits; the camera does not move for it.
    const fl::Vec3 before = cam.transform().position();
    world.inputFeed().scroll({0, 2});
    world.step(kFrame);
    EXPECT_FLOAT_EQ(cam.fieldOfView, std::max(rig.CameraFieldOfViewMin, designed - 2.0f * rig.CameraZoomMultiplyer));
    run(0.5f);
    EXPECT_EQ(cam.transform().position(), before);
    // A view opening frames at the designed zoom, so closing it gives the player's zoom back as it was.
    const float zoomed = cam.fieldOfView;
    menu->PauseGame();
    run(0.5f);
    menu->PauseGame();
    run(0.5f);
    EXPECT_FLOAT_EQ(cam.fieldOfView, zoomed);
    EXPECT_EQ(cam.transform().position(), before);

    // Turning the bomb and then resizing frames the bomb as it was first framed, not as it is turned.
    world.inputFeed().setScreenSize(kShapes[4].size);
    world.step(kFrame);
    const fl::Vec3 upright = cam.transform().localPosition();
    const fl::Vec3 shift = cam.lensShift;
    rig.RotCamera({200, 150, 0});
    world.inputFeed().setScreenSize(kShapes[0].size);
    world.step(kFrame);
    world.inputFeed().setScreenSize(kShapes[4].size);
    world.step(kFrame);
    EXPECT_LT(glm::length(cam.transform().localPosition() - upright), 1e-4f);
    EXPECT_LT(glm::length(cam.lensShift - shift), 1e-5f);
}

TEST_F(BombFramingTest, TheTrainingsCameraIsFramedOnTheNextBombOnceItArrives) {
    load("Training", kShapes[0].size);
    fl::Camera& cam = *menu->rig()->CameraObject.get();
    const fl::Vec3 shift = cam.lensShift;
    const fl::Vec3 at = cam.transform().localPosition();
    // Just before the lesson moves on to the second bomb (when Bomb2 comes on the bench): the camera rig
    // glides over and the menu follows Bomb2 while it is on its way.
    auto* director = world.find("CM vcam1")->getComponent<fl::PlayableDirector>();
    ASSERT_TRUE(director->asset());
    double bomb2Arrives = 0.0;
    for (const fl::TimelineTrack& track : director->asset()->tracks)
        if (track.name == "Bomb2 on the bench" && track.clips.size() == 2) bomb2Arrives = track.clips[1].start;
    ASSERT_GT(bomb2Arrives, 1.0) << "the lesson brings Bomb2 on";
    director->setTime(bomb2Arrives - 0.35);
    menu->rig()->timelinePaused = false;
    fl::GameObject* cameraRig = world.find("CameraRig");
    bool followedBomb2 = false;
    for (int i = 0; i < 30 * 4; ++i) {
        world.step(kFrame);
        if (menu->GameControllerRig.get() != world.find("Bomb2")) continue;
        followedBomb2 = true;
        if (cameraRig->transform().position().x < 3.99f) {
            // Gliding: the view is the first bomb's, carried along.
            EXPECT_EQ(cam.lensShift, shift);
            EXPECT_EQ(cam.transform().localPosition(), at);
        }
    }
    ASSERT_TRUE(followedBomb2);
    EXPECT_NEAR(cameraRig->transform().position().x, 4.0f, 1e-3f);
    expectClear(kShapes[0].size, "at the second bomb");
}

TEST(BombFramingAlone, WithoutTheMenuItSaysSoOnceAndLeavesTheCameraAlone) {
    fl::LogCapture log{true};
    fltest::TempContent content;
    content.scene("Lonely", R"({"objects": [
      {"name": "Camera", "position": [0, 0, 3], "components": [{"type": "Camera"}]},
      {"name": "Framer", "components": [{"type": "BombFraming"}]}]})");
    fl::World world{content.content()};
    ASSERT_TRUE(world.loadSceneNow("Lonely"));
    for (int i = 0; i < 5; ++i) world.step(1.0f / 60.0f);
    EXPECT_EQ(world.errorCount(), 1);
    EXPECT_TRUE(log.contains("Framer:BombFraming: no InGameMenu on this object; the bomb is not framed"));
    EXPECT_EQ(world.find("Camera")->transform().localPosition(), fl::Vec3(0, 0, 3));
}

} // namespace
