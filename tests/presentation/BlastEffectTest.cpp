// The drawn blast: in a level it goes off over the bomb in the call that shows the lose view, whose
// controls still come 2 seconds later; flash, fireball, smoke, debris and ring play in their order with
// the camera's shake and a white-out that clears; cheaper tiers draw fewer particles; in the bomb range
// the tap's sequence plays it with the burst.

#include <string>

#include <gtest/gtest.h>

#include "level/InGameMenu.h"
#include "presentation/BlastEffect.h"
#include "presentation/CameraShake.h"
#include "presentation/animation_click.h"
#include "support/RealLevel.h"

namespace {

using fltest::RealLevel;

// Runs Level_1 until its countdown, cut short, ends in an explosion; the frame it happened in is counted.
struct Exploded {
    explicit Exploded(int tier = 0) : level("Level_1", tier) {
        menu = level.world.findComponent<InGameMenu>();
        blast = menu ? menu->blastEffect.get() : nullptr;
        level.rig->BombTimer = 0.25f;
        while (level.rig->lastOutcome == 0 && frames < 120) {
            level.frames(1);
            ++frames;
        }
    }
    int total() const {
        int n = 0;
        for (const auto& p : blast->parts) n += p ? p->particleCount() : 0;
        return n;
    }
    RealLevel level;
    InGameMenu* menu = nullptr;
    BlastEffect* blast = nullptr;
    int frames = 0;
};

TEST(BlastEffect, ALevelExplosionPlaysOverTheBombAndTheLoseViewKeepsItsTiming) {
    Exploded e;
    ASSERT_NE(e.blast, nullptr) << "the in-level menu places the blast";
    ASSERT_EQ(e.level.rig->lastOutcome, 2);
    // Same frame: the outcome, the lose view, the blast.
    EXPECT_TRUE(e.menu->looseView->enabled());
    EXPECT_TRUE(e.blast->isPlaying());
    EXPECT_LT(e.blast->elapsed(), RealLevel::kFrame * 1.5f);
    // Over the bomb, a little nearer the camera than its middle.
    const fl::Vec3 pivot = e.level.rig->CameraRotate->transform().position();
    const fl::Vec3 eye = fl::Camera::main(e.level.world)->transform().position();
    const fl::Vec3 at = e.blast->transform().position();
    EXPECT_NEAR(glm::distance(at, pivot), e.blast->towardCamera, 1e-3f);
    EXPECT_NEAR(glm::distance(at, pivot) + glm::distance(at, eye), glm::distance(pivot, eye), 1e-3f) << "on the line to the camera";
    fl::GameObject* controls = e.menu->LooseUI.get();
    ASSERT_NE(controls, nullptr);
    EXPECT_FALSE(controls->activeSelf());

    fl::Camera* camera = fl::Camera::main(e.level.world);
    ASSERT_NE(camera, nullptr);
    auto* shake = camera->gameObject().getComponent<CameraShake>();
    ASSERT_NE(shake, nullptr);
    EXPECT_TRUE(shake->shouldShake);

    const float rise = e.blast->whiteOutRise;
    e.level.seconds(rise + e.blast->whiteOutHold * 0.5f);
    EXPECT_NEAR(e.blast->whiteOutAlpha(), e.blast->whiteOutPeak, 1e-4f);
    EXPECT_TRUE(e.blast->whiteOut->enabled());
    // Every part has started by its delay.
    e.level.seconds(0.3f);
    for (const auto& part : e.blast->parts) {
        ASSERT_TRUE(part);
        SCOPED_TRACE(part->gameObject().name());
        EXPECT_EQ(part->playCount(), 1);
        // The flash is over by now; everything else is still flying.
        if (part->lifetime > 0.5f) {
            EXPECT_GT(part->particleCount(), 0);
        }
    }
    // The controls come when they always did: 2 seconds after the lose view.
    const float now = RealLevel::kFrame * 2 + rise + e.blast->whiteOutHold * 0.5f + 0.3f;
    e.level.seconds(1.95f - now);
    EXPECT_FALSE(controls->activeSelf());
    EXPECT_EQ(e.blast->whiteOutAlpha(), 0.0f) << "the white-out has cleared before the controls";
    EXPECT_FALSE(e.blast->whiteOut->enabled());
    e.level.seconds(0.1f);
    EXPECT_TRUE(controls->activeSelf());
    EXPECT_FALSE(shake->shouldShake) << "the shake is over";
    EXPECT_FALSE(e.blast->isPlaying());
    EXPECT_EQ(e.level.world.errorCount(), 0);
}

TEST(BlastEffect, CheaperTiersDrawFewerParticles) {
    int counts[5] = {};
    for (int tier = 1; tier <= 4; ++tier) {
        SCOPED_TRACE(tier);
        Exploded e(tier);
        ASSERT_NE(e.blast, nullptr);
        e.level.seconds(0.3f);
        counts[tier] = e.total();
        EXPECT_GT(counts[tier], 0) << "every tier shows the blast";
        if (tier > 1) {
            EXPECT_LT(counts[tier], counts[tier - 1]);
        }
    }
    EXPECT_LT(counts[4], counts[1] / 2);
}

TEST(BlastEffect, TheRangeTapPlaysTheBlastWithTheBurst) {
    RealLevel range("BombRange");
    auto* click = range.world.findComponent<animation_click>();
    ASSERT_NE(click, nullptr);
    BlastEffect* blast = click->blast.get();
    ASSERT_NE(blast, nullptr) << "the range's blast is the drawn one";
    const fl::Vec3 at = fl::Camera::main(range.world)->worldToScreenPoint(range.world.find("ExplosionTarget")->transform().position());
    range.world.inputFeed().pointerPress({at.x, at.y});
    range.frames(1);
    range.world.inputFeed().pointerRelease({at.x, at.y});
    range.seconds(0.1f);
    EXPECT_FALSE(blast->isPlaying());
    range.seconds(0.15f);
    EXPECT_TRUE(blast->isPlaying()) << "with the burst, 0.2 s after the tap";
    EXPECT_EQ(click->explosion->playCount(), 1);
    EXPECT_GT(blast->parts.front()->particleCount(), 0);
    EXPECT_EQ(range.world.errorCount(), 0);
}

// The explosion video is filmed from a stage that sets off the game's own blast on a level's bomb, so
// the video shows what a level draws: the prefab, every part of it, its white-out and the camera's shake.
TEST(BlastEffect, TheExplosionVideoStageSetsOffTheGamesBlast) {
    RealLevel stage("VideoExplosion");
    auto* blast = stage.world.findComponent<BlastEffect>();
    ASSERT_NE(blast, nullptr) << "the stage places the BlastEffect prefab";
    EXPECT_TRUE(blast->isPlaying()) << "it goes off as the video starts";
    stage.seconds(blast->whiteOutRise + blast->whiteOutHold * 0.5f);
    EXPECT_NEAR(blast->whiteOutAlpha(), blast->whiteOutPeak, 1e-4f);
    auto* shake = fl::Camera::main(stage.world)->gameObject().getComponent<CameraShake>();
    ASSERT_NE(shake, nullptr);
    EXPECT_TRUE(shake->shouldShake);
    stage.seconds(0.3f);
    ASSERT_FALSE(blast->parts.empty());
    for (const auto& part : blast->parts) {
        ASSERT_TRUE(part);
        EXPECT_EQ(part->playCount(), 1) << part->gameObject().name();
    }
    EXPECT_EQ(stage.world.find("Bomb"), nullptr) << "the bomb is blown away";
    EXPECT_NE(stage.world.find("Wreck"), nullptr);
    stage.seconds(2.6f);
    EXPECT_FALSE(blast->isPlaying());
    EXPECT_EQ(stage.world.errorCount(), 0);
}

} // namespace
