#pragma once
// A level-like scene for the tool panels: the real level HUD template and bomb rigs named as a scene
// names them, in a temporary content folder. Controls are pressed and panels dragged through the real
// pointer path (input feed, UI events, the panels' drag handlers).

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bomb/BombRig.h"
#include "platform/Engine.h"
#include "support/TestContent.h"

namespace fltest {

inline constexpr float kFrame = 1.0f / 60.0f;

class PanelScene : public ::testing::Test {
protected:
    void SetUp() override { content.copyGame({"ui", "video", "prefabs"}); }

    // Loads a scene with rig objects `rigs` (names), the HUD controlling `controlled`, and `menuOverrides`
    // (more entries of the template's "overrides", written with a leading comma).
    void load(const std::vector<std::string>& rigs, const std::string& controlled,
              const std::string& menuOverrides = "") {
        std::string objects;
        for (const std::string& name : rigs) objects += R"({"name": ")" + name + R"(", "components": [{"type": "BombRig"}]},)";
        content.scene("Panels", R"({"objects": [)" + objects + R"(
            {"prefab": "LevelMenu", "overrides": {"": {"components": {"InGameMenu": {"GameControllerRig": ")" +
                                    controlled + R"("}}})" + menuOverrides + R"(}}]})");
        ASSERT_TRUE(world.loadSceneNow("Panels")) << world.lastLoadError();
        frame();
    }

    void frame() { world.step(kFrame); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    BombRig& rig(const char* name) { return *world.find(name)->getComponent<BombRig>(); }
    fl::GameObject& object(const std::string& path) {
        fl::GameObject* o = world.findPath("LevelMenu/" + path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    fl::RectTransform& rect(const std::string& path) { return *object(path).getComponent<fl::RectTransform>(); }
    fl::Image& image(const std::string& path) { return *object(path).getComponent<fl::Image>(); }
    fl::UIEvents& ui() { return world.service<fl::UIEvents>(); }

    // A player's tap on the control bound to `operation` (with `argument`).
    void press(const std::string& operation, const std::optional<std::string>& argument = std::nullopt) {
        const auto point = ui().buttonPoint(operation, argument);
        ASSERT_TRUE(point.has_value()) << "no reachable control bound to " << operation;
        world.inputFeed().pointerPress(*point);
        frame();
        world.inputFeed().pointerRelease(*point);
        frame();
    }
    void pointerDown(fl::Vec2 p) { world.inputFeed().pointerPress(p); frame(); }
    void pointerTo(fl::Vec2 p) { world.inputFeed().pointerMove(p); frame(); }
    void pointerUp(fl::Vec2 p) { world.inputFeed().pointerRelease(p); frame(); }

    // A point on the panel `path` that a press reaches on the panel itself (not on a button it carries).
    fl::Vec2 grip(const std::string& path) {
        fl::GameObject& panel = object(path);
        const fl::Rect r = rect(path).rect();
        for (float fy : {0.95f, 0.5f, 0.05f})
            for (float fx : {0.5f, 0.1f, 0.9f}) {
                const fl::Vec2 p(r.x + r.width * fx, r.y + r.height * fy);
                if (ui().hitTest(p) == &panel) return p;
            }
        ADD_FAILURE() << "no point of " << path << " reaches the panel itself";
        return r.center();
    }

    fl::LogCapture log{true};
    TempContent content;
    fl::World world{content.content()};
};

inline const std::string kMultimeterPanel = "MultiMeterCanvas/MultimeterPanel";
inline const std::string kJammerPanel = "JamerCanvas/JammerPanel";

} // namespace fltest
