// A level played with the mouse through the desktop backend's window, as a player would: SDL button
// events at the pixels where the parts are seen, through the event queue, the input model, the HUD, the
// rig's input filter, the ray cast and the rule pass. The pictures of each ending are left in the working
// folder (build/tests under CTest) as mouse-<level>-<ending>.png.

#include <memory>
#include <string>

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include "bomb/BombRig.h"
#include "components/ActiveElement.h"
#include "components/WireContainer.h"
#include "platform/Engine.h"
#include "platform/sdl/SdlBackend.h"

namespace {

constexpr int kWidth = 960, kHeight = 540;

class MousePlay : public ::testing::Test {
protected:
    void open(const std::string& scene, int level, bool desktopServices = false) {
        fl::Log::setStdout(false);
        world_ = std::make_unique<fl::World>(fl::Content(FUSELAB_CONTENT_DIR));
        world_->prefs().setInt("currentLevel", level);
        world_->prefs().setInt("lastUnlockedLevel", level);
        fl::WindowOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.vsync = false;
        options.desktopServices = desktopServices;
        std::string error;
        backend_ = fl::SdlBackend::create(*world_, options, error);
        ASSERT_TRUE(backend_) << error;
        ASSERT_TRUE(world_->loadSceneNow(scene)) << world_->lastLoadError();
        frames(3);
    }
    void TearDown() override {
        if (backend_) backend_->detachWorld();
        world_.reset();
        backend_.reset();
    }
    void frames(int n) { fl::runFrames(*world_, *backend_, n); }

    // A left click at a pixel of the drawable (origin bottom left), as SDL reports it in window
    // coordinates (origin top left), with a frame after the press and after the release.
    void click(fl::Vec2 pixel) {
        const int x = static_cast<int>(pixel.x);
        const int y = backend_->drawableHeight() - 1 - static_cast<int>(pixel.y);
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.windowID = SDL_GetWindowID(backend_->window());
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
            SDL_Event motion{};
            motion.type = SDL_MOUSEMOTION;
            motion.motion.windowID = e.button.windowID;
            motion.motion.x = x;
            motion.motion.y = y;
            if (down) {
                ASSERT_EQ(SDL_PushEvent(&motion), 1) << SDL_GetError();
            }
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
            frames(1);
        }
        frames(1);
    }
    // Where the player sees an object, in drawable pixels: the middle point of a tube's path (a wire
    // segment bends away from its bounds' centre), else the middle of its mesh.
    fl::Vec2 seen(fl::GameObject& object) {
        fl::Vec3 local(0.0f);
        if (auto* filter = object.getComponent<fl::MeshFilter>()) {
            if (filter->path.size() >= 3) {
                const size_t middle = (filter->path.size() / 3 / 2) * 3;
                local = {filter->path[middle], filter->path[middle + 1], filter->path[middle + 2]};
            } else if (auto mesh = filter->mesh()) {
                local = (mesh->boundsMin + mesh->boundsMax) * 0.5f;
            }
        }
        const fl::Vec3 world = fl::Vec3(object.transform().localToWorld() * fl::Vec4(local, 1.0f));
        const fl::Vec3 p = fl::Camera::main(*world_)->worldToScreenPoint(world);
        EXPECT_GT(p.z, 0.0f) << object.name() << " is behind the camera";
        return {p.x, p.y};
    }
    fl::GameObject& innerSegment(int wireId) {
        fl::GameObject* found = nullptr;
        world_->visit([&](fl::GameObject& o) {
            auto* wire = o.getComponent<WireContainer>();
            if (wire && wire->id == wireId && wire->Segments.size() >= 3) found = wire->Segments[wire->Segments.size() / 2].get();
            return found == nullptr;
        });
        EXPECT_NE(found, nullptr) << "wire " << wireId;
        return *found;
    }
    fl::GameObject& element(int id) {
        fl::GameObject* found = nullptr;
        world_->visit([&](fl::GameObject& o) {
            auto* e = o.getComponent<ActiveElement>();
            if (e && e->id == id) found = &o;
            return found == nullptr;
        });
        EXPECT_NE(found, nullptr) << "element " << id;
        return *found;
    }
    fl::Vec2 control(const char* path) {
        return world_->findPath(path)->getComponent<fl::RectTransform>()->rect().center();
    }
    BombRig& rig() { return *world_->findComponent<BombRig>(); }
    bool canvasOn(const char* path) { return world_->findPath(path)->getComponent<fl::Canvas>()->enabled(); }
    void keepPicture(const std::string& name) {
        std::string error;
        EXPECT_TRUE(backend_->screenshot("mouse-" + name + ".png", error)) << error;
    }

    std::unique_ptr<fl::World> world_;
    std::unique_ptr<fl::SdlBackend> backend_;
};

TEST_F(MousePlay, Level4IsDefusedWithTheMouse) {
    open("Level_4", 4);
    click(control("LevelMenu/InGameUI/ToolButtonWireCutter"));
    EXPECT_EQ(rig().ToolsMode, 0);
    click(seen(innerSegment(3)));
    EXPECT_TRUE(rig().IsCutWire(3));
    EXPECT_EQ(rig().lastOutcome, 0);
    click(seen(element(2)));
    EXPECT_EQ(rig().lastOutcome, 1) << "defused";
    frames(2);
    EXPECT_TRUE(canvasOn("LevelMenu/WinView"));
    EXPECT_EQ(world_->prefs().getInt("lastUnlockedLevel"), 5);
    keepPicture("level4-defused");
}

// With the desktop's own video and sound, so the picture shows the explosion video under the lose view.
TEST_F(MousePlay, Level4ExplodesWithTheMouse) {
    open("Level_4", 4, true);
    click(seen(element(1)));
    EXPECT_EQ(rig().lastOutcome, 2) << "exploded";
    frames(2);
    EXPECT_TRUE(canvasOn("LevelMenu/LooseView"));
    EXPECT_EQ(world_->prefs().getInt("lastUnlockedLevel"), 4);
    // The lose view's controls come 2 s later, in real frames; give up after 2000 frames.
    fl::GameObject* controls = world_->findPath("LevelMenu/LooseView/LooseUI");
    for (int i = 0; i < 2000 && !controls->activeInHierarchy(); ++i) frames(1);
    EXPECT_TRUE(controls->activeInHierarchy());
    keepPicture("level4-exploded");
}

} // namespace
