// Frames of the real levels and of the training, each found in the scenes folder when the program
// starts: a steady-state frame, a frame while the player drags the bomb round, and the rig's own tick (its
// input filter and the rule pass). Each reports its heap allocations per frame; the target is none.
// Run: build/bench/fuselab_bench --benchmark_filter=Level

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "bomb/BombRig.h"
#include "components/WireComponent.h"
#include "components/WireCutFeel.h"
#include "level/InGameMenu.h"
#include "presentation/BlastEffect.h"
#include "platform/Engine.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// Past the start steps, first-use caches and one-off routines.
constexpr int kWarmupFrames = 600;
// Far beyond any measurement, yet short of ten hours so the countdown still fits its six digits.
constexpr float kLongCountdown = 35000.0f;

// Counts the log lines written while it lives; a level frame is not expected to write any.
class LogLines {
public:
    LogLines() : id_(fl::Log::addSink([n = &count_](std::string_view) { ++*n; })) {}
    ~LogLines() { fl::Log::removeSink(id_); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    long long count() const { return count_; }

private:
    long long count_ = 0;
    int id_;
};

// A mixer that counts the sounds started and plays none: the headless device records every start (its
// source's and clip's paths), which allocates, and that record is a test's, not the game's.
class CountingAudioDevice final : public fl::AudioDevice {
public:
    fl::VoiceId start(const fl::AudioSource&, const fl::AudioClipPtr&, const fl::VoiceSettings&, bool) override {
        ++starts;
        return 0;
    }
    void stop(fl::VoiceId) override {}
    void setPaused(fl::VoiceId, bool) override {}
    void change(fl::VoiceId, const fl::VoiceSettings&) override {}
    bool isPlaying(fl::VoiceId) const override { return false; }
    double time(fl::VoiceId) const override { return 0.0; }
    void update(fl::World&) override {}
    long long starts = 0;
};

// A level loaded and played past its start, with its bomb kept in play for the whole measurement: the
// countdowns are pushed out so no timer or jamming window ends the level while it is timed.
struct Level {
    explicit Level(const std::string& scene, bool countSounds = false) : world(fl::Content(FUSELAB_CONTENT_DIR)) {
        fl::Log::setStdout(false);
        if (countSounds) {
            auto device = std::make_unique<CountingAudioDevice>();
            sounds = device.get();
            world.setService<fl::AudioDevice>(std::move(device));
        }
        if (!world.loadSceneNow(scene)) return;
        rig = world.findComponent<BombRig>();
        if (!rig) return;
        if (rig->BombHasTimer) rig->BombTimer = std::max(rig->BombTimer, kLongCountdown);
        rig->JammerActivationWindow = std::max(rig->JammerActivationWindow, kLongCountdown);
        for (int i = 0; i < kWarmupFrames; ++i) world.step(kFrame);
        heldTimer = rig->BombTimer;
        heldCustomTimer = rig->CustumTimer;
    }
    // Puts both clocks back where the warm-up left them, so a countdown that counts up (the quiz bombs')
    // never ends the level however long the measurement runs.
    void hold() {
        rig->BombTimer = heldTimer;
        rig->CustumTimer = heldCustomTimer;
    }
    // Why the level cannot be measured, or nullptr.
    const char* problem() const {
        if (!rig) return world.lastLoadError().empty() ? "the scene has no bomb rig" : "the scene did not load";
        if (rig->lastOutcome != 0) return "the level ended before or during the measurement";
        return nullptr;
    }
    fl::World world;
    BombRig* rig = nullptr;
    // Set when the level counts its sounds instead of recording them.
    CountingAudioDevice* sounds = nullptr;
    float heldTimer = 0.0f;
    float heldCustomTimer = 0.0f;
};

struct Measure {
    long long allocations = 0;
    long long logLines = 0;
    long long frames = 0;
};

void report(benchmark::State& state, const Level& level, const Measure& m) {
    if (const char* p = level.problem()) {
        state.SkipWithError(p);
        return;
    }
    const double frames = static_cast<double>(m.frames ? m.frames : 1);
    state.counters["allocs/frame"] = static_cast<double>(m.allocations) / frames;
    state.counters["logs/frame"] = static_cast<double>(m.logLines) / frames;
}

void levelFrame(benchmark::State& state, const std::string& scene) {
    Level level(scene);
    if (const char* p = level.problem()) {
        state.SkipWithError(p);
        return;
    }
    Measure m;
    LogLines logs;
    const long long before = allocationCount();
    for (auto _ : state) {
        level.hold();
        level.world.step(kFrame);
        ++m.frames;
    }
    m.allocations = allocationCount() - before;
    m.logLines = logs.count();
    report(state, level, m);
}

// A screen point where a press reaches the bomb rather than a control, with room for the whole stroke.
fl::Vec2 dragStart(fl::World& world, fl::Vec2 reach) {
    auto& ui = world.service<fl::UIEvents>();
    const fl::Vec2 screen = world.input().screenSize();
    for (fl::Vec2 c : {fl::Vec2(0.5f, 0.5f), fl::Vec2(0.4f, 0.4f), fl::Vec2(0.6f, 0.4f), fl::Vec2(0.4f, 0.6f),
                       fl::Vec2(0.6f, 0.6f)}) {
        const fl::Vec2 p = screen * c;
        if (!ui.hitTest(p) && !ui.hitTest(p + reach)) return p;
    }
    return screen * 0.5f;
}

void levelDrag(benchmark::State& state, const std::string& scene) {
    Level level(scene);
    if (const char* p = level.problem()) {
        state.SkipWithError(p);
        return;
    }
    fl::World& world = level.world;
    fl::InputFeed& feed = world.inputFeed();
    // Past the rig's tap distance on its third sample, the turn starts there; from then on every frame
    // holds the pointer beyond the dead zone on both axes and moves it a pixel or two, so the bomb turns.
    const fl::Vec2 lead(12.0f, 0.0f);
    const float dead = static_cast<float>(level.rig->navigatin_death_zone);
    const float base = dead + 5.0f;
    auto offset = [base](long long frame) {
        const float wave = static_cast<float>(std::min(frame % 8, 8 - frame % 8));  // 0..4..0
        return fl::Vec2(base + wave, base + 2.0f * wave);
    };
    const fl::Vec2 from = dragStart(world, lead + offset(4));
    const fl::Vec2 anchor = from + lead;
    feed.pointerPress(from);
    world.step(kFrame);
    feed.pointerMove(anchor);
    world.step(kFrame);
    world.step(kFrame);
    if (!level.rig->prev_input) {
        state.SkipWithError("the drag did not start");
        return;
    }
    long long frame = 0;
    // The first turning frames do their one-off work here.
    for (int i = 0; i < 120; ++i) {
        feed.pointerMove(anchor + offset(frame++));
        world.step(kFrame);
    }
    Measure m;
    LogLines logs;
    const long long before = allocationCount();
    for (auto _ : state) {
        level.hold();
        feed.pointerMove(anchor + offset(frame++));
        world.step(kFrame);
        ++m.frames;
    }
    m.allocations = allocationCount() - before;
    m.logLines = logs.count();
    if (!level.rig->prev_input) {
        state.SkipWithError("the drag ended during the measurement");
        return;
    }
    // A turn under way shows angles not yet committed; a bump of the camera rig would have stopped it.
    if (level.rig->CollisionCutoff || level.rig->not_applyed_cord == level.rig->rot_cord_actual) {
        state.SkipWithError("the bomb did not turn during the drag");
        return;
    }
    report(state, level, m);
}

// The rig's step alone, as its update runs it: the logic tick (timers, display, rule pass) and the input filter.
void levelRigTick(benchmark::State& state, const std::string& scene) {
    Level level(scene);
    if (const char* p = level.problem()) {
        state.SkipWithError(p);
        return;
    }
    BombRig& rig = *level.rig;
    Measure m;
    LogLines logs;
    const long long before = allocationCount();
    for (auto _ : state) {
        level.hold();
        rig.LogicsUpdate(false);
        rig.InputFillter();
        ++m.frames;
    }
    m.allocations = allocationCount() - before;
    m.logLines = logs.count();
    report(state, level, m);
}

// An inner segment of the level's first wire with at least three segments, and its two neighbours.
struct CutSite {
    fl::GameObject* before = nullptr;
    fl::GameObject* cut = nullptr;
    fl::GameObject* after = nullptr;
};
CutSite cutSite(const BombRig& rig) {
    CutSite site;
    if (!rig.BombWiresGroup) return site;
    for (fl::GameObject* wire : rig.BombWiresGroup->children()) {
        if (wire->childCount() < 3) continue;
        site = {wire->child(0), wire->child(1), wire->child(2)};
        if (site.cut->getComponent<WireComponent>()) return site;
    }
    return {};
}

// Frames while the player cuts wires: the cut's feel (the spark and its sound, the two springing ends) is
// set off on an inner segment every `kCutEvery` frames, as a cut sets it off, so the starts and the
// frames of the spring are all measured; the segment itself stays, which no drawing of the feel needs.
// Sounds are counted ("sounds/frame"), not recorded. Target: none.
void levelCut(benchmark::State& state, const std::string& scene) {
    Level level(scene, true);
    if (const char* p = level.problem()) {
        state.SkipWithError(p);
        return;
    }
    WireCutFeel* feel = WireCutFeel::find(level.world);
    const CutSite site = cutSite(*level.rig);
    if (!feel || !site.cut) {
        state.SkipWithError("the level has no cut feel or no wire of three segments");
        return;
    }
    constexpr long long kCutEvery = 40;
    // Once outside the measurement: first uses fill the sound library's and the device's lists.
    feel->cutAt(*site.cut, site.before, site.after);
    for (int i = 0; i < 60; ++i) level.world.step(kFrame);
    Measure m;
    LogLines logs;
    const long long before = allocationCount();
    for (auto _ : state) {
        level.hold();
        if (m.frames % kCutEvery == 0) feel->cutAt(*site.cut, site.before, site.after);
        level.world.step(kFrame);
        ++m.frames;
    }
    m.allocations = allocationCount() - before;
    m.logLines = logs.count();
    report(state, level, m);
    state.counters["sounds/frame"] = static_cast<double>(level.sounds->starts) / static_cast<double>(m.frames ? m.frames : 1);
}

// Frames of a level's explosion: the blast set off as the lose view sets it off, again every `kBlastEvery`
// frames, so its start, its particles, white-out and shake are all measured. Target: none.
void levelExplosion(benchmark::State& state, const std::string& scene) {
    Level level(scene, true);
    if (const char* p = level.problem()) {
        state.SkipWithError(p);
        return;
    }
    auto* menu = level.world.findComponent<InGameMenu>();
    BlastEffect* blast = menu ? menu->blastEffect.get() : nullptr;
    if (!blast) {
        state.SkipWithError("the level has no blast");
        return;
    }
    // One blast first, so the particle systems have emitted once.
    blast->Play();
    for (int i = 0; i < 200; ++i) level.world.step(kFrame);
    constexpr long long kBlastEvery = 150;
    Measure m;
    LogLines logs;
    const long long before = allocationCount();
    for (auto _ : state) {
        level.hold();
        if (m.frames % kBlastEvery == 0) blast->Play();
        level.world.step(kFrame);
        ++m.frames;
    }
    m.allocations = allocationCount() - before;
    m.logLines = logs.count();
    report(state, level, m);
}

// "Level_12" -> 12; anything else -> -1.
int levelNumber(const std::string& scene) {
    const std::string prefix = "Level_";
    if (scene.size() <= prefix.size() || scene.compare(0, prefix.size(), prefix) != 0) return -1;
    int n = 0;
    for (size_t i = prefix.size(); i < scene.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(scene[i])) || n > 1000) return -1;
        n = n * 10 + (scene[i] - '0');
    }
    return n;
}

