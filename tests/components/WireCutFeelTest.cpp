// What a player sees and hears at a cut in a real level: the two ends at the cut spring apart and come
// to rest while their colliders stay put, a spark flies from the cut with its sound, and a cut the wire
// refuses flashes the segment and plays the refusal cue instead.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/WireCutFeel.h"
#include "support/RealLevel.h"

namespace {

using fltest::RealLevel;

// A null object and an object without a MeshRenderer both count as not drawn, so a false result
// alone does not show that a renderer was switched off. The tests therefore assert that the object
// exists before they ask.
bool draws(const fl::GameObject* o) {
    const auto* r = o ? o->getComponent<fl::MeshRenderer>() : nullptr;
    return r && r->isActiveAndEnabled();
}

bool heard(const std::vector<std::string>& sounds, const std::string& name) {
    return std::find(sounds.begin(), sounds.end(), name) != sounds.end();
}

// Segment 2 of wire 2 is cut, so its neighbours 1 and 3 are the two ends that spring.
TEST(WireCutFeel, TheEndsAtACutSpringApartThenRestWhereTheyWere) {
    RealLevel level("Level_1");
    WireCutFeel* feel = WireCutFeel::find(level.world);
    ASSERT_NE(feel, nullptr) << "the in-level menu places the cut feel";
    fl::GameObject* before = level.segment(2, 1);
    fl::GameObject* cut = level.segment(2, 2);
    fl::GameObject* after = level.segment(2, 3);
    ASSERT_TRUE(before && cut && after);
    // All positions are copied before the cut, because the cut destroys the segment and its
    // transform goes with it.
    const fl::Vec3 cutAt = cut->transform().position();
    const fl::Vec3 beforeAt = before->transform().position(), afterAt = after->transform().position();
    const float restGap = glm::distance(beforeAt, afterAt);

    level.use(0, cut);
    EXPECT_TRUE(level.rig->IsCutWire(2));
    fl::GameObject* standInBefore = feel->standInFor(*before);
    fl::GameObject* standInAfter = feel->standInFor(*after);
    ASSERT_TRUE(standInBefore && standInAfter) << "both ends spring";
    EXPECT_EQ(feel->springingEnds(), 2);
    // The segments give their drawing to the stand-ins and keep everything else.
    EXPECT_FALSE(draws(before));
    EXPECT_FALSE(draws(after));
    EXPECT_TRUE(draws(standInBefore));
    EXPECT_TRUE(draws(standInAfter));
    const auto sounds = level.heard.takeFamilies();
    EXPECT_TRUE(heard(sounds, "wire_cut")) << "the cut sound as before";
    EXPECT_TRUE(heard(sounds, "wire_spark"));

    level.frames(1);
    fl::ParticleSystem* spark = feel->spark.get();
    ASSERT_NE(spark, nullptr);
    EXPECT_GT(spark->particleCount(), 0) << "the spark flies";
    EXPECT_LT(glm::distance(spark->transform().position(), cutAt), 1e-4f) << "from the cut";

    float widest = 0.0f;
    float t = 0.0f;
    // The two second cap keeps a spring that never ends from hanging the test.
    while (feel->springingEnds() > 0 && t < 2.0f) {
        widest = std::max(widest, glm::distance(standInBefore->transform().position(), standInAfter->transform().position()));
        // Drawn only: the segments themselves, and with them their colliders, never move.
        EXPECT_EQ(before->transform().position(), beforeAt);
        EXPECT_EQ(after->transform().position(), afterAt);
        level.frames(1);
        t += RealLevel::kFrame;
    }
    // Both ends together must open the gap by more than springApart beyond its width at rest.
    EXPECT_GT(widest, restGap + feel->springApart) << "the ends moved apart";
    // Two frames of slack, because t grows in whole frames and so can pass the exact end of the
    // spring.
    EXPECT_LE(t, feel->springSeconds + 2 * RealLevel::kFrame) << "and came to rest in time";
    EXPECT_TRUE(draws(before));
    EXPECT_TRUE(draws(after));
    EXPECT_FALSE(draws(standInBefore));
    EXPECT_FALSE(draws(standInAfter));
    EXPECT_EQ(level.world.errorCount(), 0);
}

TEST(WireCutFeel, TheSpringStartsAtRestSwingsOutAndSettlesToRest) {
    RealLevel level("Level_1");
    WireCutFeel* feel = WireCutFeel::find(level.world);
    ASSERT_NE(feel, nullptr);
    // Zero is compared exactly here and at springSeconds, with no tolerance, so the curve has to
    // begin and end at the rest position itself.
    EXPECT_EQ(feel->springAt(0.0f), 0.0f);
    EXPECT_GT(feel->springAt(0.03f), 0.3f) << "out at once";
    EXPECT_EQ(feel->springAt(feel->springSeconds), 0.0f);
    float late = 0.0f;
    // Samples the last fifth of the spring every 5 ms. The absolute value is taken because a swing
    // can go to either side of rest.
    for (float s = feel->springSeconds * 0.8f; s < feel->springSeconds; s += 0.005f) late = std::max(late, std::abs(feel->springAt(s)));
    EXPECT_LT(late, 0.05f) << "nearly still before it is put to rest";
}

TEST(WireCutFeel, ARefusedCutFlashesTheSegmentAndPlaysTheRefusalCue) {
    struct Case { const char* name; int wire, segment; bool cutFirst; };
    const Case cases[] = {
        {"first segment", 2, 1, false},
        {"last segment", 2, 4, false},
        {"inner segment of a wire already cut", 2, 3, true},
    };
    // Each case loads its own level, so a cut or a flash from one row cannot reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealLevel level("Level_1");
        WireCutFeel* feel = WireCutFeel::find(level.world);
        ASSERT_NE(feel, nullptr);
        // Cutting segment 2 first makes segment 3 refusable only because the wire is already cut.
        // The second of play lets that cut's spring end, and the mark keeps its sounds out of the
        // list compared below.
        if (c.cutFirst) {
            level.use(0, level.segment(c.wire, 2));
            level.seconds(1.0f);
            level.heard.mark();
        }
        fl::GameObject* target = level.segment(c.wire, c.segment);
        ASSERT_NE(target, nullptr);
        // False for the two end segments and true for the wire cut beforehand; the refused cut
        // must change neither.
        const bool wasCut = level.rig->IsCutWire(c.wire);
        level.use(0, target);
        EXPECT_NE(level.segment(c.wire, c.segment), nullptr) << "the segment is still there";
        EXPECT_EQ(level.rig->IsCutWire(c.wire), wasCut);
        // The whole list is compared, so a cut or spark sound beside the refusal cue would fail
        // too.
        EXPECT_EQ(level.heard.take(), std::vector<std::string>{"refuse"});
        EXPECT_GT(feel->flashLeft(), 0.0f);
        fl::GameObject* flash = feel->flash.get();
        ASSERT_NE(flash, nullptr);
        EXPECT_TRUE(draws(flash));
        EXPECT_LT(glm::distance(flash->transform().position(), target->transform().position()), 1e-4f);
        EXPECT_EQ(feel->springingEnds(), 0) << "nothing springs";
        // A little longer than the flash lasts, so it has surely ended when the renderer is
        // checked.
        level.seconds(feel->flashSeconds + 0.05f);
        EXPECT_FALSE(draws(flash));
        EXPECT_EQ(level.rig->lastOutcome, 0);
    }
}

TEST(WireCutFeel, TheSparkIsThinnerAtCheaperTiers) {
    // Sized so that a tier is its own index; only slots 1 and 4 are filled.
    int counts[5] = {};
    for (int tier : {1, 4}) {
        RealLevel level("Level_1", tier);
        WireCutFeel* feel = WireCutFeel::find(level.world);
        ASSERT_NE(feel, nullptr);
        level.use(0, level.segment(2, 2));
        // Read with no frame stepped after the cut, so the count is what the cut itself released.
        counts[tier] = feel->spark->particleCount();
    }
    EXPECT_GT(counts[4], 0);
    // The half is an integer division: with 41 particles at tier 1, tier 4 may have at most 19.
    EXPECT_LT(counts[4], counts[1] / 2);
}

} // namespace
