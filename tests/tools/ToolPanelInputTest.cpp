// The tool panels against the bomb on a real level: a drag that starts on a panel moves the panel and
// never turns the bomb, even across it, and a tap on a panel lying over a wire touches no wire.

#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "bomb/BombRig.h"
#include "components/WireComponent.h"
#include "components/WireContainer.h"
#include "platform/Engine.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class ToolPanelInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.loadSceneNow("Level_1")) << world.lastLoadError();
        frame();
        rig = world.find("LevelRig")->getComponent<BombRig>();
        ASSERT_NE(rig, nullptr);
    }
    void frame() { world.step(kFrame); }
    fl::UIEvents& ui() { return world.service<fl::UIEvents>(); }
    void press(const std::string& operation, const std::string& argument) {
        const auto point = ui().buttonPoint(operation, argument);
        ASSERT_TRUE(point.has_value()) << operation;
        tap(*point);
    }
    void tap(fl::Vec2 p) {
        world.inputFeed().pointerPress(p);
        frame();
        world.inputFeed().pointerRelease(p);
        frame();
    }
    fl::Quat pivot() { return rig->CameraRotate->transform().rotation(); }

    // A screen point where the rig's tap ray hits a segment the cutters may cut.
    std::optional<fl::Vec2> cuttableSegmentPoint() {
        const fl::Vec2 screen = world.input().screenSize();
        for (float y = screen.y * 0.25f; y < screen.y * 0.75f; y += 6.0f)
            for (float x = screen.x * 0.25f; x < screen.x * 0.75f; x += 6.0f) {
                const auto hit = rig->RayCaster(fl::Vec3(x, y, 0.0f));
                fl::GameObject* o = hit ? hit->object.get() : nullptr;
                const auto* segment = o ? o->getComponent<WireComponent>() : nullptr;
                if (segment && segment->endSegmentRuleAllows() && !ui().hitTest({x, y})) {
                    target = segment->container();
                    return fl::Vec2(x, y);
                }
            }
        return std::nullopt;
    }

    // Drags the panel `path` from a point on it to `to` in steps, checking every frame that the bomb
    // neither turns nor starts a turn.
    void dragPanelTo(const std::string& path, fl::Vec2 to) {
        fl::GameObject* panel = world.findPath(path);
        ASSERT_NE(panel, nullptr);
        // Near the top edge, clear of the jammer's band buttons.
        const fl::Rect r = panel->getComponent<fl::RectTransform>()->rect();
        const fl::Vec2 from(r.center().x, r.y + r.height * 0.95f);
        ASSERT_EQ(ui().hitTest(from), panel) << "the press must land on the panel itself";
        const fl::Quat before = pivot();
        const fl::Vec3 pose = rig->rot_cord_actual;
        world.inputFeed().pointerPress(from);
        frame();
        for (int i = 1; i <= 20; ++i) {
            world.inputFeed().pointerMove(from + (to - from) * (static_cast<float>(i) / 20.0f));
            frame();
            ASSERT_FALSE(rig->prev_input) << "frame " << i;
            ASSERT_GT(std::fabs(glm::dot(pivot(), before)), 0.99999f) << "frame " << i;
        }
        world.inputFeed().pointerRelease(to);
        frame();
        frame();
        EXPECT_GT(std::fabs(glm::dot(pivot(), before)), 0.99999f);
        EXPECT_EQ(rig->rot_cord_actual, pose);
        EXPECT_EQ(panel->getComponent<fl::RectTransform>()->position(), to);
    }

    fl::LogCapture log{true};
    fl::World world{fl::Content(FUSELAB_CONTENT_DIR)};
    BombRig* rig = nullptr;
    WireContainer* target = nullptr;
};

TEST_F(ToolPanelInputTest, APanelDraggedOverAWireMovesAloneAndATapOnItTouchesNoWire) {
    const auto p = cuttableSegmentPoint();
    ASSERT_TRUE(p.has_value()) << "no cuttable wire segment in view";
    ASSERT_NE(target, nullptr);

    // The multimeter: dragged across the bomb and dropped over the wire; a tap there sets no probe.
    press("ChangeTool", "1");
    dragPanelTo("LevelMenu/MultiMeterCanvas/MultimeterPanel", *p);
    ASSERT_EQ(ui().hitTest(*p), world.findPath("LevelMenu/MultiMeterCanvas/MultimeterPanel"));
    tap(*p);
    EXPECT_FALSE(rig->multicet_mesure_one);
    EXPECT_FALSE(rig->multicet_mesure_two);
    // Even with the cutters in the rig's hand, a tap on the panel cuts nothing.
    rig->ToolsMode = 0;
    tap(*p);
    EXPECT_FALSE(target->is_Cuted);

    // The jammer likewise.
    press("ChangeTool", "2");
    // Dropped so that the wire lies between two of its band buttons, under the panel itself.
    dragPanelTo("LevelMenu/JamerCanvas/JammerPanel", *p + fl::Vec2(0.0f, 55.0f));
    ASSERT_EQ(ui().hitTest(*p), world.findPath("LevelMenu/JamerCanvas/JammerPanel"));
    rig->ToolsMode = 0;
    tap(*p);
    EXPECT_FALSE(target->is_Cuted);

    // With the panels put away the same tap reaches the wire: the point was on it all along.
    press("ChangeTool", "0");
    tap(*p);
    EXPECT_TRUE(target->is_Cuted);
    EXPECT_EQ(world.errorCount(), 0);
}

} // namespace
