#include "sim/Sim.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>

#include <CLI/CLI.hpp>

#include "platform/DataDir.h"
#include "platform/Engine.h"
#include "platform/headless/HeadlessAudioDevice.h"
#include "platform/headless/HeadlessBackend.h"
#include "sim/BombDriver.h"
#include "sim/ManualCheck.h"
#include "sim/PlayScript.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

// The script itself is wrong (or the game hit an engine error): the run stops with exit status 2.
struct ScriptError {
    std::string message;
};

// A fresh folder under the system's temporary folder, removed when the run ends.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "fuselab-sim-XXXXXX").string();
        if (char* made = mkdtemp(tmpl.data())) path_ = made;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

bool parseInt(const std::string& s, int& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool parseFloat(const std::string& s, float& out) {
    // Decimal only: strtof would also take hex, "inf" and "nan".
    if (s.empty() || s.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char* end = nullptr;
    const float v = std::strtof(s.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool nearlyEqual(float a, float b) { return std::abs(a - b) <= 1e-4f * std::max(1.0f, std::abs(b)); }

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

struct CheckResult {
    bool ok = false;
    std::string expected;
    std::string saw;
};

class ScriptRun {
public:
    ScriptRun(const Options& options, const fs::path& dataDir) : options_(options), dataDir_(dataDir) {
        fps_ = options.fps;
        prefs_ = std::make_unique<fl::Preferences>(dataDir_ / fl::kPreferencesFile);
        newWorld();
        if (options.render) openRenderer();
    }
    ~ScriptRun() {
        // The renderer goes first, then the world while the GL context still lives, then the window.
        if (drawing_) drawing_->detach();
        bomb_.reset();
        world_.reset();
        drawing_.reset();
    }
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    // Empty unless --render was asked for and no offscreen window could be made.
    const std::string& renderError() const { return renderError_; }

    int passed = 0;
    int failed = 0;

    // Checks every line without acting, so a wrong script fails before it runs.
    void validate(const std::vector<ScriptLine>& lines) {
        dry_ = true;
        for (auto& l : lines) execute(l);
        dry_ = false;
    }

    void run(const std::vector<ScriptLine>& lines) {
        for (auto& l : lines) {
            line_ = &l;
            execute(l);
            checkEngineErrors();
        }
    }

    // Opens a scene as a launch would; throws ScriptError when it cannot be read.
    void start(const std::string& scene) {
        newWorld();
        if (!world_->loadSceneNow(scene)) {
            collectErrors();
            throw ScriptError{"cannot open scene " + inQuotes(scene) + ": " + world_->lastLoadError()};
        }
        collectErrors();
        bomb_->noteLids();
    }

    void runSeconds(double seconds) {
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

    void frame() {
        fl::Backend& b = backend();
        b.pollEvents(*world_);
        world_->step(b.frameSeconds(*world_));
        b.present(*world_);
        ++framesRun_;
        if (bomb_) bomb_->noteLids();
    }

    fl::World& world() { return *world_; }

private:
    void newWorld() {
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
        soundMark_ = 0;
        world_->random().seed(seed_);
        setFps(fps_);
        errorsSeen_ = 0;
    }

    fl::Backend& backend() { return drawing_ ? drawing_->backend() : headless_; }

    void setFps(int fps) {
        headless_.setFps(fps);
        if (drawing_) drawing_->setFrameSeconds(1.0f / static_cast<float>(fps));
    }

    // Every frame is drawn, offscreen.
    void openRenderer() {
        if (!options_.openDrawing) {
            renderError_ = "this runner was built without a backend that draws";
            return;
        }
        drawing_ = options_.openDrawing(*world_, options_.width, options_.height, 1.0f / static_cast<float>(fps_), renderError_);
        if (!drawing_ && renderError_.empty()) renderError_ = "no window";
    }

    void checkEngineErrors() {
        if (collectErrors()) throw ScriptError{"the game hit an engine error (see the log above)"};
    }

    // Takes the errors reported since the last look into the script's list; true when one of them is
    // not one the script expects (`expect error TEXT` anywhere in it).
    bool collectErrors() {
        bool unexpected = false;
        for (; errorsSeen_ < world_->errorCount(); ++errorsSeen_) {
            std::string text = world_->errorText(errorsSeen_);
            const bool expected = std::any_of(expectedErrors_.begin(), expectedErrors_.end(), [&](const std::string& t) {
                return text.find(t) != std::string::npos;
            });
            unexpected = unexpected || !expected;
            errorLines_.push_back(std::move(text));
        }
        return unexpected;
    }

    [[noreturn]] void bad(const std::string& message) { throw ScriptError{message}; }

    void arity(const ScriptLine& l, size_t min, size_t max, const char* usage) {
        const size_t n = l.words.size() - 1;
        if (n < min || n > max) bad(std::string("usage: ") + usage);
    }

    int intArg(const std::string& s, const char* what) {
        int v = 0;
        if (!parseInt(s, v)) bad(std::string("expected an integer for ") + what + ", got " + inQuotes(s));
        return v;
    }
    float floatArg(const std::string& s, const char* what) {
        float v = 0;
        if (!parseFloat(s, v)) bad(std::string("expected a number for ") + what + ", got " + inQuotes(s));
        return v;
    }

    void fail(const ScriptLine& l, const CheckResult& r) {
        ++failed;
        std::cout << l.where() << ": expected " << r.expected << ", saw " << r.saw << std::endl;
    }

    // ---- objects and components by what a script names

    const fl::ComponentClass& classArg(const std::string& name) {
        const fl::ComponentClass* cls = fl::Registry::global().find(name);
        if (!cls) bad("unknown component " + inQuotes(name));
        return *cls;
    }

    fl::GameObject* objectArg(const std::string& name, bool required) {
        fl::GameObject* o = nullptr;
        // A path first; a name with '/' in it ("FM/AM") is still a name.
        if (name.find('/') != std::string::npos) o = world_->findPath(name);
        if (!o && !(o = world_->find(name))) o = world_->findAny(name);
        if (!o && required) bad("no object " + inQuotes(name) + " in the scene");
        return o;
    }

    fl::Component* componentArg(const std::string& object, const fl::ComponentClass& cls) {
        if (object == "*") {
            fl::Component* c = world_->findComponent(cls);
            if (!c) bad("no object in the scene carries " + cls.name);
            return c;
        }
        fl::GameObject* o = objectArg(object, true);
        for (size_t i = 0; i < o->componentCount(); ++i)
            if (o->component(i) && &o->component(i)->componentClass() == &cls) return o->component(i);
        bad("object " + inQuotes(object) + " has no component " + cls.name);
    }

    const fl::FieldInfo& fieldArg(const fl::ComponentClass& cls, const std::string& name) {
        const fl::FieldInfo* f = cls.field(name);
        if (!f) bad(cls.name + " has no field " + inQuotes(name));
        return *f;
    }

    // A value written in a script, read as the field's type.
    fl::Value valueArg(const fl::FieldInfo& f, const std::string& s) {
        auto floats = [&](size_t n, float* out) {
            std::string t = s;
            for (char& ch : t)
                if (ch == '(' || ch == ')' || ch == ',') ch = ' ';
            std::istringstream in(t);
            std::string w;
            size_t i = 0;
            while (in >> w) {
                if (i >= n || !parseFloat(w, out[i])) bad("expected " + std::to_string(n) + " numbers for " + f.name + ", got " + inQuotes(s));
                ++i;
            }
            return i;
        };
        switch (f.type) {
        case fl::FieldType::Bool:
            if (s == "true") return true;
            if (s == "false") return false;
            bad("expected true or false for " + f.name + ", got " + inQuotes(s));
        case fl::FieldType::Int: return intArg(s, f.name.c_str());
        case fl::FieldType::Float: return floatArg(s, f.name.c_str());
        case fl::FieldType::String: return s;
        case fl::FieldType::Vector3: {
            fl::Vec3 v(0.0f);
            if (floats(3, &v.x) != 3) bad("expected 3 numbers for " + f.name + ", got " + inQuotes(s));
            return v;
        }
        case fl::FieldType::ColorRGBA: {
            fl::Color c(0.0f, 0.0f, 0.0f, 1.0f);
            if (floats(4, &c.r) < 3) bad("expected 3 or 4 numbers for " + f.name + ", got " + inQuotes(s));
            return c;
        }
        case fl::FieldType::Asset: return fl::AssetPath{s};
        case fl::FieldType::LayerMask: return fl::LayerMask{static_cast<uint32_t>(intArg(s, f.name.c_str()))};
        case fl::FieldType::Object:
            if (s == "null") return fl::ObjectRef();
            if (dry_) return fl::ObjectRef();
            return fl::ObjectRef(objectArg(s, true));
        case fl::FieldType::Component: {
            if (s == "null" || dry_) return fl::AnyRef();
            fl::GameObject* o = objectArg(s, true);
            for (size_t i = 0; i < o->componentCount(); ++i)
                if (f.accepts(o->component(i))) return fl::AnyRef(o->component(i));
            bad("object " + inQuotes(s) + " has no component that " + f.name + " can take");
        }
        case fl::FieldType::IntList: {
            std::vector<int> list;
            std::string t = s;
            for (char& ch : t)
                if (ch == '[' || ch == ']' || ch == ',') ch = ' ';
            std::istringstream in(t);
            std::string w;
            while (in >> w) list.push_back(intArg(w, f.name.c_str()));
            return list;
        }
        default: bad(std::string("fields of type ") + fl::fieldTypeName(f.type) + " cannot be written from a script");
        }
    }

    bool sameValue(const fl::Value& a, const fl::Value& b) {
        if (auto* x = std::get_if<float>(&a)) {
            auto* y = std::get_if<float>(&b);
            return y && nearlyEqual(*x, *y);
        }
        if (auto* x = std::get_if<fl::Vec3>(&a)) {
            auto* y = std::get_if<fl::Vec3>(&b);
            return y && nearlyEqual(x->x, y->x) && nearlyEqual(x->y, y->y) && nearlyEqual(x->z, y->z);
        }
        return fl::valueText(a) == fl::valueText(b);
    }

    // ---- checks, shared by expect and until

    CheckResult check(const std::vector<std::string>& w, size_t at) {
        const size_t n = w.size() - at;
        if (n == 0) bad("a check needs a kind (scene, pref, log, no-log, error, field, active, inactive, text, outcome, view, cut, uncut, lid, led, sound, quit, particles)");
        const std::string& kind = w[at];
        CheckResult r;
        auto need = [&](size_t args, const char* usage) {
            if (n - 1 != args) bad(std::string("usage: ") + usage);
        };
        if (kind == "scene") {
            need(1, "expect scene NAME");
            r.expected = "scene " + inQuotes(w[at + 1]);
            if (dry_) return r;
            r.saw = "scene " + inQuotes(world_->activeScene());
            r.ok = world_->activeScene() == w[at + 1];
        } else if (kind == "pref") {
            need(2, "expect pref KEY VALUE|absent");
            const std::string& key = w[at + 1];
            const std::string& want = w[at + 2];
            int wi = 0;
            float wf = 0;
            if (want != "absent" && !parseFloat(want, wf)) bad("expected a number or absent, got " + inQuotes(want));
            r.expected = "pref " + inQuotes(key) + " " + want;
            if (dry_) return r;
            auto& values = prefs_->values();
            auto it = values.find(key);
            if (it == values.end()) {
                r.saw = "absent";
                r.ok = want == "absent";
            } else if (auto* i = std::get_if<int>(&it->second)) {
                r.saw = "int " + fl::toText(*i);
                r.ok = parseInt(want, wi) && wi == *i;
            } else {
                const float f = std::get<float>(it->second);
                r.saw = "float " + fl::toText(f);
                r.ok = want != "absent" && nearlyEqual(f, wf);
            }
        } else if (kind == "prefs") {
            // The whole store at once: a stray key written by some other path shows up here.
            std::set<std::string> want(w.begin() + static_cast<std::ptrdiff_t>(at) + 1, w.end());
            std::string wantText, sawText;
            for (auto& k : want) wantText += (wantText.empty() ? "" : " ") + k;
            r.expected = "the store holding exactly: " + (wantText.empty() ? std::string("nothing") : wantText);
            if (dry_) return r;
            std::set<std::string> saw;
            for (auto& [key, value] : prefs_->values()) saw.insert(key);
            for (auto& k : saw) sawText += (sawText.empty() ? "" : " ") + k;
            r.saw = sawText.empty() ? std::string("nothing") : sawText;
            r.ok = saw == want;
        } else if (kind == "log" || kind == "no-log") {
            need(1, "expect log TEXT");
            r.expected = (kind == "log" ? "a log line containing " : "no log line containing ") + inQuotes(w[at + 1]);
            if (dry_) return r;
            const bool found = log_.contains(w[at + 1]);
            r.ok = kind == "log" ? found : !found;
            if (r.ok) return r;
            if (kind == "log") r.saw = std::to_string(log_.lines().size()) + " lines without it";
            else
                for (auto& l : log_.lines())
                    if (l.find(w[at + 1]) != std::string::npos) {
                        r.saw = inQuotes(l);
                        break;
                    }
        } else if (kind == "error") {
            need(1, "expect error TEXT");
            r.expected = "an error line containing " + inQuotes(w[at + 1]);
            if (dry_) {
                expectedErrors_.push_back(w[at + 1]);
                return r;
            }
            r.ok = std::any_of(errorLines_.begin(), errorLines_.end(),
                               [&](const std::string& line) { return line.find(w[at + 1]) != std::string::npos; });
            if (!r.ok) r.saw = std::to_string(errorLines_.size()) + " error lines without it";
        } else if (kind == "field") {
            need(4, "expect field OBJECT COMPONENT FIELD VALUE");
            const auto& cls = classArg(w[at + 2]);
            const auto& f = fieldArg(cls, w[at + 3]);
            fl::Value want = valueArg(f, w[at + 4]);
            r.expected = w[at + 1] + " " + cls.name + "." + f.name + " = " + w[at + 4];
            if (dry_) return r;
            fl::Component* c = componentArg(w[at + 1], cls);
            fl::Value have = f.get(*c);
            r.saw = fl::valueText(have);
            r.ok = sameValue(have, want);
        } else if (kind == "active" || kind == "inactive") {
            need(1, "expect active|inactive OBJECT");
            r.expected = inQuotes(w[at + 1]) + " " + kind;
            if (dry_) return r;
            fl::GameObject* o = objectArg(w[at + 1], false);
            const bool active = o && o->activeInHierarchy();
            r.saw = !o ? "no such object" : active ? "active" : "inactive";
            r.ok = kind == "active" ? active : !active;
        } else if (kind == "particles") {
            need(2, "expect particles OBJECT playing|stopped");
            const std::string& want = w[at + 2];
            if (want != "playing" && want != "stopped") bad("usage: expect particles OBJECT playing|stopped");
            r.expected = inQuotes(w[at + 1]) + " particles " + want;
            if (dry_) return r;
            fl::GameObject* o = objectArg(w[at + 1], true);
            auto* particles = o->getComponent<fl::ParticleSystem>();
            if (!particles) bad("object " + inQuotes(w[at + 1]) + " carries no particle system");
            r.saw = particles->isPlaying() ? "playing, " + std::to_string(particles->particleCount()) + " particles" : "stopped";
            r.ok = particles->isPlaying() == (want == "playing");
        } else if (kind == "text") {
            need(2, "expect text OBJECT TEXT");
            r.expected = inQuotes(w[at + 1]) + " reads " + inQuotes(w[at + 2]);
            if (dry_) return r;
            fl::GameObject* o = objectArg(w[at + 1], true);
            // A label in the world or a text on a canvas, whichever the object carries.
            if (auto* label = o->getComponent<fl::TextLabel>()) r.saw = inQuotes(label->text);
            else if (auto* text = o->getComponent<fl::Text>()) r.saw = inQuotes(text->text());
            else bad("object " + inQuotes(w[at + 1]) + " carries no text label");
            r.ok = r.saw == inQuotes(w[at + 2]);
        } else if (kind == "outcome") {
            need(1, "expect outcome defused|exploded|running");
            const std::string& want = w[at + 1];
            if (want != "defused" && want != "exploded" && want != "running") bad("usage: expect outcome defused|exploded|running");
            if (dry_) return r;
            return toCheck(bomb_->outcome(want));
        } else if (kind == "view") {
            need(1, "expect view hud|pause|win|lose");
            const std::string& want = w[at + 1];
            if (want != "hud" && want != "pause" && want != "win" && want != "lose") bad("usage: expect view hud|pause|win|lose");
            if (dry_) return r;
            return toCheck(bomb_->view(want));
        } else if (kind == "cut" || kind == "uncut") {
            need(1, "expect cut|uncut ID");
            const int id = intArg(w[at + 1], "the wire id");
            if (dry_) return r;
            return toCheck(bomb_->cut(id, kind == "cut"));
        } else if (kind == "lid") {
            need(2, "expect lid ID present|gone");
            const int id = intArg(w[at + 1], "the lid id");
            if (w[at + 2] != "present" && w[at + 2] != "gone") bad("usage: expect lid ID present|gone");
            if (dry_) return r;
            return toCheck(bomb_->lid(id, w[at + 2] == "present"));
        } else if (kind == "led") {
            need(2, "expect led ID on|off");
            const int id = intArg(w[at + 1], "the LED id");
            if (w[at + 2] != "on" && w[at + 2] != "off") bad("usage: expect led ID on|off");
            if (dry_) return r;
            return toCheck(bomb_->led(id, w[at + 2] == "on"));
        } else if (kind == "quit") {
            need(0, "expect quit");
            r.expected = "the game asked the application to quit";
            if (dry_) return r;
            r.ok = world_->app().quitRequested;
            r.saw = r.ok ? "it did" : "no quit request";
        } else if (kind == "sound") {
            if (n != 2 && n != 3) bad("usage: expect sound CLIP [COUNT]");
            const auto& cls = classArg("AudioManager");
            const auto& f = fieldArg(cls, w[at + 1]);
            if (f.type != fl::FieldType::Asset) bad("AudioManager." + f.name + " is not a clip field");
            int count = -1;
            if (n == 3 && (count = intArg(w[at + 2], "the count")) < 0) bad("the count must not be negative");
            r.expected = "AudioManager." + f.name + " played" + (count >= 0 ? " " + std::to_string(count) + " times" : "") +
                         " since the previous sound check";
            if (dry_) return r;
            auto* device = dynamic_cast<fl::HeadlessAudioDevice*>(&world_->service<fl::AudioDevice>());
            if (!device) bad("expect sound needs the headless audio device");
            // Every sound check counts from the one before it (an until's polls too).
            const size_t since = soundMark_;
            soundMark_ = device->mark();
            fl::Component* manager = world_->findComponent(cls);
            const fl::Value clip = manager ? f.get(*manager) : fl::Value();
            const auto* path = std::get_if<fl::AssetPath>(&clip);
            if (!path || path->empty()) {
                r.saw = manager ? "AudioManager." + f.name + " holds no clip" : "no audio manager in the scene";
                r.ok = count == 0;
                return r;
            }
            const int heard = device->countPlays(path->path, since);
            r.saw = std::to_string(heard) + " plays of " + path->path;
            r.ok = count >= 0 ? heard == count : heard > 0;
        } else {
            bad("unknown check " + inQuotes(kind));
        }
        return r;
    }

    static CheckResult toCheck(const BombCheck& c) { return CheckResult{c.ok, c.expected, c.saw}; }

    // A bomb action that could not be done counts as a failed check; the script goes on.
    void actionDone(const ScriptLine& l, const std::optional<BombCheck>& failure) {
        if (failure) fail(l, toCheck(*failure));
    }

    // A player acts on a scene that has run at least one frame: its parts have started by then.
    void settle() {
        if (framesRun_ == 0) frame();
    }

    // ---- input as a player gives it

    void tapAt(fl::Vec2 p) {
        world_->inputFeed().pointerPress(p);
        frame();
        world_->inputFeed().pointerRelease(p);
        frame();
    }

    // Press at `a`, move to `b` over `steps` frames, release there.
    void dragPath(fl::Vec2 a, fl::Vec2 b, int steps) {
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

    // A point where a press lands on the tool panel itself rather than on a button it carries (so the
    // press cannot click one): its centre, else the first such point of a grid over it; else any point
    // that reaches the panel.
    std::optional<fl::Vec2> panelGrip(fl::GameObject& panel) {
        auto& ui = world_->service<fl::UIEvents>();
        const auto* rect = panel.getComponent<fl::RectTransform>();
        if (rect) {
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

    // `panel-drag`: presses on the panel, drags to `to` and lets go; the panel's drag handler moves it.
    void panelDrag(const std::string& tool, const char* className, fl::Vec2 to) {
        const fl::ComponentClass* cls = fl::Registry::global().find(className);
        fl::Component* panel = cls ? world_->findComponent(*cls) : nullptr;
        if (!panel) bad("the scene has no " + tool + " panel (no " + className + " component)");
        const std::optional<fl::Vec2> from = panelGrip(panel->gameObject());
        if (!from) bad("the " + tool + " panel is not on screen (its tool is not selected, or it is covered)");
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

    // ---- the commands

    void execute(const ScriptLine& l) {
        const auto& w = l.words;
        const std::string& cmd = w[0];
        try {
            try {
                command(l, w, cmd);
            } catch (const BombScriptError& e) {
                throw ScriptError{e.message};
            }
        } catch (ScriptError& e) {
            if (e.message.rfind(l.file, 0) != 0) e.message = l.where() + ": " + e.message;
            throw;
        }
    }

    void command(const ScriptLine& l, const std::vector<std::string>& w, const std::string& cmd) {
        if (cmd == "prefs") {
            if (w.size() >= 2 && w[1] == "clear") {
                arity(l, 1, 1, "prefs clear");
                if (!dry_) prefs_->deleteAll();
            } else if (w.size() >= 2 && w[1] == "set") {
                arity(l, 4, 4, "prefs set KEY int N | prefs set KEY float X");
                if (w[3] == "int") {
                    const int v = intArg(w[4], "the value");
                    if (!dry_) prefs_->setInt(w[2], v);
                } else if (w[3] == "float") {
                    const float v = floatArg(w[4], "the value");
                    if (!dry_) prefs_->setFloat(w[2], v);
                } else {
                    bad("prefs set takes int or float, got " + inQuotes(w[3]));
                }
            } else {
                bad("usage: prefs clear | prefs set KEY int|float VALUE");
            }
        } else if (cmd == "fps") {
            arity(l, 1, 1, "fps N");
            const int v = intArg(w[1], "fps");
            if (v <= 0 || v > 10000) bad("fps must be 1 to 10000");
            if (!dry_) {
                fps_ = v;
                setFps(v);
            }
        } else if (cmd == "seed") {
            arity(l, 1, 1, "seed N");
            const int v = intArg(w[1], "the seed");
            if (!dry_) {
                seed_ = static_cast<uint32_t>(v);
                world_->random().seed(seed_);
            }
        } else if (cmd == "start") {
            arity(l, 1, 1, "start SCENE");
            if (!fl::Content(options_.content).hasScene(w[1])) bad("unknown scene " + inQuotes(w[1]));
            if (!dry_) start(w[1]);
        } else if (cmd == "wait") {
            arity(l, 1, 1, "wait SECONDS");
            const float s = floatArg(w[1], "seconds");
            if (s < 0) bad("seconds must not be negative");
            if (!dry_) runSeconds(s);
        } else if (cmd == "frames") {
            arity(l, 1, 1, "frames N");
            const int n = intArg(w[1], "frames");
            if (n < 0) bad("frames must not be negative");
            if (!dry_)
                for (int i = 0; i < n; ++i) frame();
        } else if (cmd == "until") {
            size_t end = w.size();
            float timeout = 30.0f;
            if (w.size() >= 3 && w[w.size() - 2] == "timeout") {
                timeout = floatArg(w.back(), "the timeout");
                end = w.size() - 2;
            }
            std::vector<std::string> c(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(end));
            CheckResult r = check(c, 1);
            if (dry_) return;
            const double begin = world_->time().time;
            // A scene counts once it has run its first frame: before that its start steps have not
            // run, and a press could reach a control the player never sees.
            const bool scene = c.size() > 1 && c[1] == "scene";
            while (!(r = check(c, 1)).ok || (scene && !world_->sceneHasRunAFrame())) {
                if (world_->time().time - begin + 1e-9 >= static_cast<double>(timeout)) {
                    r.expected += " within " + fl::toText(timeout) + " s";
                    fail(l, r);
                    return;
                }
                frame();
                checkEngineErrors();
            }
            ++passed;
        } else if (cmd == "expect") {
            CheckResult r = check(w, 1);
            if (dry_) return;
            if (r.ok) ++passed;
            else fail(l, r);
        } else if (cmd == "set") {
            arity(l, 4, 4, "set OBJECT COMPONENT FIELD VALUE");
            const auto& cls = classArg(w[2]);
            const auto& f = fieldArg(cls, w[3]);
            fl::Value v = valueArg(f, w[4]);
            if (dry_) return;
            fl::Component* c = componentArg(w[1], cls);
            if (!f.set(*c, v)) bad("cannot write " + inQuotes(w[4]) + " into " + cls.name + "." + f.name);
        } else if (cmd == "call") {
            arity(l, 3, 4, "call OBJECT COMPONENT OPERATION [ARG]");
            const auto& cls = classArg(w[2]);
            const fl::OperationInfo* op = cls.operation(w[3]);
            if (!op) bad(cls.name + " has no operation " + inQuotes(w[3]));
            const bool hasArg = w.size() == 5;
            if (hasArg != (op->arg != fl::ArgType::None))
                bad(cls.name + "." + op->name + " takes " + fl::argTypeName(op->arg));
            fl::Value arg;
            if (hasArg) {
                switch (op->arg) {
                case fl::ArgType::Bool:
                    if (w[4] != "true" && w[4] != "false") bad("expected true or false, got " + inQuotes(w[4]));
                    arg = w[4] == "true";
                    break;
                case fl::ArgType::Int: arg = intArg(w[4], "the argument"); break;
                case fl::ArgType::Float: arg = floatArg(w[4], "the argument"); break;
                default: arg = w[4]; break;
                }
            }
            if (dry_) return;
            op->call(*componentArg(w[1], cls), arg);
        } else if (cmd == "print") {
            arity(l, 3, 3, "print OBJECT COMPONENT FIELD");
            const auto& cls = classArg(w[2]);
            const auto& f = fieldArg(cls, w[3]);
            if (dry_) return;
            fl::Component* c = componentArg(w[1], cls);
            std::cout << w[1] << " " << cls.name << "." << f.name << " = " << fl::valueText(f.get(*c)) << std::endl;
        } else if (cmd == "tap-at") {
            arity(l, 2, 2, "tap-at X Y");
            const fl::Vec2 p(floatArg(w[1], "X"), floatArg(w[2], "Y"));
            if (dry_) return;
            tapAt(p);
        } else if (cmd == "drag") {
            arity(l, 5, 5, "drag X1 Y1 X2 Y2 SECONDS");
            const fl::Vec2 a(floatArg(w[1], "X1"), floatArg(w[2], "Y1"));
            const fl::Vec2 b(floatArg(w[3], "X2"), floatArg(w[4], "Y2"));
            const float s = floatArg(w[5], "seconds");
            if (s < 0) bad("seconds must not be negative");
            if (dry_) return;
            dragPath(a, b, std::max(1, static_cast<int>(std::lround(s * static_cast<float>(fps_)))));
        } else if (cmd == "scroll") {
            arity(l, 1, 1, "scroll AMOUNT");
            const float amount = floatArg(w[1], "the amount");
            if (dry_) return;
            world_->inputFeed().scroll({0.0f, amount});
            frame();
        } else if (cmd == "pinch") {
            arity(l, 2, 2, "pinch FROM TO");
            const float from = floatArg(w[1], "FROM"), to = floatArg(w[2], "TO");
            if (dry_) return;
            auto& feed = world_->inputFeed();
            const fl::Vec2 centre = world_->input().screenSize() * 0.5f;
            feed.touchDown(0, centre - fl::Vec2(from * 0.5f, 0.0f));
            feed.touchDown(1, centre + fl::Vec2(from * 0.5f, 0.0f));
            frame();
            feed.touchMove(0, centre - fl::Vec2(to * 0.5f, 0.0f));
            feed.touchMove(1, centre + fl::Vec2(to * 0.5f, 0.0f));
            frame();
            feed.touchUp(0, centre - fl::Vec2(to * 0.5f, 0.0f));
            feed.touchUp(1, centre + fl::Vec2(to * 0.5f, 0.0f));
            frame();
        } else if (cmd == "key") {
            arity(l, 1, 2, "key NAME [SECONDS]");
            const float s = w.size() == 3 ? floatArg(w[2], "seconds") : 0.0f;
            if (dry_) return;
            world_->inputFeed().keyPress(w[1]);
            frame();
            if (s > 0) runSeconds(s);
            world_->inputFeed().keyRelease(w[1]);
            frame();
        } else if (cmd == "focus") {
            arity(l, 1, 1, "focus lost|gained");
            if (w[1] != "lost" && w[1] != "gained") bad("usage: focus lost|gained");
            if (dry_) return;
            world_->setFocus(w[1] == "gained");
            frame();
        } else if (cmd == "screenshot") {
            arity(l, 1, 1, "screenshot FILE.png");
            if (dry_) return;
            if (!drawing_) {
                std::cout << l.where() << ": note: drawing is off without --render, screenshot " << w[1] << " not taken" << std::endl;
                return;
            }
            std::string error;
            if (!drawing_->screenshot(w[1], error)) bad(error);
        } else if (cmd == "press") {
            arity(l, 1, 2, "press OPERATION [ARG]");
            if (dry_) return;
            std::optional<std::string> arg;
            if (w.size() == 3) arg = w[2];
            auto point = world_->service<fl::UIEvents>().buttonPoint(w[1], arg);
            if (!point) bad("no active control bound to " + w[1] + (arg ? "(" + *arg + ")" : "") + " can be pressed");
            tapAt(*point);
        } else if (cmd == "slider") {
            arity(l, 2, 2, "slider OPERATION VALUE");
            const float value = floatArg(w[2], "the value");
            if (dry_) return;
            auto& ui = world_->service<fl::UIEvents>();
            auto from = ui.sliderPoint(w[1], value);
            if (!from) bad("no active slider bound to " + w[1] + " can be moved");
            // Press on the point that selects the value, so the slider jumps there, then let go.
            tapAt(*from);
        } else if (cmd == "swipe") {
            arity(l, 1, 1, "swipe left|right");
            if (w[1] != "left" && w[1] != "right") bad("usage: swipe left|right");
            if (dry_) return;
            const fl::Vec2 screen = world_->input().screenSize();
            const float y = screen.y * 0.5f;
            // A quick horizontal stroke across half the screen, well inside the swipe detector's limits.
            const fl::Vec2 a(w[1] == "left" ? screen.x * 0.75f : screen.x * 0.25f, y);
            const fl::Vec2 b(w[1] == "left" ? screen.x * 0.25f : screen.x * 0.75f, y);
            world_->service<fl::SwipeDetector>();
            dragPath(a, b, 6);
        } else if (cmd == "rig") {
            arity(l, 1, 1, "rig NAME");
            if (dry_) return;
            bomb_->controlRig(objectArg(w[1], true), w[1]);
        } else if (cmd == "tool") {
            arity(l, 1, 1, "tool N");
            const int n = intArg(w[1], "the tool");
            if (dry_) return;
            settle();
            bomb_->pressControl("ChangeTool", std::to_string(n));
        } else if (cmd == "band") {
            arity(l, 1, 1, "band gsm|radio|wifi");
            const char* op = w[1] == "gsm" ? "JamerGSM" : w[1] == "radio" ? "JamerRadio" : w[1] == "wifi" ? "JamerWifi" : nullptr;
            if (!op) bad("usage: band gsm|radio|wifi");
            if (dry_) return;
            settle();
            bomb_->pressControl(op, std::nullopt);
        } else if (cmd == "tap") {
            const PartTarget t = BombDriver::parseTarget(w, 1, w.size());
            if (dry_) return;
            settle();
            actionDone(l, bomb_->tap(t));
        } else if (cmd == "hold") {
            if (w.size() < 4) bad("usage: hold TARGET SECONDS");
            const PartTarget t = BombDriver::parseTarget(w, 1, w.size() - 1);
            const float s = floatArg(w.back(), "seconds");
            if (s < 0) bad("seconds must not be negative");
            if (dry_) return;
            settle();
            actionDone(l, bomb_->hold(t, s));
        } else if (cmd == "open-lid") {
            arity(l, 1, 1, "open-lid ID");
            const int id = intArg(w[1], "the lid id");
            if (dry_) return;
            settle();
            actionDone(l, bomb_->openLid(id));
        } else if (cmd == "open-lids") {
            arity(l, 0, 0, "open-lids");
            if (dry_) return;
            settle();
            actionDone(l, bomb_->openLids());
        } else if (cmd == "turn") {
            arity(l, 2, 2, "turn DYAW DPITCH");
            const float yaw = floatArg(w[1], "DYAW"), pitch = floatArg(w[2], "DPITCH");
            if (dry_) return;
            settle();
            bomb_->turn(yaw, pitch);
        } else if (cmd == "load") {
            arity(l, 1, 1, "load SCENE");
            if (!fl::Content(options_.content).hasScene(w[1])) bad("unknown scene " + inQuotes(w[1]));
            const fl::ComponentClass* cls = fl::Registry::global().find("LoadingScreenManager");
            const fl::OperationInfo* op = cls ? cls->operation("LoadScene") : nullptr;
            if (!op || op->arg != fl::ArgType::String) bad("the game has no LoadingScreenManager.LoadScene(scene)");
            if (dry_) return;
            // The class-level entry point every scene change of the game goes through. Its registered
            // operation needs an instance, but touches nothing of it: a detached one will do.
            std::unique_ptr<fl::Component> entry = cls->create();
            op->call(*entry, fl::Value(w[1]));
        } else if (cmd == "panel-drag") {
            arity(l, 3, 3, "panel-drag multimeter|jammer X Y");
            const char* panel = w[1] == "multimeter" ? "Multimeter" : w[1] == "jammer" ? "Jammer" : nullptr;
            if (!panel) bad("usage: panel-drag multimeter|jammer X Y");
            const fl::Vec2 to(floatArg(w[2], "X"), floatArg(w[3], "Y"));
            if (dry_) return;
            settle();
            panelDrag(w[1], panel, to);
        } else {
            bad("unknown command " + inQuotes(cmd));
        }
    }

    const Options& options_;
    fs::path dataDir_;
    std::unique_ptr<fl::Preferences> prefs_;
    std::unique_ptr<fl::World> world_;
    std::unique_ptr<BombDriver> bomb_;
    int framesRun_ = 0;
    fl::HeadlessBackend headless_;
    // With --render: drawing every frame offscreen.
    std::unique_ptr<Drawing> drawing_;
    std::string renderError_;
    fl::LogCapture log_;
    int fps_ = 60;
    uint32_t seed_ = 1;
    int errorsSeen_ = 0;
    // This script's `expect error` texts (from its check before it runs) and the error lines so far.
    std::vector<std::string> expectedErrors_;
    std::vector<std::string> errorLines_;
    // The headless audio device's play count at the last `expect sound`.
    size_t soundMark_ = 0;
    bool dry_ = false;
    const ScriptLine* line_ = nullptr;
};

struct DataDirChoice {
    std::unique_ptr<TempDir> temp;
    fs::path path;
};

DataDirChoice chooseDataDir(const Options& options) {
    DataDirChoice c;
    if (options.dataDir) {
        c.path = fl::dataDirectory(options.dataDir);
    } else {
        c.temp = std::make_unique<TempDir>();
        c.path = c.temp->path();
    }
    fl::Log::openFile(c.path / fl::kLogFile);
    return c;
}

} // namespace

bool parseSize(const std::string& text, int& width, int& height, std::string& error) {
    const size_t x = text.find_first_of("xX");
    const std::string w = x == std::string::npos ? text : text.substr(0, x);
    const std::string h = x == std::string::npos ? std::string() : text.substr(x + 1);
    // Digits only: no signs, blanks or exponents.
    auto digits = [](const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; };
    if (!digits(w) || !digits(h)) {
        error = "expected WIDTHxHEIGHT in pixels, such as 720x1280, got " + inQuotes(text);
        return false;
    }
    // Anything longer than five digits is out of range anyway (and would overflow an int).
    auto side = [](const std::string& s) { return s.size() > 5 ? kMaxScreenSide + 1 : std::stoi(s); };
    const int wi = side(w), hi = side(h);
    if (wi < kMinScreenSide || wi > kMaxScreenSide || hi < kMinScreenSide || hi > kMaxScreenSide) {
        error = "each side must be " + std::to_string(kMinScreenSide) + " to " + std::to_string(kMaxScreenSide) +
                " pixels, got " + inQuotes(text);
        return false;
    }
    width = wi;
    height = hi;
    return true;
}

int runScripts(const Options& options) {
    DataDirChoice dir = chooseDataDir(options);
    int passed = 0, failed = 0;
    int status = kExitPassed;
    for (auto& file : options.scripts) {
        ScriptParse parse = parseScriptFile(file);
        if (!parse.errors.empty()) {
            for (auto& e : parse.errors) std::cout << e << std::endl;
            status = kExitBroken;
            break;
        }
        ScriptRun run(options, dir.path);
        if (!run.renderError().empty()) {
            std::cout << "--render: cannot draw offscreen: " << run.renderError() << std::endl;
            status = kExitBroken;
            break;
        }
        try {
            run.validate(parse.lines);
            run.run(parse.lines);
        } catch (const ScriptError& e) {
            std::cout << e.message << std::endl;
            status = kExitBroken;
        }
        passed += run.passed;
        failed += run.failed;
        if (status == kExitBroken) break;
    }
    if (status != kExitBroken && failed > 0) status = kExitFailed;
    std::cout << "expect: " << passed << " passed, " << failed << " failed" << std::endl;
    fl::Log::openFile({});
    return status;
}

int runScene(const Options& options) {
    DataDirChoice dir = chooseDataDir(options);
    int status = kExitPassed;
    {
        ScriptRun run(options, dir.path);
        try {
            if (!run.renderError().empty()) throw ScriptError{"--render: cannot draw offscreen: " + run.renderError()};
            run.start(options.scene);
            run.runSeconds(options.seconds);
            if (run.world().errorCount() > 0) status = kExitBroken;
        } catch (const ScriptError& e) {
            std::cout << e.message << std::endl;
            status = kExitBroken;
        }
    }
    fl::Log::openFile({});
    return status;
}

int runMain(int argc, const char* const* argv, const fs::path& defaultContent, OpenDrawing openDrawing) {
    CLI::App app{"fuselab-sim: runs Fuselab without a window, driven by play scripts", "fuselab-sim"};
    app.footer(R"(Play scripts: one command per line, '#' comments, "quoted words" with \n and \".
  set-up   prefs clear | prefs set KEY int|float V | fps N | seed N
  run      start SCENE | load SCENE | wait SECONDS | frames N | until CHECK [timeout SECONDS]
  input    tap-at X Y | drag X1 Y1 X2 Y2 SECONDS | scroll AMOUNT | pinch FROM TO | key NAME [SECONDS]
           focus lost|gained | turn DYAW DPITCH | tool N | band gsm|radio|wifi | rig NAME
           tap TARGET | hold TARGET SECONDS | open-lid ID | open-lids | panel-drag multimeter|jammer X Y
  targets  wire ID [SEG] | lid ID | screw LIDID N | element ID | object PATH
  checks   expect scene NAME | pref KEY VALUE|absent | log TEXT | no-log TEXT | active OBJ | inactive OBJ
           expect field OBJ COMPONENT FIELD VALUE       (OBJ: name, path A/B, or * for the first carrier)
           expect outcome defused|exploded|running | view hud|pause|win|lose | cut ID | uncut ID
           expect lid ID present|gone | led ID on|off | sound CLIP [COUNT] | quit
           expect particles OBJ playing|stopped | error TEXT (an error containing TEXT does not stop the run)
  hooks    set OBJ COMPONENT FIELD VALUE | call OBJ COMPONENT OPERATION [ARG] | print OBJ COMPONENT FIELD
  manual   fuselab-sim --manual N prints level N's field-manual page (N 1 to 20, or training)
Exit status: 0 all checks passed, 1 a check failed, 2 the script or the scene is wrong, or an engine error
the script does not expect.)");
    Options options;
    options.openDrawing = std::move(openDrawing);
    std::string dataDir;
    std::string content;
    app.add_option("--data-dir", dataDir, "where the preference file and the log live (default: a fresh temporary folder)");
    app.add_option("--fps", options.fps, "fixed frame rate (default 60)")->check(CLI::Range(1, 10000));
    app.add_flag("--render", options.render, "draw with the real renderer offscreen, videos decoded (needed for screenshot)");
    std::string size;
    auto* sizeOpt = app.add_option("--size", size,
                                   "window size in pixels with --render (default 1280x720); without --render "
                                   "still the screen size that input and UI lay out for")
                        ->type_name("WxH");
    app.add_option("--content", content, "the content folder (scenes, prefabs, assets)");
    auto* sceneOpt = app.add_option("--scene", options.scene, "run this scene instead of scripts");
    auto* secondsOpt = app.add_option("--seconds", options.seconds, "game seconds to run the scene for")->check(CLI::NonNegativeNumber);
    sceneOpt->needs(secondsOpt);
    secondsOpt->needs(sceneOpt);
    std::string manual;
    auto* manualOpt = app.add_option("--manual", manual, "print the field-manual page of level N (1 to 20, or training) and exit")
                          ->type_name("N");
    app.add_option("scripts", options.scripts, "play scripts (.play) to run in order");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : kExitBroken;
    }
    if (sizeOpt->count() > 0) {
        std::string error;
        if (!parseSize(size, options.width, options.height, error)) {
            std::cerr << "fuselab-sim: --size: " << error << std::endl;
            return kExitBroken;
        }
    }
    if (!dataDir.empty()) options.dataDir = dataDir;
    if (!content.empty()) options.content = content;
    else if (const char* env = std::getenv("FUSELAB_CONTENT_DIR"); env && *env) options.content = env;
    else options.content = defaultContent;

    if (manualOpt->count() > 0) {
        if (!options.scene.empty() || !options.scripts.empty()) {
            std::cerr << "fuselab-sim: --manual prints a page and runs nothing: give it alone" << std::endl;
            return kExitBroken;
        }
        return printManual(options.content, manual);
    }
    if (!options.scene.empty()) {
        if (!options.scripts.empty()) {
            std::cerr << "fuselab-sim: give either --scene or play scripts, not both" << std::endl;
            return kExitBroken;
        }
        return runScene(options);
    }
    if (options.scripts.empty()) {
        std::cerr << app.help() << std::endl;
        return kExitBroken;
    }
    return runScripts(options);
}

} // namespace sim
