#pragma once
// The graphics tier, 1 (best looking) to 4 (cheapest): found once by a short benchmark, stored under
// "GraphicTear", and from then on applied to the main camera of every scene. The object survives every
// scene load; the splash makes one from its template after the intro and writes `BenchmarkStarted`,
// `render_tear` and `Benchmarcked` directly.
//
// Per frame: outside a benchmark the tier in `render_tear` is applied again (each new scene's camera
// gets it). During one, the frame time goes into the window, the tier moves at most one step by the
// window's average, and once `timer` reaches `WaitTimer` the tier is stored, logged and "MainMenu" loaded.

#include <vector>

#include "platform/Engine.h"

class PerformenceScaler : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<PerformenceScaler>& c);

    // Rate of the last benchmark frame, 1 / frame time.
    float Fps = 0.0f;
    // Rate over the window: 1 / mean frame time of `buffer`.
    float AverageFps = 0.0f;
    // Window length, frames.
    int BufferSize = 0;
    // Above this average (frames per second) the tier improves by one.
    float TargetFPS = 0.0f;
    // Below this average the tier worsens by one.
    float MinFPS = 0.0f;
    // Benchmark length, seconds of frame time.
    float WaitTimer = 0.0f;
    int render_tear = 4;
    bool BenchmarkStarted = false;
    bool Benchmarcked = false;
    // Frame times of the window, seconds, oldest first.
    std::vector<float> buffer;
    // Seconds since the benchmark began.
    float timer = 0.0f;

    // Stores `tier` in `render_tear` and, for tiers 1 to 4, sets the main camera's antialiasing, shadows
    // and post-processing from the tier table; without a main camera only the number changes.
    void SetRenderTear(int tier);
    // One step of the tier search: worse below `MinFPS`, else better above `TargetFPS` (both strict).
    void ScaleRender();
    // Appends a frame time (seconds) and drops the oldest entry once the window is over `BufferSize`.
    void AddToBuffer(float frameTime);
    // Frames per second over the window; 0 for an empty window or a `BufferSize` of 0 or less.
    float GetAVGFps();
    // Appends this frame's time to the window and returns its rate.
    float GetFPS();
    // 1 / `t` (seconds to frames per second).
    float DeltaTimeToFps(float t);

protected:
    // Marks the object to survive scene loads.
    void awake() override;
    // Clears `Benchmarcked` (what the splash set right after making the object).
    void start() override;
    void update() override;

private:
    void finishBenchmark();

    // The main camera last written; looked up again only once it is gone or switched off, so the
    // per-frame re-apply does not walk the scene.
    fl::Ref<fl::Camera> camera_;
};
