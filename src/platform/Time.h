#pragma once
// Frame time. Game time is scaled by `timeScale`; real time is not.

namespace fl {

struct Time {
    // Game seconds of this frame (real seconds times timeScale).
    float deltaTime = 0.0f;
    // Real seconds of this frame.
    float unscaledDeltaTime = 0.0f;
    // Game seconds since start.
    double time = 0.0;
    // Real seconds since start.
    double realtimeSinceStartup = 0.0;
    float timeScale = 1.0f;
    // Frames stepped so far; the frame being stepped has this number.
    long long frameCount = 0;
};

} // namespace fl
