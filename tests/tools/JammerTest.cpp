// The jammer's panel on the level HUD template: its band buttons light and release their lamps click
// by click, alongside the in-level menu's own band toggles on the same buttons, and its drag moves the
// panel, holds the rig's input from the first move and ends a tenth of a second after the release.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/Jammer.h"
#include "tools/PanelScene.h"

namespace {

using fltest::kJammerPanel;

// The lamps start with a tint of their own here, so "kept its scene tint" is told from "released".
const fl::Color kSceneTint{0.5f, 0.25f, 0.75f, 0.5f};

class JammerTest : public fltest::PanelScene {
protected:
    void loadLevel() {
        std::string lamps;
        for (const char* lamp : {"FM_AM_Lamp", "Wifi_Lamp", "LTE_Lamp"})
            lamps += std::string(R"(, "JamerCanvas/JammerPanel/)") + lamp +
                     R"(": {"components": {"Image": {"color": [0.5, 0.25, 0.75, 0.5]}}})";
        load({"LevelRig"}, "LevelRig", lamps);
        press("ChangeTool", "2");
    }
    Jammer& jammer() { return *object(kJammerPanel).getComponent<Jammer>(); }
    // Lamp tints in the order GSM, AM/FM, WiFi.
    std::vector<fl::Color> tints() {
        return {image(kJammerPanel + "/LTE_Lamp").color, image(kJammerPanel + "/FM_AM_Lamp").color,
                image(kJammerPanel + "/Wifi_Lamp").color};
    }
    std::vector<bool> panelBands() { return {jammer().gsm_enabled, jammer().am_fm_ebabled, jammer().wifi_enabled}; }
    std::vector<bool> rigBands() {
        const BombRig& r = rig("LevelRig");
        return {r.freq_gsm, r.freq_radio, r.freq_wifi};
    }
};

TEST_F(JammerTest, EachClickTogglesItsOwnBandBetweenOpaqueAndTransparent) {
    const fl::Color on = Jammer::kOnTint, off = Jammer::kOffTint, scene = kSceneTint;
    EXPECT_EQ(on, fl::Color(1.0f, 1.0f, 225.0f / 255.0f, 1.0f));
    EXPECT_EQ(off, fl::Color(1.0f, 1.0f, 225.0f / 255.0f, 0.0f));
    struct Step {
        const char* menuOperation;  // the band button pressed, by the menu operation it also calls
        std::vector<fl::Color> tints;
        std::vector<bool> bands;
    };
    const std::vector<Step> steps = {
        {"JamerGSM", {on, scene, scene}, {true, false, false}},
        {"JamerGSM", {off, scene, scene}, {false, false, false}},
        {"JamerGSM", {on, scene, scene}, {true, false, false}},
        {"JamerRadio", {on, on, scene}, {true, true, false}},
        {"JamerWifi", {on, on, on}, {true, true, true}},
        {"JamerRadio", {on, off, on}, {true, false, true}},
    };
    loadLevel();
    EXPECT_EQ(tints(), (std::vector<fl::Color>{scene, scene, scene})) << "the start leaves the scene's tints";
    EXPECT_EQ(panelBands(), (std::vector<bool>{false, false, false}));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.menuOperation);
        press(s.menuOperation);
        EXPECT_EQ(tints(), s.tints);
        EXPECT_EQ(panelBands(), s.bands);
        // The same buttons toggle the rig's bands through the menu, once per click.
        EXPECT_EQ(rigBands(), s.bands);
    }
}

TEST_F(JammerTest, ADragMovesThePanelHoldsTheRigFromItsStartAndEndsATenthOfASecondLater) {
    loadLevel();
    BombRig& r = rig("LevelRig");
    const fl::Vec2 from = fltest::PanelScene::grip(kJammerPanel);
    const fl::Vec2 before = rect(kJammerPanel).position();
    pointerDown(from);
    pointerTo(from + fl::Vec2(0.0f, -30.0f));
    EXPECT_TRUE(jammer().isDragging);
    EXPECT_TRUE(r.IngnoreInput);
    EXPECT_EQ(jammer().dragStartPosition(), fl::Vec3(before, 0.0f));
    // Set once when the drag begins: later moves leave the rig's flag as they find it.
    r.IngnoreInput = false;
    const fl::Vec2 target(1000.0f, 500.0f);
    pointerTo(target);
    EXPECT_FALSE(r.IngnoreInput);
    EXPECT_EQ(rect(kJammerPanel).position(), target);
    pointerUp(target);
    EXPECT_EQ(panelBands(), (std::vector<bool>{false, false, false})) << "a drag is no click";
    EXPECT_EQ(rigBands(), (std::vector<bool>{false, false, false}));
    frames(2);
    EXPECT_TRUE(jammer().isDragging);
    frames(7);
    EXPECT_FALSE(jammer().isDragging);
}

TEST_F(JammerTest, ADragThatStartsOnABandButtonMovesThePanelAndClicksNothing) {
    loadLevel();
    const auto point = ui().buttonPoint("JamerWifi");
    ASSERT_TRUE(point.has_value());
    pointerDown(*point);
    pointerTo(*point + fl::Vec2(200.0f, 100.0f));
    pointerUp(*point + fl::Vec2(200.0f, 100.0f));
    EXPECT_EQ(rect(kJammerPanel).position(), *point + fl::Vec2(200.0f, 100.0f));
    EXPECT_EQ(panelBands(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(rigBands(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(tints()[2], kSceneTint);
}

TEST_F(JammerTest, TheRigFoundAtStartIsLevelRigThenBomb4) {
    load({"Bomb3", "Bomb4", "Other"}, "Other");
    press("ChangeTool", "2");
    const fl::Vec2 from = fltest::PanelScene::grip(kJammerPanel);
    pointerDown(from);
    pointerTo(from + fl::Vec2(40.0f, 0.0f));
    EXPECT_TRUE(rig("Bomb4").IngnoreInput);
    EXPECT_FALSE(rig("Bomb3").IngnoreInput);
    EXPECT_FALSE(rig("Other").IngnoreInput);
    pointerUp(from + fl::Vec2(40.0f, 0.0f));
}

TEST_F(JammerTest, AMissingButtonImageIsReportedAndTheOtherBandsStillWork) {
    load({"LevelRig"}, "LevelRig", R"(, "JamerCanvas/JammerPanel": {"components": {"Jammer": {"wifi_button": "LevelMenu/JamerCanvas"}}})");
    EXPECT_TRUE(log.contains("JammerPanel:Jammer: wifi_button: the object carries no UI image"));
    press("ChangeTool", "2");
    press("JamerWifi");
    press("JamerGSM");
    EXPECT_EQ(panelBands(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(image(kJammerPanel + "/LTE_Lamp").color, Jammer::kOnTint);
}

} // namespace
