#include "platform/sdl/DynamicResolution.h"

#include <algorithm>
#include <cmath>

namespace fl {

DynamicResolution::~DynamicResolution() {
    if (gl_ && queries_[0]) gl_->DeleteQueries(static_cast<GLsizei>(queries_.size()), queries_.data());
}

void DynamicResolution::init(GlApi& gl) { gl_ = &gl; }

void DynamicResolution::setPolicy(const ResolutionPolicy& policy) {
    policy_ = policy;
    policy_.minScale = std::clamp(policy.minScale, 0.1f, 1.0f);
    if (!policy.dynamic) scale_ = std::clamp(policy.fixedScale, 0.1f, 1.0f);
    gpuSum_ = 0.0;
    gpuSamples_ = 0;
}

void DynamicResolution::beginFrame() {
    timing_ = false;
    if (!policy_.dynamic || timerMissing_) return;
    if (!queries_[0]) gl_->GenQueries(static_cast<GLsizei>(queries_.size()), queries_.data());
    // The oldest query is reused: its result first, if it has one.
    const size_t slot = queryHead_;
    if (queryPending_[slot]) {
        GLuint available = 0;
        gl_->GetQueryObjectuiv(queries_[slot], GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) return;  // the GPU is far behind: skip timing this frame
        GLuint nanoseconds = 0;
        gl_->GetQueryObjectuiv(queries_[slot], GL_QUERY_RESULT, &nanoseconds);
        queryPending_[slot] = false;
        adjust(static_cast<double>(nanoseconds) * 1e-9);
    }
    while (gl_->GetError() != GL_NO_ERROR) {}
    gl_->BeginQuery(GL_TIME_ELAPSED, queries_[slot]);
    if (gl_->GetError() != GL_NO_ERROR) {
        // OpenGL ES without the timer extension: no measurements, full size.
        timerMissing_ = true;
        scale_ = 1.0f;
        return;
    }
    timing_ = true;
}

void DynamicResolution::endFrame() {
    if (!timing_) return;
    gl_->EndQuery(GL_TIME_ELAPSED);
    queryPending_[queryHead_] = true;
    queryHead_ = (queryHead_ + 1) % queries_.size();
    timing_ = false;
}

void DynamicResolution::adjust(double seconds) {
    if (settleFrames_ > 0) {
        --settleFrames_;
        return;
    }
    gpuSum_ += seconds;
    if (++gpuSamples_ < 8) return;
    const double average = gpuSum_ / gpuSamples_;
    gpuSum_ = 0.0;
    gpuSamples_ = 0;
    // Aim a little under the budget, so a frame that costs a bit more still makes it.
    const double aim = 0.85 * static_cast<double>(policy_.budgetSeconds);
    float next = scale_;
    if (average > aim) {
        // Pixel work grows with the square of the scale.
        next = scale_ * static_cast<float>(std::clamp(std::sqrt(aim / average), 0.7, 0.97));
    } else if (average < 0.7 * aim) {
        next = scale_ * 1.06f;
    }
    // Whole 1/32 steps, so the targets are not remade for every small change.
    next = std::clamp(std::round(next * 32.0f) / 32.0f, policy_.minScale, 1.0f);
    if (next != scale_) {
        scale_ = next;
        settleFrames_ = static_cast<int>(queries_.size());
    }
}

} // namespace fl
