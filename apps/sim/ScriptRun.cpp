#include "sim/ScriptRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/DataDir.h"
#include "sim/Commands.h"

namespace sim {

namespace {

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// Runs `step` for a line; an error it throws names the line (unless it already names a place of the file).
template <typename Step>
void atLine(const ScriptLine& l, Step step) {
    try {
        try {
            step();
        } catch (const BombScriptError& e) {
            throw ScriptError{e.message};
        }
    } catch (ScriptError& e) {
        if (e.message.rfind(l.file, 0) != 0) e.message = l.where() + ": " + e.message;
        throw;
    }
}

} // namespace

ScriptRun::ScriptRun(const Options& options, const std::filesystem::path& dataDir) : options_(options), dataDir_(dataDir) {
    fps_ = options.fps;
    prefs_ = std::make_unique<fl::Preferences>(dataDir_ / fl::kPreferencesFile);
    newWorld();
    if (options.render) openRenderer();
}

ScriptRun::~ScriptRun() {
    // The renderer goes first, then the world while the GL context still lives, then the window.
    if (drawing_) drawing_->detach();
    bomb_.reset();
    world_.reset();
    drawing_.reset();
}

void ScriptRun::validate(const std::vector<ScriptLine>& lines) {
    for (auto& l : lines) atLine(l, [&] { validateLine(*this, l); });
}

void ScriptRun::run(const std::vector<ScriptLine>& lines) {
    for (auto& l : lines) {
        atLine(l, [&] { runLine(*this, l); });
        checkEngineErrors();
    }
}

void ScriptRun::start(const std::string& scene) {
    newWorld();
    if (!world_->loadSceneNow(scene)) {
        collectErrors();
        throw ScriptError{"cannot open scene " + inQuotes(scene) + ": " + world_->lastLoadError()};
    }
    collectErrors();
    bomb_->noteLids();
}

void ScriptRun::runSeconds(double seconds) {
    const double begin = world_->time().time;
    // With the game's time stopped, a wait counts real seconds instead of spinning forever.
    const bool stopped = world_->time().timeScale <= 0.0f;
    const double realBegin = world_->time().realtimeSinceStartup;
    while (true) {
        const double passedSeconds = stopped ? world_->time().realtimeSinceStartup - realBegin : world_->time().time - begin;
        if (passedSeconds + 1e-9 >= seconds) break;
        frame();
    }
}

void ScriptRun::frame() {
    fl::Backend& b = backend();
    b.pollEvents(*world_);
    world_->step(b.frameSeconds(*world_));
    b.present(*world_);
    ++framesRun_;
    if (bomb_) bomb_->noteLids();
}

void ScriptRun::newWorld() {
    if (drawing_) drawing_->detach();
    bomb_.reset();
    world_.reset();
    world_ = std::make_unique<fl::World>(fl::Content(options_.content), prefs_.get());
    // The checks read the headless services' records, drawn or not.
    headless_.installServices(*world_);
    // Headless this is the screen taps aim at and canvases lay out for; drawn, the window says so too.
    world_->inputFeed().setScreenSize(fl::Vec2(static_cast<float>(options_.width), static_cast<float>(options_.height)));
    if (drawing_) {
        std::string error;
        if (!drawing_->attach(*world_, error)) throw ScriptError{"--render: " + error};
    }
    bomb_ = std::make_unique<BombDriver>(*world_, [this] { frame(); }, [this](double s) { runSeconds(s); });
    framesRun_ = 0;
    soundMark = 0;
    world_->random().seed(seed_);
    setFps(fps_);
    errorsSeen_ = 0;
}

fl::Backend& ScriptRun::backend() { return drawing_ ? drawing_->backend() : headless_; }

void ScriptRun::setFps(int fps) {
    fps_ = fps;
    headless_.setFps(fps);
    if (drawing_) drawing_->setFrameSeconds(1.0f / static_cast<float>(fps));
}

void ScriptRun::setSeed(uint32_t seed) {
    seed_ = seed;
    world_->random().seed(seed_);
}

// Every frame is drawn, offscreen.
void ScriptRun::openRenderer() {
    if (!options_.openDrawing) {
        renderError_ = "this runner was built without a backend that draws";
        return;
    }
    drawing_ = options_.openDrawing(*world_, options_.width, options_.height, 1.0f / static_cast<float>(fps_), renderError_);
    if (!drawing_ && renderError_.empty()) renderError_ = "no window";
}

bool ScriptRun::screenshot(const std::string& file, std::string& error) { return drawing_->screenshot(file, error); }

int ScriptRun::framesIn(double seconds) const { return static_cast<int>(std::llround(seconds * static_cast<double>(fps_))); }

bool ScriptRun::capture(const std::filesystem::path& dir, int frames, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        error = "capture " + dir.string() + ": cannot make the folder" + (ec ? " (" + ec.message() + ")" : "");
        return false;
    }
    if (!std::filesystem::is_empty(dir, ec) || ec) {
        error = "capture " + dir.string() + ": the folder is not empty; give a new or empty one, so frames of two captures never mix";
        return false;
    }
    for (int i = 1; i <= frames; ++i) {
        frame();
        char name[16];
        std::snprintf(name, sizeof name, "%05d.png", i);
        if (!drawing_->screenshot((dir / name).string(), error)) return false;
    }
    return true;
}

