// The blast over a level's bomb as the real renderer draws it: its smoke covers the bright casing with a
// dark cloud (smoke that only added light would read as a pale haze), and its fireball, short and hot,
// is gone by then.

#include <string>

#include "GlTestContext.h"
#include "Pixels.h"

#include "level/InGameMenu.h"
#include "platform/Engine.h"
#include "platform/sdl/Renderer.h"
#include "presentation/BlastEffect.h"
#include "support/RealLevel.h"

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 540;

float luminance(const fltest::Pixels& p, const fl::Vec2& at, int radius) {
    const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
    return 0.2126f * p.mean(x, y, radius, 0) + 0.7152f * p.mean(x, y, radius, 1) + 0.0722f * p.mean(x, y, radius, 2);
}

// Where the live particles of `part` are, on screen: their middle.
fl::Vec2 middleOnScreen(fl::World& world, const fl::ParticleSystem& part) {
    fl::Vec3 sum(0.0f);
    for (const fl::Particle& p : part.particles()) sum += p.position;
    const fl::Vec3 at = fl::Camera::main(world)->worldToScreenPoint(sum / static_cast<float>(part.particleCount()));
    return {at.x, at.y};
}

TEST(BlastLook, SmokeDarkensTheCasingAndTheFireIsOverByThen) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    fltest::RealLevel level("Level_1");
    level.world.inputFeed().setScreenSize(fl::Vec2(kWidth, kHeight));
    fl::Renderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.init(ctx.gl(), level.world, error)) << error;
    level.seconds(0.5f);
    auto* menu = level.world.findComponent<InGameMenu>();
    BlastEffect* blast = menu ? menu->blastEffect.get() : nullptr;
    ASSERT_NE(blast, nullptr);
    fl::ParticleSystem* smoke = nullptr;
    fl::ParticleSystem* fireball = nullptr;
    for (const auto& part : blast->parts) {
        if (part && part->gameObject().name() == "Smoke") smoke = part.get();
        if (part && part->gameObject().name() == "Fireball") fireball = part.get();
    }
    ASSERT_TRUE(smoke && fireball);

    renderer.render(level.world, kWidth, kHeight);
    const fltest::Pixels before = fltest::readBack(ctx.gl(), kWidth, kHeight);
    level.rig->BombTimer = 0.0f;
    level.frames(2);
    ASSERT_EQ(level.rig->lastOutcome, 2);
    level.seconds(0.75f);
    EXPECT_EQ(fireball->particleCount(), 0) << "the fireball is short";
    level.seconds(0.25f);
    ASSERT_GT(smoke->particleCount(), 0);
    renderer.render(level.world, kWidth, kHeight);
    const fltest::Pixels after = fltest::readBack(ctx.gl(), kWidth, kHeight);
    EXPECT_TRUE(fltest::writePng("blast-look-smoke.png", after));

    const fl::Vec2 at = middleOnScreen(level.world, *smoke);
    ASSERT_TRUE(at.x > 20 && at.x < kWidth - 20 && at.y > 20 && at.y < kHeight - 20) << at.x << ", " << at.y;
    const float was = luminance(before, at, 12), is = luminance(after, at, 12);
    EXPECT_GT(was, 90.0f) << "the smoke's middle lies over the lit casing";
    EXPECT_LT(is, was * 0.5f) << "the smoke covers the casing darker, not as a light haze";
}

} // namespace
