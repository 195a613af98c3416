// Scene load costs: every scene loaded from its file into a fresh world (parse, build with the creation
// steps, the physics world made in line), and the loading screen's wall time from a level's
// progression::loadScene until the next level is the active scene, stepped with real time at 60 frames
// per second as a window's vsync would. Run: build/bench/fuselab_bench --benchmark_filter='SceneLoad|LoadingScreen'

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "platform/Engine.h"
#include "progression/SceneChange.h"

namespace {

const fl::Content& content() {
    static const fl::Content c(FUSELAB_CONTENT_DIR);
    return c;
}

void sceneLoad(benchmark::State& state, const std::string& scene) {
    fl::Log::setStdout(false);
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<fl::World>(content());
        state.ResumeTiming();
        if (!world->loadSceneNow(scene)) {
            state.SkipWithError("scene did not load");
            return;
        }
        world->service<fl::PhysicsWorld>().sync();
        benchmark::DoNotOptimize(world->service<fl::PhysicsWorld>().colliderCount());
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
}

// The wall time of one scene change through the loading scene, as the player waits for it.
void loadingScreen(benchmark::State& state, const std::string& from, const std::string& to) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kFrame = std::chrono::microseconds(16667);
    fl::Log::setStdout(false);
    long long frames = 0;
    for (auto _ : state) {
        fl::World world(content());
        if (!world.loadSceneNow(from)) {
            state.SkipWithError("the first scene did not load");
            return;
        }
        for (int i = 0; i < 30; ++i) world.step(1.0f / 60.0f);
        const Clock::time_point begin = Clock::now();
        progression::loadScene(world, to);
        Clock::time_point last = begin;
        Clock::time_point next = begin + kFrame;
        while (world.activeScene() != to) {
            std::this_thread::sleep_until(next);
            next += kFrame;
            const Clock::time_point now = Clock::now();
            world.step(std::chrono::duration<float>(now - last).count());
            last = now;
            ++frames;
            if (now - begin > std::chrono::seconds(10)) {
                state.SkipWithError("the loading screen did not reach the scene in 10 seconds");
                return;
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

struct Registrar {
    Registrar() {
        for (const std::string& scene : content().sceneNames())
            benchmark::RegisterBenchmark(("BM_SceneLoad/" + scene).c_str(), [scene](benchmark::State& s) { sceneLoad(s, scene); })
                ->Unit(benchmark::kMillisecond);
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"MainMenu", "Level_1"},
                                       {"Level_15", "Level_16"}, {"Level_20", "MainMenu"}})
            benchmark::RegisterBenchmark(("BM_LoadingScreen/" + from + "/" + to).c_str(),
                                         [from, to](benchmark::State& s) { loadingScreen(s, from, to); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(3);
    }
};
const Registrar registrar;

} // namespace
