// The jammer's panel on the level HUD template: its band buttons light and release their lamps click
// by click, alongside the in-level menu's own band toggles on the same buttons, and its drag moves the
// panel, holds the rig's input from the first move and ends a tenth of a second after the release.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "level/InGameMenu.h"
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

// The training hands the menu from bomb to bomb: the panel's lamps and the band buttons show the bands of
// the bomb now controlled, and a click jams that bomb's band only.
TEST_F(JammerTest, LampsAndButtonsFollowTheBombTheMenuSwitchesTo) {
    load({"Bomb1", "Bomb2", "Bomb3", "Bomb4"}, "Bomb1");
    InGameMenu& menu = *object("").getComponent<InGameMenu>();
    press("ChangeTool", "2");
    press("JamerGSM");
    press("JamerRadio");
    ASSERT_TRUE(rig("Bomb1").freq_gsm && rig("Bomb1").freq_radio);
    const float on = 1.0f, off = 0.0f;
    // Band buttons in the order GSM, AM/FM, WiFi, by the sprite they show; lamps by how opaque they are (a
    // lamp never lit keeps its scene tint, as transparent as a released one).
    auto sprites = [&] {
        std::vector<std::string> out;
        for (const char* name : {"LTE", "FM/AM", "Wifi"}) out.push_back(world.find(name)->getComponent<fl::Image>()->activeSprite().path);
        return out;
    };
    auto lamps = [&] {
        return std::vector<float>{image(kJammerPanel + "/LTE_Lamp").color.a, image(kJammerPanel + "/FM_AM_Lamp").color.a,
                                  image(kJammerPanel + "/Wifi_Lamp").color.a};
    };
    const std::string lteOn = menu.lte_active.path, lteOff = menu.lte_inactive.path;
    const std::string fmOn = menu.fm_active.path, fmOff = menu.fm_inactive.path;
    const std::string wifiOn = menu.wifi_active.path, wifiOff = menu.wifi_inactive.path;
    EXPECT_EQ(lamps(), (std::vector<float>{on, on, off}));
    EXPECT_EQ(sprites(), (std::vector<std::string>{lteOn, fmOn, wifiOff}));

    menu.bomb4 = true;
    frame();
    ASSERT_EQ(menu.GameControllerRig.get(), world.find("Bomb4"));
    EXPECT_EQ(panelBands(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(lamps(), (std::vector<float>{off, off, off}));
    EXPECT_EQ(sprites(), (std::vector<std::string>{lteOff, fmOff, wifiOff}));
    press("JamerWifi");
    EXPECT_TRUE(rig("Bomb4").freq_wifi);
    EXPECT_FALSE(rig("Bomb1").freq_wifi);
    EXPECT_EQ(lamps(), (std::vector<float>{off, off, on}));
    EXPECT_EQ(sprites(), (std::vector<std::string>{lteOff, fmOff, wifiOn}));

    // Back to bomb 1: its two bands, not bomb 4's.
    menu.bomb1 = true;
    frame();
    EXPECT_EQ(panelBands(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(lamps(), (std::vector<float>{on, on, off}));
    EXPECT_EQ(sprites(), (std::vector<std::string>{lteOn, fmOn, wifiOff}));
    press("JamerGSM");
    EXPECT_FALSE(rig("Bomb1").freq_gsm);
    EXPECT_TRUE(rig("Bomb4").freq_wifi);
    EXPECT_EQ(lamps(), (std::vector<float>{off, on, off}));
    EXPECT_EQ(sprites(), (std::vector<std::string>{lteOff, fmOn, wifiOff}));
    EXPECT_EQ(world.errorCount(), 0);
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
