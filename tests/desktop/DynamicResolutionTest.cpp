#include <algorithm>

#include <gtest/gtest.h>

#include "GlTestContext.h"

#include "platform/sdl/DynamicResolution.h"

namespace {

// One frame: a timer query around a few full clears of the window, waited for so its result is ready.
void frame(fltest::GlTestContext& ctx, fl::DynamicResolution& resolution) {
    fl::GlApi& gl = ctx.gl();
    resolution.beginFrame();
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int i = 0; i < 4; ++i) {
        gl.ClearColor(0.1f * static_cast<float>(i), 0.2f, 0.3f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    resolution.endFrame();
    gl.Finish();
}

// A fixed policy's scale is its share of the window, kept between a tenth and full size.
TEST(DynamicResolution, FixedScaleIsClampedToATenthAndFullSize) {
    const struct {
        float fixedScale;
        float expected;
    } cases[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {0.05f, 0.1f}, {2.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixedScale);
        fl::DynamicResolution resolution;
        fl::ResolutionPolicy policy;
        policy.fixedScale = c.fixedScale;
        resolution.setPolicy(policy);
        EXPECT_FLOAT_EQ(resolution.scale(), c.expected);
    }
}

// Frames far over budget lower the scale step by step to its floor, never under it; frames well within
// a generous budget keep full size; turning dynamic resolution off goes back to the fixed scale.
TEST(DynamicResolution, ScaleFollowsTheFramesGpuTime) {
    fltest::GlTestContext ctx(false);
    ASSERT_EQ(ctx.error(), "");
    const struct {
        const char* name;
        float budgetSeconds;
        float expected;
    } cases[] = {{"no frame fits a nanosecond", 1e-9f, 0.3125f}, {"every frame fits an hour", 3600.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fl::DynamicResolution resolution;
        resolution.init(ctx.gl());
        fl::ResolutionPolicy policy;
        policy.dynamic = true;
        policy.budgetSeconds = c.budgetSeconds;
        policy.minScale = 0.3125f;
        resolution.setPolicy(policy);
        float lowest = resolution.scale();
        int lowered = 0;
        for (int i = 0; i < 200; ++i) {
            const float before = resolution.scale();
            frame(ctx, resolution);
            lowest = std::min(lowest, resolution.scale());
            if (resolution.scale() < before) ++lowered;
        }
        EXPECT_FLOAT_EQ(resolution.scale(), c.expected);
        EXPECT_GE(lowest, policy.minScale);
        if (c.expected < 1.0f) {
            EXPECT_GT(lowered, 1) << "the scale comes down in steps, not at once";
        }

        policy.dynamic = false;
        policy.fixedScale = 0.75f;
        resolution.setPolicy(policy);
        frame(ctx, resolution);
        EXPECT_FLOAT_EQ(resolution.scale(), 0.75f);
    }
}

} // namespace
