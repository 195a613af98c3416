// Monkey runs: every scene of the game takes minutes of seeded random player input through the headless
// input path (taps, drags, pinches, the wheel, keys, tool, band and other on-screen buttons, tool panel
// drags, focus changes, scene changes through the loading screen) and must stay coherent throughout.
//
// FUSELAB_MONKEY_SEED=N repeats a failing run exactly (the failure prints its seed);
// FUSELAB_MONKEY_SECONDS=S sets the game time per scene.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "bomb/BombRig.h"
#include "platform/Engine.h"
#include "platform/headless/HeadlessBackend.h"
#include "progression/SceneChange.h"
#include "tools/Jammer.h"
#include "tools/Multimeter.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The instrumented Debug build runs many times slower; it gets a shorter run of the same streams.
constexpr double kDefaultSeconds = 60.0;
#else
constexpr double kDefaultSeconds = 180.0;
#endif

double monkeySeconds() {
    if (const char* env = std::getenv("FUSELAB_MONKEY_SECONDS")) return std::max(1.0, std::atof(env));
    return kDefaultSeconds;
}

// A scene's own seed, so each scene gets a different stream that stays the same from run to run.
unsigned seedFor(const std::string& scene) {
    if (const char* env = std::getenv("FUSELAB_MONKEY_SEED")) return static_cast<unsigned>(std::strtoul(env, nullptr, 10));
    unsigned h = 2166136261u;
    for (char c : scene) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h % 1000000u;
}

// Engine errors a player's input may cause by design. None so far: nothing a player does is an engine
// error, so every error fails the run. A report that becomes documented is matched here.
bool documentedBadInput(const std::string& /*line*/) { return false; }

class Monkey {
public:
    Monkey(fl::World& world, unsigned seed, std::string home, std::vector<std::string> scenes)
        : world_(world), rng_(seed), home_(std::move(home)), scenes_(std::move(scenes)) {}

