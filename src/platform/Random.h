#pragma once
// The game's random source. One per world, seedable so tests and play scripts repeat exactly.

#include <cstdint>
#include <random>

namespace fl {

class Random {
public:
    explicit Random(uint32_t seed = 1) : engine_(seed) {}
    void seed(uint32_t s) { engine_.seed(s); }
    // Uniform in [0, 1].
    float value() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(engine_); }
    // Uniform float in [min, max].
    float range(float min, float max) { return min + (max - min) * value(); }
    // Uniform int in [min, maxExclusive); min when the range is empty.
    int range(int min, int maxExclusive) {
        if (maxExclusive <= min) return min;
        return std::uniform_int_distribution<int>(min, maxExclusive - 1)(engine_);
    }

private:
    std::mt19937 engine_;
};

} // namespace fl
