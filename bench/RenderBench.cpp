// Frames per second of the desktop renderer on every scene at each graphics tier (the performance
// scaler's table), 1280x720 into a hidden window, glFinish after every frame so the figure is what the
// GPU (Mesa's llvmpipe in CI: set LP_NUM_THREADS) really delivers, and the draw calls a frame makes.
// Each scene is drawn as the game lights it ("render/SCENE/tierN"), and at the tiers with shadows also
// with every directional light casting ("render/SCENE/tierN/sun_shadows"), the heavier case a level
// with a casting sun would be. Prints a table at the end.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <SDL2/SDL.h>
#include <stb_image_write.h>

#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "platform/Engine.h"
#include "platform/sdl/GlApi.h"
#include "platform/sdl/Renderer.h"
#include "platform/sdl/StageClock.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The performance scaler's tiers as it writes them to the main camera.
struct Tier {
    int number;
    fl::Antialiasing antialiasing;
    bool shadows;
    bool postProcessing;
};
constexpr Tier kTiers[] = {
    {1, fl::Antialiasing::SubpixelMorphological, true, true},
    {2, fl::Antialiasing::FastApproximate, true, true},
    {3, fl::Antialiasing::None, true, true},
    {4, fl::Antialiasing::None, false, false},
};

// Every draw call the renderer makes goes through these, counted.
long long g_drawCalls = 0;
decltype(fl::GlApi::DrawArrays) g_drawArrays = nullptr;
decltype(fl::GlApi::DrawElements) g_drawElements = nullptr;
decltype(fl::GlApi::DrawArraysInstanced) g_drawArraysInstanced = nullptr;
decltype(fl::GlApi::DrawElementsInstanced) g_drawElementsInstanced = nullptr;

void countDrawCalls(fl::GlApi& gl) {
    g_drawArrays = gl.DrawArrays;
    g_drawElements = gl.DrawElements;
    g_drawArraysInstanced = gl.DrawArraysInstanced;
    g_drawElementsInstanced = gl.DrawElementsInstanced;
    gl.DrawArrays = [](GLenum mode, GLint first, GLsizei count) {
        ++g_drawCalls;
        g_drawArrays(mode, first, count);
    };
    gl.DrawElements = [](GLenum mode, GLsizei count, GLenum type, const void* indices) {
        ++g_drawCalls;
        g_drawElements(mode, count, type, indices);
    };
    gl.DrawArraysInstanced = [](GLenum mode, GLint first, GLsizei count, GLsizei instances) {
        ++g_drawCalls;
        g_drawArraysInstanced(mode, first, count, instances);
    };
    gl.DrawElementsInstanced = [](GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instances) {
        ++g_drawCalls;
        g_drawElementsInstanced(mode, count, type, indices, instances);
    };
}

class Context {
public:
    bool open(std::string& error) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(error, "SDL video");
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window_ = SDL_CreateWindow("render bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window_) return fail(error, "window");
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) return fail(error, "context");
        SDL_GL_SetSwapInterval(0);
        std::string missing;
        if (!gl_.load(false, missing)) {
            error = "missing " + missing;
            return false;
        }
        countDrawCalls(gl_);
        return true;
    }
    ~Context() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    fl::GlApi& gl() { return gl_; }
    const char* renderer() { return reinterpret_cast<const char*>(gl_.GetString(GL_RENDERER)); }

private:
    static bool fail(std::string& error, const char* what) {
        error = std::string(what) + ": " + SDL_GetError();
        return false;
    }
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    fl::GlApi gl_;
};

