// What a player sees of an action, drawn by the real renderer and left in the working folder (build/tests
// under CTest) to be looked at: a cut with its spark and springing ends, a lid coming off, the blast at
// three moments, a defused bomb. Each picture must differ from the frame before the action, so an effect
// that draws nothing fails here.

#include <string>

#include "GlTestContext.h"
#include "Pixels.h"

#include "components/LidContainer.h"
#include "components/WireCutFeel.h"
#include "level/InGameMenu.h"
#include "platform/Engine.h"
#include "platform/sdl/Renderer.h"
#include "presentation/BlastEffect.h"
#include "support/RealLevel.h"

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 540;

class Drawn {
public:
    Drawn(fltest::GlTestContext& ctx, const std::string& scene) : ctx_(ctx), level(scene) {
        level.world.inputFeed().setScreenSize(fl::Vec2(kWidth, kHeight));
        std::string error;
        EXPECT_TRUE(renderer_.init(ctx.gl(), level.world, error)) << error;
        level.seconds(0.5f);
    }
    fltest::Pixels draw() {
        renderer_.render(level.world, kWidth, kHeight);
        return fltest::readBack(ctx_.gl(), kWidth, kHeight);
    }
    // Draws, saves as `name`.png and checks the picture changed from `before`.
    fltest::Pixels shot(const std::string& name, const fltest::Pixels* before = nullptr) {
        fltest::Pixels p = draw();
        EXPECT_TRUE(fltest::writePng("feel-" + name + ".png", p));
        if (before) {
            EXPECT_GT(p.meanDifference(*before), 0.05) << name << ": the action drew nothing";
        }
        return p;
    }

private:
    fltest::GlTestContext& ctx_;
    fl::Renderer renderer_;

public:
    fltest::RealLevel level;
};

TEST(FeelPictures, CutLidBlastAndDefusal) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    {
        Drawn d(ctx, "Level_1");
        const fltest::Pixels before = d.draw();
        d.level.use(0, d.level.segment(2, 2));
        d.level.frames(4);
        d.shot("cut", &before);
    }
    {
        Drawn d(ctx, "Level_7");
        auto* rig = d.level.rig;
        ASSERT_TRUE(rig && rig->BombLidsGroup && rig->BombLidsGroup->childCount() > 0);
        fl::GameObject* lid = rig->BombLidsGroup->child(0);
        const fltest::Pixels before = d.draw();
        for (fl::GameObject* screw : lid->children()) d.level.use(3, screw);
        d.level.frames(1);
        d.level.use(3, lid);
        d.level.frames(8);
        d.shot("lid", &before);
    }
    {
        Drawn d(ctx, "Level_1");
        const fltest::Pixels before = d.draw();
        d.level.rig->BombTimer = 0.0f;
        d.level.frames(2);
        ASSERT_EQ(d.level.rig->lastOutcome, 2);
        d.level.frames(4);
        d.shot("blast-flash", &before);
        d.level.seconds(0.3f);
        d.shot("blast-fireball", &before);
        d.level.seconds(1.0f);
        d.shot("blast-smoke", &before);
    }
    {
        Drawn d(ctx, "Level_10");
        const fltest::Pixels before = d.draw();
        d.level.rig->BombDefused();
        d.level.seconds(0.6f);  // the LEDs' glow has settled: the picture shows them as they stay
        d.shot("defused", &before);
    }
    {
        Drawn d(ctx, "BombRange");
        auto* blast = d.level.world.findComponent<BlastEffect>();
        ASSERT_NE(blast, nullptr);
        const fltest::Pixels before = d.draw();
        blast->Play();
        d.level.seconds(0.25f);
        d.shot("range-blast", &before);
    }
}

} // namespace