    // Feeds this frame's input: the next step of the action under way, or a new action now and then.
    void feed() {
        if (steps_.empty() && chance(0.25)) plan();
        if (!steps_.empty()) {
            auto step = std::move(steps_.front());
            steps_.pop_front();
            step();
        }
    }
    long long actions() const { return actions_; }
    long long sceneChanges() const { return sceneChanges_; }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p; }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    float real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    fl::Vec2 screen() const { return world_.input().screenSize(); }
    fl::Vec2 anywhere() { return {real(0.0f, screen().x), real(0.0f, screen().y)}; }
    void idle(int frames) {
        for (int i = 0; i < frames; ++i) steps_.push_back([] {});
    }

    void tap(fl::Vec2 p, bool touch) {
        steps_.push_back([this, p, touch] {
            if (touch) world_.inputFeed().touchDown(0, p);
            else world_.inputFeed().pointerPress(p);
        });
        idle(between(0, 3));
        steps_.push_back([this, p, touch] {
            if (touch) world_.inputFeed().touchUp(0, p);
            else world_.inputFeed().pointerRelease(p);
        });
    }

    void drag(fl::Vec2 from, fl::Vec2 to, int frames, bool touch) {
        steps_.push_back([this, from, touch] {
            if (touch) world_.inputFeed().touchDown(0, from);
            else world_.inputFeed().pointerPress(from);
        });
        for (int i = 1; i <= frames; ++i) {
            const fl::Vec2 p = from + (to - from) * (static_cast<float>(i) / static_cast<float>(frames));
            steps_.push_back([this, p, touch] {
                if (touch) world_.inputFeed().touchMove(0, p);
                else world_.inputFeed().pointerMove(p);
            });
        }
        steps_.push_back([this, to, touch] {
            if (touch) world_.inputFeed().touchUp(0, to);
            else world_.inputFeed().pointerRelease(to);
        });
    }

    void pinch() {
        const fl::Vec2 c = anywhere();
        const float from = real(20.0f, 400.0f), to = real(20.0f, 400.0f);
        const int frames = between(1, 20);
        steps_.push_back([this, c, from] {
            world_.inputFeed().touchDown(0, c - fl::Vec2(from / 2, 0));
            world_.inputFeed().touchDown(1, c + fl::Vec2(from / 2, 0));
        });
        for (int i = 1; i <= frames; ++i) {
            const float d = from + (to - from) * (static_cast<float>(i) / static_cast<float>(frames));
            steps_.push_back([this, c, d] {
                world_.inputFeed().touchMove(0, c - fl::Vec2(d / 2, 0));
                world_.inputFeed().touchMove(1, c + fl::Vec2(d / 2, 0));
            });
        }
        steps_.push_back([this, c, to] {
            world_.inputFeed().touchUp(0, c - fl::Vec2(to / 2, 0));
            world_.inputFeed().touchUp(1, c + fl::Vec2(to / 2, 0));
        });
    }

    // Presses the control bound to `operation` if one can be pressed now; the point is looked up when
    // the step runs, since the screen may have changed since the action was planned.
    void pressBound(std::string operation, std::optional<std::string> argument) {
        steps_.push_back([this, operation, argument] {
            auto p = world_.service<fl::UIEvents>().buttonPoint(operation, argument);
            if (p) tap(*p, chance(0.5));
        });
    }

    void pressAnyButton() {
        std::vector<fl::GameObject*> buttons;
        world_.visit([&](fl::GameObject& o) {
            if (auto* b = o.getComponent<fl::Button>(); b && b->interactable && b->isActiveAndEnabled())
                buttons.push_back(&o);
            if (auto* s = o.getComponent<fl::Slider>(); s && s->interactable && s->isActiveAndEnabled())
                buttons.push_back(&o);
            return true;
        });
        if (buttons.empty()) return;
        auto p = world_.service<fl::UIEvents>().pointOn(*buttons[static_cast<size_t>(between(0, static_cast<int>(buttons.size()) - 1))]);
        if (p) tap(*p, chance(0.5));
    }

    void dragPanel() {
        std::vector<fl::GameObject*> panels;
        world_.visit([&](fl::GameObject& o) {
            if ((o.getComponent<Multimeter>() || o.getComponent<Jammer>()) && o.activeInHierarchy()) panels.push_back(&o);
            return true;
        });
        if (panels.empty()) return;
        auto p = world_.service<fl::UIEvents>().pointOn(*panels[static_cast<size_t>(between(0, static_cast<int>(panels.size()) - 1))]);
        if (p) drag(*p, anywhere(), between(1, 30), chance(0.5));
    }

    void plan() {
        ++actions_;
        // Buttons lead away from the scene under test often; come back to it through the loading screen
        // now and then, so it gets most of the run.
        const std::string& here = world_.activeScene();
        if (here != home_ && here != "LoadingScreen" && chance(0.1)) {
            ++sceneChanges_;
            steps_.push_back([this] { progression::loadScene(world_, home_); });
            return;
        }
        switch (between(0, 13)) {
        case 0:
        case 1: tap(anywhere(), chance(0.5)); break;
        case 2:
        case 3: drag(anywhere(), anywhere(), between(1, 40), chance(0.5)); break;
        case 4: pinch(); break;
        case 5:
            steps_.push_back([this, d = real(-5.0f, 5.0f)] { world_.inputFeed().scroll({0.0f, d}); });
            break;
        case 6: pressBound("ChangeTool", std::to_string(between(0, 3))); break;
        case 7: {
            static const char* const bands[] = {"JamerGSM", "JamerRadio", "JamerWifi"};
            pressBound(bands[between(0, 2)], std::nullopt);
            break;
        }
        case 8: dragPanel(); break;
        case 9: pressAnyButton(); break;
        case 10:
            steps_.push_back([this] { world_.setFocus(false); });
            idle(between(1, 120));
            steps_.push_back([this] { world_.setFocus(true); });
            break;
        case 12: {
            static const char* const keys[] = {"Escape", "Space", "F", "W", "A", "S", "D", "LeftShift", "Return"};
            const std::string key = keys[between(0, 8)];
            steps_.push_back([this, key] { world_.inputFeed().keyPress(key); });
            idle(between(0, 30));
            steps_.push_back([this, key] { world_.inputFeed().keyRelease(key); });
            break;
        }
        case 13: {
            // Mouse and fingers at once, and fingers that are not the first: input a phone and a desktop mix.
            const fl::Vec2 a = anywhere(), b = anywhere();
            const int finger = between(1, 4);
            steps_.push_back([this, a, b, finger] {
                world_.inputFeed().pointerPress(a);
                world_.inputFeed().touchDown(finger, b);
            });
            idle(between(0, 10));
            steps_.push_back([this, a, b, finger] {
                world_.inputFeed().touchMove(finger, a);
                world_.inputFeed().pointerMove(b);
            });
            steps_.push_back([this, a, b, finger] {
                world_.inputFeed().touchUp(finger, a);
                world_.inputFeed().pointerRelease(b);
            });
            break;
        }
        case 11:
            // Scene changes are rare, so each scene also gets a long stretch of its own.
            if (chance(0.03) && !scenes_.empty()) {
                ++sceneChanges_;
                const std::string next = scenes_[static_cast<size_t>(between(0, static_cast<int>(scenes_.size()) - 1))];
                steps_.push_back([this, next] { progression::loadScene(world_, next); });
            }
            break;
        }
    }

    fl::World& world_;
    std::mt19937 rng_;
    std::string home_;
    std::vector<std::string> scenes_;
    std::deque<std::function<void()>> steps_;
    long long actions_ = 0;
    long long sceneChanges_ = 0;
};