Context* g_context = nullptr;
// scene -> tier -> frames per second, and the render scale it settled at
std::map<std::string, std::map<int, double>> g_results;
std::map<std::string, std::map<int, double>> g_scales;
// --dynamic-resolution: as a player's window draws (the views' size follows the GPU time).
bool g_dynamic = false;
// --stages: GPU time per stage of the frame (each stage waits for the GPU, so the fps figure drops).
bool g_stages = false;
// --scale S: every view drawn at S times the window's resolution; --min-scale S: dynamic resolution's floor.
float g_scale = 1.0f;
float g_minScale = fl::ResolutionPolicy{}.minScale;
// --frames N: exactly N measured frames per figure, so that two runs can be compared by the work they
// did (perf stat's instruction count) on a machine whose clock is shared with others.
int g_frames = 0;
// --shots DIR: the last measured frame of each figure as DIR/SCENE_tierN.png, to compare pictures
// between builds (with --frames, two runs draw the same frames).
std::string g_shots;

void writeShot(const std::string& scene, int tier) {
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    fl::GlApi& gl = g_context->gl();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const std::string path = g_shots + "/" + scene + "_tier" + std::to_string(tier) + ".png";
    // GL rows run bottom up; a negative stride writes them top down.
    const int stride = kWidth * 4;
    if (stbi_write_png(path.c_str(), kWidth, kHeight, 4, pixels.data() + static_cast<size_t>(stride) * (kHeight - 1),
                       -stride) == 0)
        std::fprintf(stderr, "could not write %s\n", path.c_str());
}

// As the performance scaler does every frame (the camera is found once: the lookup itself allocates).
void applyTier(fl::Camera* camera, const Tier& tier) {
    if (!camera) return;
    camera->antialiasing = static_cast<int>(tier.antialiasing);
    camera->shadows = tier.shadows;
    camera->postProcessing = tier.postProcessing;
}

