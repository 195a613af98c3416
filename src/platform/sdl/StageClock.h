#pragma once
// Where a frame's GPU time goes, for the render bench's --stages: when on, each mark waits for the
// GPU (glFinish) and adds the time since the previous mark to the stage it closes. Off (the default)
// a mark is one branch, so the marks stay in the renderer for good.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstring>

#include "platform/sdl/GlApi.h"

namespace fl {

class StageClock {
public:
    static constexpr std::size_t kMaxStages = 24;
    struct Stage {
        const char* name = nullptr;
        double seconds = 0.0;
        long long count = 0;
    };

    static StageClock& instance() {
        static StageClock clock;
        return clock;
    }

    void enable(GlApi& gl) {
        gl_ = &gl;
        last_ = std::chrono::steady_clock::now();
    }
    bool enabled() const { return gl_ != nullptr; }
    // Closes the stage `name` (a string literal) at this point of the frame.
    void mark(const char* name) {
        if (!gl_) return;
        gl_->Finish();
        const auto now = std::chrono::steady_clock::now();
        add(name, std::chrono::duration<double>(now - last_).count());
        last_ = now;
    }
    // Starts a new interval without charging the time since the last mark to any stage.
    void restart() {
        if (!gl_) return;
        gl_->Finish();
        last_ = std::chrono::steady_clock::now();
    }
    void reset() { stages_ = {}; }
    const std::array<Stage, kMaxStages>& stages() const { return stages_; }

private:
    void add(const char* name, double seconds) {
        for (Stage& s : stages_) {
            if (s.name == nullptr) s.name = name;
            if (std::strcmp(s.name, name) != 0) continue;
            s.seconds += seconds;
            ++s.count;
            return;
        }
    }
    GlApi* gl_ = nullptr;
    std::chrono::steady_clock::time_point last_{};
    std::array<Stage, kMaxStages> stages_{};
};

} // namespace fl
