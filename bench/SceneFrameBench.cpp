// A steady-state frame of whole scenes: its time and its heap allocations (target: none).

#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "platform/Engine.h"

namespace {

void sceneFrame(benchmark::State& state, const char* scene) {
    fl::Log::setStdout(false);
    fl::World world(fl::Content(FUSELAB_CONTENT_DIR));
    if (!world.loadSceneNow(scene)) {
        state.SkipWithError("scene did not load");
        return;
    }
    // Past the start steps, first-use caches and one-off routines.
    for (int i = 0; i < 600; ++i) world.step(1.0f / 60.0f);
    const long long before = allocationCount();
    long long frames = 0;
    for (auto _ : state) {
        world.step(1.0f / 60.0f);
        ++frames;
    }
    state.counters["allocs/frame"] = static_cast<double>(allocationCount() - before) / static_cast<double>(frames ? frames : 1);
}

void BM_MainMenuSceneFrame(benchmark::State& state) { sceneFrame(state, "MainMenu"); }
void BM_ServicesSceneFrame(benchmark::State& state) { sceneFrame(state, "Services"); }
BENCHMARK(BM_MainMenuSceneFrame);
BENCHMARK(BM_ServicesSceneFrame);

} // namespace
