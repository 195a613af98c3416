#pragma once
// The 3D views' render scale: fixed by the policy, or following the GPU time of the frames, measured
// with a ring of timer queries read only once they are done, so the CPU never waits for the GPU.
// Internal to platform/sdl.
//
// Per frame: beginFrame before the first draw, endFrame after the last; scale() holds for the frame.

#include <array>

#include "platform/sdl/GlApi.h"
#include "platform/sdl/Renderer.h"

namespace fl {

class DynamicResolution {
public:
    DynamicResolution() = default;
    ~DynamicResolution();
    DynamicResolution(const DynamicResolution&) = delete;
    DynamicResolution& operator=(const DynamicResolution&) = delete;

    // The context the timer queries are made on (when first needed).
    void init(GlApi& gl);
    // Takes effect from the next frame; turning dynamic resolution off goes back to the fixed scale.
    void setPolicy(const ResolutionPolicy& policy);
    // The views' size as a share of the window's (1: full size).
    float scale() const { return scale_; }
    // Starts timing this frame, first feeding the oldest finished measurement to the scale.
    void beginFrame();
    void endFrame();

private:
    void adjust(double seconds);

    GlApi* gl_ = nullptr;
    ResolutionPolicy policy_;
    float scale_ = 1.0f;
    bool timing_ = false;        // a timer query is open for this frame
    bool timerMissing_ = false;  // the context has no timer queries
    std::array<GLuint, 4> queries_{};
    std::array<bool, 4> queryPending_{};
    size_t queryHead_ = 0;
    double gpuSum_ = 0.0;
    int gpuSamples_ = 0;
    int settleFrames_ = 0;  // samples still timed at the previous scale
};

} // namespace fl
