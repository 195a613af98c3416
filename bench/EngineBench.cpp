// Engine costs that every later figure builds on: a frame of the runtime, reading a scene file, and
// building it. Run: build/bench/fuselab_bench

#include <benchmark/benchmark.h>

#include "platform/Engine.h"

namespace {

const fl::Content& content() {
    static fl::Content c(FUSELAB_CONTENT_DIR);
    return c;
}

// A frame of the main menu: the interface, its button handler and the menu's sounds.
void BM_MainMenuFrame(benchmark::State& state) {
    fl::Log::setStdout(false);
    fl::World world(content());
    world.loadSceneNow("MainMenu");
    for (int i = 0; i < 10; ++i) world.step(1.0f / 60.0f);
    for (auto _ : state) world.step(1.0f / 60.0f);
}
BENCHMARK(BM_MainMenuFrame);

// Frame cost with many plain objects and components, the shape of a bomb with its parts.
class Idle : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<Idle>& c) { c.field("n", &Idle::n); }
    int n = 0;

protected:
    void update() override { ++n; }
};
FL_REGISTER_COMPONENT(Idle);

void BM_FrameWithComponents(benchmark::State& state) {
    fl::Log::setStdout(false);
    fl::World world(content());
    for (int i = 0; i < state.range(0); ++i) world.createObject("Part")->addComponent<Idle>();
    world.step(1.0f / 60.0f);
    for (auto _ : state) world.step(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameWithComponents)->Arg(100)->Arg(1000);

// The first level's file: a bomb's worth of objects, templates and overrides.
void BM_ParseLevelScene(benchmark::State& state) {
    for (auto _ : state) {
        auto parse = fl::parseSceneFile(content(), "Level_1");
        benchmark::DoNotOptimize(parse);
    }
}
BENCHMARK(BM_ParseLevelScene);

// The first level loaded again and again into one world, each load replacing the last.
void BM_LoadLevelScene(benchmark::State& state) {
    fl::Log::setStdout(false);
    fl::World world(content());
    for (auto _ : state) world.loadSceneNow("Level_1");
}
BENCHMARK(BM_LoadLevelScene);

void BM_FindByName(benchmark::State& state) {
    fl::Log::setStdout(false);
    fl::World world(content());
    for (int i = 0; i < 200; ++i) world.createObject("Filler");
    world.createObject("AudioManager");
    for (auto _ : state) benchmark::DoNotOptimize(world.find("AudioManager"));
}
BENCHMARK(BM_FindByName);

} // namespace

BENCHMARK_MAIN();