void ScriptRun::checkEngineErrors() {
    if (collectErrors()) throw ScriptError{"the game hit an engine error (see the log above)"};
}

// Takes the errors reported since the last look into the script's list; true when one of them is not one
// the script expects (`expect error TEXT` anywhere in it).
bool ScriptRun::collectErrors() {
    bool unexpected = false;
    for (; errorsSeen_ < world_->errorCount(); ++errorsSeen_) {
        std::string text = world_->errorText(errorsSeen_);
        const bool expected = std::any_of(expectedErrors_.begin(), expectedErrors_.end(),
                                          [&](const std::string& t) { return text.find(t) != std::string::npos; });
        unexpected = unexpected || !expected;
        errorLines_.push_back(std::move(text));
    }
    return unexpected;
}

void ScriptRun::fail(const ScriptLine& l, const CheckResult& r) {
    ++failed;
    std::cout << l.where() << ": expected " << r.expected << ", saw " << r.saw << std::endl;
}

void ScriptRun::settle() {
    if (framesRun_ == 0) frame();
}

// ---- objects and components by what a script names

fl::GameObject* ScriptRun::object(const std::string& name, bool required) {
    fl::GameObject* o = nullptr;
    // A path first; a name with '/' in it ("FM/AM") is still a name.
    if (name.find('/') != std::string::npos) o = world_->findPath(name);
    if (!o && !(o = world_->find(name))) o = world_->findAny(name);
    if (!o && required) throw ScriptError{"no object " + inQuotes(name) + " in the scene"};
    return o;
}

fl::Component* ScriptRun::component(const std::string& objectName, const fl::ComponentClass& cls) {
    if (objectName == "*") {
        fl::Component* c = world_->findComponent(cls);
        if (!c) throw ScriptError{"no object in the scene carries " + cls.name};
        return c;
    }
    fl::GameObject* o = object(objectName, true);
    for (size_t i = 0; i < o->componentCount(); ++i)
        if (o->component(i) && &o->component(i)->componentClass() == &cls) return o->component(i);
    throw ScriptError{"object " + inQuotes(objectName) + " has no component " + cls.name};
}

// ---- input as a player gives it

void ScriptRun::tapAt(fl::Vec2 p) {
    world_->inputFeed().pointerPress(p);
    frame();
    world_->inputFeed().pointerRelease(p);
    frame();
}

void ScriptRun::dragPath(fl::Vec2 a, fl::Vec2 b, int steps) {
    auto& feed = world_->inputFeed();
    feed.pointerPress(a);
    frame();
    for (int i = 1; i <= steps; ++i) {
        feed.pointerMove(a + (b - a) * (static_cast<float>(i) / static_cast<float>(steps)));
        frame();
    }
    feed.pointerRelease(b);
    frame();
}

namespace {

// A point where a press lands on the tool panel itself rather than on a button it carries (so the press
// cannot click one): its centre, else the first such point of a grid over it; else any point that reaches
// the panel.
std::optional<fl::Vec2> panelGrip(fl::World& world, fl::GameObject& panel) {
    auto& ui = world.service<fl::UIEvents>();
    if (const auto* rect = panel.getComponent<fl::RectTransform>()) {
        const fl::Rect r = rect->rect();
        if (ui.hitTest(r.center()) == &panel) return r.center();
        constexpr int kGrid = 9;
        for (int i = 1; i < kGrid; ++i)
            for (int j = 1; j < kGrid; ++j) {
                const fl::Vec2 p(r.x + r.width * static_cast<float>(i) / kGrid, r.y + r.height * static_cast<float>(j) / kGrid);
                if (ui.hitTest(p) == &panel) return p;
            }
    }
    return ui.pointOn(panel);
}

} // namespace

// Presses on the panel, drags to `to` and lets go; the panel's drag handler moves it.
void ScriptRun::panelDrag(const std::string& tool, const char* className, fl::Vec2 to) {
    const fl::ComponentClass* cls = fl::Registry::global().find(className);
    fl::Component* panel = cls ? world_->findComponent(*cls) : nullptr;
    if (!panel) throw ScriptError{"the scene has no " + tool + " panel (no " + className + " component)"};
    const std::optional<fl::Vec2> from = panelGrip(*world_, panel->gameObject());
    if (!from) throw ScriptError{"the " + tool + " panel is not on screen (its tool is not selected, or it is covered)"};
    const float threshold = world_->service<fl::UIEvents>().dragThreshold;
    auto& feed = world_->inputFeed();
    feed.pointerPress(*from);
    frame();
    // Past the drag threshold first, so the drag begins even when the point is close to the press.
    if (glm::length(to - *from) <= 2.0f * threshold) {
        const fl::Vec2 away = *from + fl::Vec2(3.0f * threshold, 0.0f);
        feed.pointerMove(away);
        frame();
    }
    const fl::Vec2 start = world_->input().pointerPosition();
    constexpr int kSteps = 10;
    for (int i = 1; i <= kSteps; ++i) {
        feed.pointerMove(start + (to - start) * (static_cast<float>(i) / kSteps));
        frame();
    }
    feed.pointerRelease(to);
    frame();
}

} // namespace sim