bool finite(fl::Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// What must hold after every frame, whatever the player did; empty when it all holds.
std::string incoherence(fl::World& world) {
    int managers = 0;
    std::vector<BombRig*> rigs;
    world.visit([&](fl::GameObject& o) {
        if (o.getComponent<AudioManager>()) ++managers;
        if (auto* rig = o.getComponent<BombRig>()) rigs.push_back(rig);
        return true;
    });
    if (managers > 1) return fmt::format("{} audio managers", managers);
    for (BombRig* rig : rigs) {
        const std::string name = fl::describe(*rig);
        if (rig->lastOutcome < 0 || rig->lastOutcome > 2) return fmt::format("{}: lastOutcome {}", name, rig->lastOutcome);
        if (rig->lastOutcome != 0 && !rig->Pause) return name + ": an ended bomb runs again";
        if (!std::isfinite(rig->BombTimer)) return name + ": the timer is not a number";
        if (!std::isfinite(rig->CameraFieldOfView)) return name + ": the field of view is not a number";
        if (fl::Camera* camera = rig->CameraObject.get()) {
            if (!finite(camera->gameObject().transform().position()) || !(camera->fieldOfView > 0.0f && camera->fieldOfView < 180.0f))
                return fmt::format("{}: camera at a bad place or field of view {}", name, camera->fieldOfView);
        }
    }
    return {};
}

std::string testName(const ::testing::TestParamInfo<std::string>& param) {
    std::string name = param.param;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

class MonkeyTest : public ::testing::TestWithParam<std::string> {};

TEST_P(MonkeyTest, RandomPlayerInputKeepsTheGameCoherent) {
    const std::string& scene = GetParam();
    const unsigned seed = seedFor(scene);
    const double seconds = monkeySeconds();
    SCOPED_TRACE(fmt::format("repeat with FUSELAB_MONKEY_SEED={} FUSELAB_MONKEY_SECONDS={} "
                             "--gtest_filter=*MonkeyTest*/{}",
                             seed, seconds, testName({scene, 0})));

    fl::LogCapture log(true);
    fl::Preferences prefs; // in memory: thousands of slider moves need not reach the disk
    fl::World world(fl::Content(FUSELAB_CONTENT_DIR), &prefs);
    world.random().seed(seed);
    fl::HeadlessBackend backend(60);
    ASSERT_TRUE(world.loadSceneNow(scene)) << world.lastLoadError();

    std::vector<std::string> targets;
    for (const std::string& s : world.content().sceneNames())
        if (s != "SplashScreen" && s != "Services") targets.push_back(s);
    Monkey monkey(world, seed, scene, targets);
    long long homeFrames = 0;
    int defused = 0, exploded = 0;
    fl::AnyRef endedRig; // the last rig whose outcome was counted

    const long long frames = static_cast<long long>(seconds * 60.0);
    int errors = 0;
    size_t seenLines = 0;
    for (long long f = 0; f < frames; ++f) {
        monkey.feed();
        world.step(backend.frameSeconds(world));
        world.app().quitRequested = false; // the menu's exit is one more button here
        if (world.errorCount() != errors) {
            // An engine error is a fault unless every line of the frame is a documented bad-input report.
            std::string lines;
            bool documented = true;
            for (size_t i = seenLines; i < log.lines().size(); ++i) {
                lines += log.lines()[i] + "\n";
                documented = documented && documentedBadInput(log.lines()[i]);
            }
            ASSERT_TRUE(documented) << "frame " << f << " in " << world.activeScene() << ":\n" << lines;
            errors = world.errorCount();
        }
        seenLines = log.lines().size();
        if (world.activeScene() == scene) ++homeFrames;
        if (BombRig* rig = world.findComponent<BombRig>(); rig && rig->lastOutcome != 0 && fl::AnyRef(rig) != endedRig) {
            endedRig = fl::AnyRef(rig);
            (rig->lastOutcome == 1 ? defused : exploded) += 1;
        }
        const std::string wrong = incoherence(world);
        ASSERT_EQ(wrong, "") << "frame " << f << " in " << world.activeScene();
    }
    std::printf("[          ] %s seed %u: %lld frames (%lld in the scene), %lld actions, %lld scene changes, %d defused, "
                "%d exploded, %d errors, ends in %s\n",
                scene.c_str(), seed, frames, homeFrames, monkey.actions(), monkey.sceneChanges(), defused, exploded, errors,
                world.activeScene().c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryScene, MonkeyTest, ::testing::ValuesIn(fl::Content(FUSELAB_CONTENT_DIR).sceneNames()), testName);

} // namespace