// `sunShadows`: every directional light casts shadows, whatever the scene says.
void renderFrames(benchmark::State& state, const std::string& scene, Tier tier, bool sunShadows) {
    fl::World world{fl::Content(FUSELAB_CONTENT_DIR)};
    if (!world.loadSceneNow(scene)) {
        const std::string why = "scene did not load: " + world.lastLoadError();
        state.SkipWithError(why.c_str());
        return;
    }
    if (sunShadows)
        for (fl::Light* light : world.service<fl::RenderList>().lights())
            if (light->lightType() == fl::LightType::Directional) light->shadows = true;
    fl::Renderer renderer;
    std::string error;
    if (!renderer.init(g_context->gl(), world, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    fl::ResolutionPolicy policy;
    policy.dynamic = g_dynamic;
    policy.minScale = g_minScale;
    policy.fixedScale = g_scale;
    renderer.setResolution(policy);
    // Past the start steps and every first-use upload (and, with dynamic resolution, the scale's search).
    fl::Camera* camera = nullptr;
    for (int i = 0; i < (g_dynamic ? 240 : 60); ++i) {
        world.step(1.0f / 60.0f);
        if (i == 0) camera = fl::Camera::main(world);
        applyTier(camera, tier);
        renderer.render(world, kWidth, kHeight);
        if (g_dynamic) g_context->gl().Finish();
    }
    g_context->gl().Finish();
    fl::StageClock& clock = fl::StageClock::instance();
    if (g_stages) {
        clock.enable(g_context->gl());
        clock.reset();
    }
    const long long allocationsBefore = allocationCount();
    const long long drawCallsBefore = g_drawCalls;
    for (auto _ : state) {
        world.step(1.0f / 60.0f);
        applyTier(camera, tier);
        renderer.render(world, kWidth, kHeight);
        g_context->gl().Finish();
    }
    const double frames = static_cast<double>(state.iterations());
    if (!g_shots.empty()) writeShot(scene, tier.number);
    if (g_stages) {
        std::printf("%s tier %d, ms per frame:", scene.c_str(), tier.number);
        for (const fl::StageClock::Stage& s : clock.stages())
            if (s.name) std::printf("  %s %.2f", s.name, 1000.0 * s.seconds / (frames > 0 ? frames : 1));
        std::printf("\n");
    }
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["allocs/frame"] = static_cast<double>(allocationCount() - allocationsBefore) / (frames > 0 ? frames : 1);
    state.counters["scale"] = static_cast<double>(renderer.renderScale());
    state.counters["draws/frame"] = static_cast<double>(g_drawCalls - drawCallsBefore) / (frames > 0 ? frames : 1);
    state.SetLabel("tier " + std::to_string(tier.number) + (sunShadows ? ", sun shadows" : ""));
}

// Reads the fps counter of each finished run into the table.
class TableReporter : public benchmark::ConsoleReporter {
public:
    TableReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.benchmark_name();
            const size_t slash = name.find('/');
            const size_t tierAt = name.find("/tier", slash);
            if (slash == std::string::npos || tierAt == std::string::npos) continue;
            const std::string scene = name.substr(slash + 1, tierAt - slash - 1) +
                                      (name.find("/sun_shadows") != std::string::npos ? " +sun" : "");
            const int tier = std::atoi(name.c_str() + tierAt + 5);
            auto found = run.counters.find("fps");
            if (found != run.counters.end()) g_results[scene][tier] = found->second.value;
            auto scale = run.counters.find("scale");
            if (scale != run.counters.end()) g_scales[scene][tier] = scale->second.value;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    fl::Log::setStdout(false);
    Context context;
    std::string error;
    if (!context.open(error)) {
        std::fprintf(stderr, "render bench: %s\n", error.c_str());
        return 1;
    }
    g_context = &context;
    for (int i = 1; i < argc;) {
        const std::string arg = argv[i];
        if ((arg == "--scale" || arg == "--min-scale" || arg == "--frames" || arg == "--shots") && i + 1 < argc) {
            if (arg == "--frames") g_frames = std::atoi(argv[i + 1]);
            else if (arg == "--shots") g_shots = argv[i + 1];
            else (arg == "--scale" ? g_scale : g_minScale) = std::strtof(argv[i + 1], nullptr);
            for (int j = i; j + 2 < argc; ++j) argv[j] = argv[j + 2];
            argc -= 2;
            continue;
        }
        bool* flag = arg == "--dynamic-resolution" ? &g_dynamic : arg == "--stages" ? &g_stages : nullptr;
        if (!flag) {
            ++i;
            continue;
        }
        *flag = true;
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
    }
    for (const std::string& scene : fl::Content(FUSELAB_CONTENT_DIR).sceneNames())
        for (const Tier& tier : kTiers)
            for (bool sunShadows : {false, true}) {
                if (sunShadows && !tier.shadows) continue;
                const std::string name =
                    "render/" + scene + "/tier" + std::to_string(tier.number) + (sunShadows ? "/sun_shadows" : "");
                benchmark::internal::Benchmark* b =
                    benchmark::RegisterBenchmark(name.c_str(), [scene, tier, sunShadows](benchmark::State& state) {
                        renderFrames(state, scene, tier, sunShadows);
                    })->Unit(benchmark::kMillisecond)->UseRealTime();
                if (g_frames > 0) b->Iterations(g_frames);
            }
    // Half a second per figure unless the command line says otherwise: a minimum set on each
    // benchmark would override --benchmark_min_time.
    std::vector<char*> args(argv, argv + argc);
    char defaultMinTime[] = "--benchmark_min_time=0.5";
    if (std::none_of(args.begin(), args.end(), [](const char* a) { return std::strncmp(a, "--benchmark_min_time", 20) == 0; }))
        args.insert(args.begin() + 1, defaultMinTime);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%s, %dx%d, frames per second%s\n%-18s", context.renderer(), kWidth, kHeight,
                g_dynamic ? " (dynamic resolution: render scale in brackets)" : "", "scene (+sun: casting)");
    for (const Tier& tier : kTiers) std::printf("  tier %d", tier.number);
    std::printf("\n");
    for (const auto& [scene, tiers] : g_results) {
        std::printf("%-18s", scene.c_str());
        for (const Tier& tier : kTiers) {
            auto found = tiers.find(tier.number);
            if (found == tiers.end())
                std::printf("  %6s", "-");
            else if (g_dynamic)
                std::printf("  %6.1f (%.2f)", found->second, g_scales[scene][tier.number]);
            else
                std::printf("  %6.1f", found->second);
        }
        std::printf("\n");
    }
    return 0;
}
