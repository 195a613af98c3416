// A used press element moves in and back to where it rests; an LED that changes glows for a moment
// (its bulb's emission swells, its halo pulses) with the LED sound, while its lights keep exactly the
// intensities its pulse rules give.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/ActiveElement.h"
#include "components/LedElement.h"
#include "platform/Engine.h"
#include "support/HeardSounds.h"
#include "support/TestContent.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class PressAndGlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        content.copyGame({"prefabs", "materials", "audio", "textures"});
        content.scene("Parts", R"({"objects": [
            {"prefab": "AudioManager"},
            {"prefab": "ElementPress", "name": "Button", "position": [0, 1, 0]},
            {"prefab": "Led", "name": "Steady", "position": [1, 0, 0],
             "overrides": {"": {"components": {"LedElement": {"id": 1, "intesity_multiplayer": 2}}}}},
            {"prefab": "Led", "name": "Pulsing", "position": [2, 0, 0],
             "overrides": {"": {"components": {"LedElement": {"id": 2, "period": 2, "intesity_multiplayer": 1, "active": true}}}}}
        ]})");
        ASSERT_TRUE(world.loadSceneNow("Parts")) << world.lastLoadError();
        world.step(kFrame);
        heard.mark();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(kFrame);
    }
    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
    fltest::HeardSounds heard{world};
};

TEST_F(PressAndGlowTest, APressedElementGoesInAndComesBackToRest) {
    auto* button = world.find("Button")->getComponent<ActiveElement>();
    const fl::Vec3 rest = button->transform().localPosition();
    button->use();
    EXPECT_TRUE(button->togle);
    float deepest = 0.0f;
    for (int i = 0; i < 30; ++i) {
        frames(1);
        const fl::Vec3 p = button->transform().localPosition();
        EXPECT_LE(p.y, rest.y + 1e-6f) << "only ever in, along its own -y";
        deepest = std::max(deepest, rest.y - p.y);
    }
    EXPECT_NEAR(deepest, button->pressDepth, button->pressDepth * 0.1f);
    EXPECT_EQ(button->transform().localPosition(), rest);
    EXPECT_EQ(button->pressedIn(), 0.0f);
    // Pressed twice in a row, it still comes back to the same place.
    button->use();
    frames(5);
    button->use();
    frames(40);
    EXPECT_EQ(button->transform().localPosition(), rest);
}

TEST_F(PressAndGlowTest, AnLedThatChangesGlowsWithItsSoundAndItsLightsFollowTheRules) {
    auto* led = world.find("Steady")->getComponent<LedElement>();
    const std::shared_ptr<fl::Material> bulb = world.find("Steady")->getComponent<fl::MeshRenderer>()->sharedMaterial(0);
    ASSERT_NE(bulb, nullptr);
    // Unlit from the start: the bulb keeps only a trace of its glow.
    const float unlitRest = bulb->emission().r;
    const float restHalo = led->haloLight()->haloSize;
    ASSERT_GT(unlitRest, 0.0f);

    struct Step { bool active; float intensity; float restShare; };
    for (const Step step : {Step{true, 2.0f, 1.0f}, Step{false, 0.0f, led->unlitEmission}}) {
        SCOPED_TRACE(step.active ? "switched on" : "switched off");
        const float rest = unlitRest / led->unlitEmission * step.restShare;
        led->active = step.active;
        frames(1);
        EXPECT_EQ(heard.take(), std::vector<std::string>{"led_change"});
        EXPECT_GT(led->glowLeft(), 0.0f);
        EXPECT_GT(bulb->emission().r, rest * 1.5f) << "the bulb flares";
        float widest = 0.0f;
        while (led->glowLeft() > 0.0f) {
            widest = std::max(widest, led->haloLight()->haloSize);
            EXPECT_EQ(led->mainLight()->intensity, step.intensity);
            EXPECT_EQ(led->haloLight()->intensity, step.intensity);
            frames(1);
        }
        EXPECT_GT(widest, restHalo * 1.2f) << "the halo pulses";
        EXPECT_NEAR(bulb->emission().r, rest, 1e-5f) << "the bulb settles as lit as its light";
        EXPECT_NEAR(led->haloLight()->haloSize, restHalo, 1e-5f);
    }
    // A pulsing bulb brightens and dims with its light.
    const auto* pulsing = world.find("Pulsing")->getComponent<LedElement>();
    const std::shared_ptr<fl::Material> pulsingBulb = world.find("Pulsing")->getComponent<fl::MeshRenderer>()->sharedMaterial(0);
    float dimmest = 1e9f, brightest = 0.0f;
    for (int i = 0; i < 150; ++i) {
        frames(1);
        const float e = pulsingBulb->emission().r;
        dimmest = std::min(dimmest, e);
        brightest = std::max(brightest, e);
        if (pulsing->mainLight()->intensity == 0.0f) {
            EXPECT_NEAR(e, unlitRest, 1e-5f);
        }
    }
    EXPECT_GT(brightest, dimmest * 8.0f);
    // An LED that pulses on its own is not changing: no glow, no sound.
    EXPECT_TRUE(heard.take().empty());
    EXPECT_EQ(world.find("Pulsing")->getComponent<LedElement>()->glowLeft(), 0.0f);
}

} // namespace
