/*
 * Times frames during a benchmark, moves the graphics tier to suit the measured rate, then stores
 * the tier and loads the main menu. A run needs `BenchmarkStarted` set and `Benchmarcked` clear;
 * otherwise update only applies `render_tear` to the camera. The object is kept across scene
 * loads, so the chosen tier also reaches the cameras of later scenes.
 */
#include "presentation/PerformenceScaler.h"

#include <cmath>

#include "progression/Progression.h"
#include "progression/SceneChange.h"

void PerformenceScaler::reflect(fl::ClassBuilder<PerformenceScaler>& c) {
    c.field("Fps", &PerformenceScaler::Fps)
        .field("AverageFps", &PerformenceScaler::AverageFps)
        .field("BufferSize", &PerformenceScaler::BufferSize)
        .field("TargetFPS", &PerformenceScaler::TargetFPS)
        .field("MinFPS", &PerformenceScaler::MinFPS)
        .field("WaitTimer", &PerformenceScaler::WaitTimer)
        .field("render_tear", &PerformenceScaler::render_tear)
        .field("BenchmarkStarted", &PerformenceScaler::BenchmarkStarted)
        .field("Benchmarcked", &PerformenceScaler::Benchmarcked)
        .field("buffer", &PerformenceScaler::buffer)
        .field("timer", &PerformenceScaler::timer)
        .op("SetRenderTear", &PerformenceScaler::SetRenderTear)
        .op("ScaleRender", &PerformenceScaler::ScaleRender)
        .op("AddToBuffer", &PerformenceScaler::AddToBuffer)
        .op("GetAVGFps", &PerformenceScaler::GetAVGFps)
        .op("GetFPS", &PerformenceScaler::GetFPS)
        .op("DeltaTimeToFps", &PerformenceScaler::DeltaTimeToFps);
}
FL_REGISTER_COMPONENT(PerformenceScaler);

namespace {

// The camera switches of one tier. Rows are looked up by tier minus 1, so their order gives the
// tier numbers their meaning.
struct TierSettings {
    fl::Antialiasing antialiasing;
    bool shadows;
    bool postProcessing;
};

// Tiers 1 to 4, best looking first.
constexpr TierSettings kTiers[4] = {
    {fl::Antialiasing::SubpixelMorphological, true, true},
    {fl::Antialiasing::FastApproximate, true, true},
    {fl::Antialiasing::None, true, true},
    {fl::Antialiasing::None, false, false},
};

} // namespace

void PerformenceScaler::awake() {
    world().keepAcrossLoads(&gameObject());
    // The window never grows past BufferSize + 1, so a benchmark frame does not allocate.
    if (BufferSize > 0) buffer.reserve(static_cast<size_t>(BufferSize) + 1);
}

void PerformenceScaler::start() { Benchmarcked = false; }

void PerformenceScaler::update() {
    if (Benchmarcked || !BenchmarkStarted) {
        // Repeated each frame because a newly loaded scene brings a camera with its own settings.
        SetRenderTear(render_tear);
        return;
    }
    // The frames measured must be drawn at the tier being judged; without this the benchmark scene's
    // own camera settings would be timed and the number stored for them.
    SetRenderTear(render_tear);
    const float frameTime = world().time().deltaTime;
    timer += frameTime;
    // The frame must enter the window before the average is taken, so that ScaleRender judges a
    // figure that includes it.
    AddToBuffer(frameTime);
    Fps = DeltaTimeToFps(frameTime);
    AverageFps = GetAVGFps();
    ScaleRender();
    // Comes after the scaling step, so the tier that gets stored is the last one decided.
    if (timer >= WaitTimer) finishBenchmark();
}

void PerformenceScaler::finishBenchmark() {
    BenchmarkStarted = false;
    Benchmarcked = true;
    world().prefs().setInt(progression::kGraphicTear, render_tear);
    fl::Log::value("Saved Graphichs Tear:", render_tear);
    progression::loadScene(world(), progression::kMainMenu);
}

void PerformenceScaler::SetRenderTear(int tier) {
    render_tear = tier;
    // A tier outside 1 to 4 is still kept in `render_tear`, but the camera keeps the settings it
    // has.
    if (tier < 1 || tier > 4) return;
    fl::Camera* camera = camera_.get();
    // The camera is looked up again only when the remembered one is gone or inactive, as after a
    // scene change.
    if (!camera || !camera->isActiveAndEnabled()) {
        camera = fl::Camera::main(world());
        camera_ = camera;
    }
    if (!camera) return;
    const TierSettings& settings = kTiers[tier - 1];
    camera->antialiasing = static_cast<int>(settings.antialiasing);
    camera->shadows = settings.shadows;
    camera->postProcessing = settings.postProcessing;
}

void PerformenceScaler::ScaleRender() {
    // A steady frame rate averages to a hair off its exact value in float (50 fps gives 50.000008): within
    // a ten-thousandth of a threshold counts as equal, which changes nothing.
    const auto below = [](float value, float threshold) { return value < threshold - 1e-4f * std::abs(threshold); };
    // With a band of 30 to 60, an average of 25 moves tier 2 to 3, 70 moves it to 1, and 45 leaves
    // it alone. Tier 4 is the last step down.
    if (below(AverageFps, MinFPS) && render_tear <= 3) {
        SetRenderTear(render_tear + 1);
        // Keeps a call to one step, even if `MinFPS` were set above `TargetFPS`.
        return;
    }
    if (below(TargetFPS, AverageFps) && render_tear >= 2) SetRenderTear(render_tear - 1);
}

void PerformenceScaler::AddToBuffer(float frameTime) {
    buffer.push_back(frameTime);
    // Drops the oldest frame once the window is overfull. The signed comparison matters for a
    // negative `BufferSize`, which as an unsigned number would be huge and let the window grow;
    // this way the new entry is removed at once.
    if (static_cast<long long>(buffer.size()) > static_cast<long long>(BufferSize)) buffer.erase(buffer.begin());
}

float PerformenceScaler::GetAVGFps() {
    if (BufferSize <= 0 || buffer.empty()) return 0.0f;
    float sum = 0.0f;
    for (float t : buffer) sum += t;
    // Averages the frame times, not the rates, so slow frames weigh by their length: 0.01 and 0.03
    // seconds average 0.02, or 50 fps, where averaging 100 and 33.3 would give about 67.
    return 1.0f / (sum / static_cast<float>(buffer.size()));
}

// Also adds the frame to the window, so calling it during a benchmark counts that frame twice in
// the average.
float PerformenceScaler::GetFPS() {
    const float frameTime = world().time().deltaTime;
    AddToBuffer(frameTime);
    return DeltaTimeToFps(frameTime);
}

float PerformenceScaler::DeltaTimeToFps(float t) { return 1.0f / t; }