// Registers the benchmarks of every level scene before the shared main runs them.
struct Registrar {
    Registrar() {
        namespace fs = std::filesystem;
        std::vector<std::pair<int, std::string>> levels;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fs::path(FUSELAB_CONTENT_DIR) / "scenes", ec)) {
            if (entry.path().extension() != ".json") continue;
            const std::string scene = entry.path().stem().string();
            if (const int n = levelNumber(scene); n >= 0) levels.emplace_back(n, scene);
        }
        std::sort(levels.begin(), levels.end());
        // The training's first rig, after the levels: its frames carry the lesson's timeline as well.
        if (fs::exists(fs::path(FUSELAB_CONTENT_DIR) / "scenes" / "Training.json", ec)) levels.emplace_back(1000, "Training");
        const std::pair<const char*, void (*)(benchmark::State&, const std::string&)> kinds[] = {
            {"BM_LevelFrame/", levelFrame}, {"BM_LevelDrag/", levelDrag}, {"BM_LevelRigTick/", levelRigTick},
            {"BM_LevelCut/", levelCut}, {"BM_LevelExplosion/", levelExplosion}};
        for (const auto& [name, fn] : kinds)
            for (const auto& level : levels) {
                const std::string scene = level.second;
                benchmark::RegisterBenchmark((name + scene).c_str(), [fn, scene](benchmark::State& s) { fn(s, scene); })
                    ->Unit(benchmark::kMicrosecond);
            }
    }
};
const Registrar registrar;

} // namespace
