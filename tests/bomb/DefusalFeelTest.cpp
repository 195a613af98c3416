// A defused bomb as the player sees it: every LED turns green (lit or not as the rules left it), the
// timer stops and blinks with its sound, and a chime plays; the outcome, the win view and the stored
// progress are those of any defusal.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/DisplayComponent.h"
#include "components/DisplayContainer.h"
#include "components/LedElement.h"
#include "support/RealLevel.h"

namespace {

using fltest::RealLevel;

TEST(DefusalFeel, LedsGoGreenTheTimerFreezesAndBlinksAndAChimePlays) {
    // A bomb with LEDs and a countdown display, defused as its rules defuse it.
    RealLevel level("Level_10");
    ASSERT_NE(level.rig, nullptr);
    BombRig& rig = *level.rig;
    level.seconds(0.5f);
    level.heard.mark();
    rig.BombDefused();
    level.frames(1);
    ASSERT_EQ(rig.lastOutcome, 1);
    ASSERT_TRUE(rig.BombLedsGroup && rig.BombDisplay);

    std::vector<LedElement*> leds;
    for (fl::GameObject* o : rig.BombLedsGroup->children())
        if (auto* l = o->getComponent<LedElement>()) leds.push_back(l);
    ASSERT_FALSE(leds.empty());
    std::vector<bool> lit;
    for (LedElement* l : leds) {
        EXPECT_TRUE(l->isDefusedLook());
        EXPECT_EQ(l->mainLight()->color, l->defusedColor);
        EXPECT_EQ(l->haloLight()->color, l->defusedColor);
        lit.push_back(l->active);
    }
    auto sounds = level.heard.takeFamilies();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "defused_chime"), sounds.end());

    auto* display = rig.BombDisplay->getComponent<DisplayContainer>();
    ASSERT_NE(display, nullptr);
    const float frozen = rig.BombTimer;
    int darkFrames = 0, litFrames = 0, blinkSounds = 0;
    for (int i = 0; i < 180; ++i) {
        level.frames(1);
        (display->blinkDark() ? darkFrames : litFrames)++;
        if (display->blinkDark()) {
            for (const fl::ObjectRef& d : display->DisplaysList)
                if (auto* digit = d ? d->getComponent<DisplayComponent>() : nullptr) {
                    EXPECT_FALSE(digit->IsActive);
                }
        }
        for (const std::string& s : level.heard.take()) blinkSounds += s == "timer_blink";
    }
    EXPECT_EQ(rig.BombTimer, frozen) << "the timer stands still";
    EXPECT_GT(darkFrames, 10);
    EXPECT_GT(litFrames, 10);
    EXPECT_EQ(blinkSounds, display->blinkCount);
    EXPECT_EQ(display->blinksLeft(), 0);
    for (const fl::ObjectRef& d : display->DisplaysList)
        if (auto* digit = d ? d->getComponent<DisplayComponent>() : nullptr) {
            EXPECT_TRUE(digit->IsActive) << "lit for good";
        }
    for (size_t i = 0; i < leds.size(); ++i) EXPECT_EQ(leds[i]->active, lit[i]) << "the rules' say on the LEDs stands";
    EXPECT_EQ(level.world.errorCount(), 0);
}

} // namespace
