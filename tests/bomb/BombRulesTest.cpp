// The rule tables of the wire and element bombs, run by a real rig on a bomb built from the kit's
// templates: parts are cut, used and taken off as the player would, and the frames are stepped.

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bomb/BombRig.h"
#include "bomb/BombRules.h"
#include "components/ActiveElement.h"
#include "components/ArrowControler.h"
#include "components/LedElement.h"
#include "components/LidComponent.h"
#include "components/LidContainer.h"
#include "components/WireComponent.h"
#include "components/WireContainer.h"
#include "level/InGameMenu.h"
#include "platform/Engine.h"
#include "platform/TextLabel.h"
#include "support/TestContent.h"

namespace {

using nlohmann::json;

// Binary mode keeps the bytes as they are on disk. A path that can't be opened yields an empty
// string instead of an error, just as an empty file does.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the bomb is built with: wires with ids 1..wires, elements, lids and two lit LEDs.
struct Kit {
    int wires = 0;
    // Each kit has elements 1, 2 and 3 unless a test says otherwise, so a row can use one without
    // asking for it.
    std::vector<int> elements{1, 2, 3};
    std::vector<int> lids;
    bool hasTimer = true;
    // Seconds on the countdown. At 100 it outlasts every wait in these tests, so time runs out
    // only where a test shortens it.
    float timer = 100.0f;
    bool usesRadio = false;
    // Passed on as JammerActivationWindow. Like the timer, 100 is long enough to stay out of the
    // way unless a kit shortens it.
    float window = 100.0f;
};

// How the bomb stands after a frame. Exploded: the lose view was asked for; defused: progress was stored;
// with both, the view asked for last is the one showing.
enum class Outcome { Live, Exploded, Defused, ExplodedThenDefused, DefusedThenExploded };

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when one is added. The "?" is reached only by a value outside the enum.
const char* name(Outcome o) {
    switch (o) {
    case Outcome::Live: return "live";
    case Outcome::Exploded: return "exploded";
    case Outcome::Defused: return "defused";
    case Outcome::ExplodedThenDefused: return "exploded, then defused";
    case Outcome::DefusedThenExploded: return "defused, then exploded";
    }
    return "?";
}

// Lets GoogleTest print an outcome in words when an ASSERT_EQ on it fails. It has to stay in the
// namespace of Outcome, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, Outcome o) { return out << name(o); }

// One bomb in a world of its own. The constructor builds and loads the scene; after that a test
// acts on the parts, steps a frame so that the rules see the change, and reads the result through
// outcome() and the other queries. Acting alone steps no frame, which is how several actions can
// fall into one pass.
class Bench {
public:
    // Content first, then the scene text, then the prefs, then the load, because the load and the
    // first frame work from what the earlier steps put in place. A failed load is only recorded
    // here, since GoogleTest's fatal assertions can't be used in a constructor; each test must
    // therefore check loaded before it touches the bomb.
    Bench(int bombId, const Kit& kit) {
        const std::filesystem::path kit_dir = FUSELAB_CONTENT_DIR;
        // The listing is not recursive: only entries directly inside the two directories are
        // copied. A missing directory throws from directory_iterator.
        for (const char* dir : {"prefabs", "materials"})
            for (const auto& entry : std::filesystem::directory_iterator(kit_dir / dir))
                content.file(std::string(dir) + "/" + entry.path().filename().string(), readFile(entry.path()));
        content.copyGame({"models"});
        content.scene("Rules", scene(bombId, kit).dump());
        // The level being played is 5 and is the last one unlocked: a defusal raises it to 6.
        world.prefs().setInt("currentLevel", 5);
        // Equal to currentLevel at the start. defused() looks for exactly 6, so a different
        // starting value here would break it.
        world.prefs().setInt("lastUnlockedLevel", 5);
        loaded = world.loadSceneNow("Rules");
        if (!loaded) ADD_FAILURE() << world.lastLoadError();
        else frame();  // start pass: the parts prepare themselves, the rig makes its first pass
    }

    void frame() { world.step(kFrame); }
    // Steps whole frames until the summed time reaches the request, so 0.2 s takes about 12
    // frames, and rounding in the float sum may add one. Zero or a negative time steps nothing.
    void wait(float seconds) {
        for (float t = 0.0f; t < seconds; t += kFrame) frame();
    }

    // Looked up afresh on each call and dereferenced without a check, so it needs a scene that has
    // loaded.
    BombRig& rig() { return *world.find("Bomb")->getComponent<BombRig>(); }
    InGameMenu& menu() { return *world.find("LevelMenu")->getComponent<InGameMenu>(); }

    // Finds the wire by the id in its container, not by the object's name. It returns void because
    // ASSERT and FAIL require that; when one fires, it leaves only this method and the calling
    // step goes on, with the failure recorded.
    void cutWire(int id) {
        for (fl::GameObject* w : children("Bomb/Wires"))
            if (auto* c = w->getComponent<WireContainer>(); c && c->id == id) {
                // The middle segment: the end-segment rule lets it go.
                fl::GameObject* seg = w->findChild("Segment_2");
                ASSERT_NE(seg, nullptr) << id;
                seg->getComponent<WireComponent>()->ActionCut(seg);
                // The container must show the cut at once, before any frame is stepped. The steps
                // that cut two wires for a single pass depend on this.
                ASSERT_TRUE(c->is_Cuted) << id;
                return;
            }
        FAIL() << "no wire " << id;
    }
    // Returning the call to use() leaves the method on the first match and so skips the FAIL
    // below, which is reached only if no element has the id.
    void useElement(int id) {
        for (fl::GameObject* e : children("Bomb/Elements"))
            if (auto* a = e->getComponent<ActiveElement>(); a && a->id == id) return a->use();
        FAIL() << "no element " << id;
    }
    // Undoes the screws first and removes the lid afterwards, as a player has to. Screws are
    // looked for only among the lid's direct children, and children() hands out a copied list, so
    // the loop doesn't depend on the child order staying put while screws come out.
    void takeLidOff(int id) {
        for (fl::GameObject* l : children("Bomb/Lids"))
            if (auto* lid = l->getComponent<LidContainer>(); lid && lid->lid_id == id) {
                for (fl::GameObject* screw : children(l))
                    if (auto* s = screw->getComponent<LidComponent>()) s->ActionUnScrew(screw);
                lid->RemoveLid();
                return;
            }
        FAIL() << "no lid " << id;
    }

    // An explosion shows up in one of two ways: as the pending showLooseUI call, or, once the lose
    // controls are up, as their active state. Checking both keeps the answer true while waiting
    // and after. LoseControls starts inactive in the scene, so a fresh bomb reads as not exploded.
    bool exploded() {
        fl::GameObject* controls = world.findPath("UI/LoseControls");
        return menu().isInvoking("showLooseUI") || (controls && controls->activeSelf());
    }
    // Reads the stored progress, not the view, so a defusal still counts when an explosion follows
    // it.
    bool defused() { return world.prefs().getInt("lastUnlockedLevel") == 6; }
    bool winShows() { return world.findPath("UI/Win")->getComponent<fl::Canvas>()->enabled(); }
    // When both endings have happened, the win canvas tells which came last. Bomb 1 with time up
    // and wire 1 cut in one pass: exploded and defused are both true and the win view shows, so
    // the result is ExplodedThenDefused.
    Outcome outcome() {
        const bool e = exploded(), d = defused();
        if (e && d) return winShows() ? Outcome::ExplodedThenDefused : Outcome::DefusedThenExploded;
        if (e) return Outcome::Exploded;
        if (d) return Outcome::Defused;
        return Outcome::Live;
    }
    // Gives 0 to 2, as the scene has two LEDs. Each child of the group must carry a LedElement,
    // since the component is not checked.
    int litLeds() {
        int n = 0;
        for (fl::GameObject* led : children("Bomb/Leds")) n += led->getComponent<LedElement>()->active ? 1 : 0;
        return n;
    }
    // The value fed to the arrow. For bomb 13 the tests expect it to be the burnt fuse time
    // divided by 10, so 3 s reads 0.3.
    float gauge() { return world.findPath("Bomb/Gauge")->getComponent<ArrowControler>()->input; }

    // The fixed step of every frame, about 0.0167 s. Timers set shorter than this run out in the
    // next pass.
    static constexpr float kFrame = 1.0f / 60.0f;
    // Members are built in the order they are declared and destroyed in reverse. The log capture
    // comes first, so it is there while content and world are built and torn down.
    fl::LogCapture log{true};
    fltest::TempContent content;
    // Must stay below content, because its initializer calls content.content() on an object that
    // has to exist already.
    fl::World world{content.content()};
    bool loaded = false;

private:
    // Lists direct children only, as a copy. A null object gives an empty list, so a missing group
    // ends in the caller's FAIL message and not in a crash.
    std::vector<fl::GameObject*> children(fl::GameObject* o) {
        std::vector<fl::GameObject*> out;
        for (size_t i = 0; o && i < o->childCount(); ++i) out.push_back(o->child(i));
        return out;
    }
    std::vector<fl::GameObject*> children(const std::string& path) { return children(world.findPath(path)); }

    // Writes the scene as JSON: the parts are collected into four arrays, which then become the
    // children of the groups the rig's fields point to. In nlohmann's brace syntax a list made up
    // of pairs that start with a string turns into an object, and other lists into arrays, so the
    // number of braces matters.
    static json scene(int bombId, const Kit& kit) {
        json wires = json::array(), elements = json::array(), lids = json::array(), leds = json::array();
        // Ids start at 1 and run without gaps. With no wires the array stays empty, but the Wires
        // group is still created.
        for (int id = 1; id <= kit.wires; ++id)
            wires.push_back({{"prefab", "Wire3"}, {"name", "Wire_" + std::to_string(id)},
                             {"position", {0, 0, 0.2 * id}},
                             {"overrides", {{"", {{"components", {{"WireContainer", {{"id", id}}}}}}}}}});
        // Elements sit in a row at x = 1, apart from the wires at x = 0 and the lids at x = -1.
        // Within a row the id sets the spacing: element 3 is at z = 0.6.
        for (int id : kit.elements)
            elements.push_back({{"prefab", "ElementPress"}, {"name", "Element_" + std::to_string(id)},
                                {"position", {1, 0, 0.2 * id}},
                                {"overrides", {{"", {{"components", {{"ActiveElement", {{"id", id}}}}}}}}}});
        for (int id : kit.lids)
            lids.push_back({{"prefab", "LidPlain2"}, {"name", "Lid_" + std::to_string(id)},
                            {"position", {-1, 0, 0.4 * id}},
                            {"overrides", {{"", {{"components", {{"LidContainer", {{"lid_id", id}}}}}}}}}});
        // Both LEDs start active, so a count of 0 later means that something switched them off.
        for (int id = 1; id <= 2; ++id)
            leds.push_back({{"prefab", "Led"}, {"name", "Led_" + std::to_string(id)},
                            {"overrides", {{"", {{"components", {{"LedElement", {{"id", id}, {"active", true}}}}}}}}}});
        // The outer braces around the component make a list with one object in it. With one pair
        // fewer, "components" would become an object with a "type" key.
        auto canvas = [](const char* n) { return json{{"name", n}, {"components", {{{"type", "Canvas"}}}}}; };
        // References between objects are written as scene paths such as "Bomb/Wires". The lookups
        // in Bench use the same names, so renaming an object here means changing the paths in the
        // fields and in those methods as well.
        return {
            {"scene", "Rules"},
            {"objects",
             {{{"name", "UI"},
               {"children",
                {canvas("Hud"), canvas("Win"), canvas("Lose"), {{"name", "LoseControls"}, {"active", false}}}}},
              {{"name", "LevelMenu"},
               {"components",
                {{{"type", "InGameMenu"},
                  {"fields",
                   {{"in_game_ui", "UI/Hud"}, {"winView", "UI/Win"}, {"looseView", "UI/Lose"},
                    {"LooseUI", "UI/LoseControls"}, {"GameControllerRig", "Bomb"}}}}}}},
              {{"name", "TimerDisplay"}, {"components", {{{"type", "TextLabel"}}}}},
              {{"name", "Bomb"},
               {"components",
                {{{"type", "BombRig"},
                  {"fields",
                   {{"BombId", bombId}, {"BombHasTimer", kit.hasTimer}, {"BombTimer", kit.timer},
                    {"BombUsesRadioBand", kit.usesRadio}, {"JammerActivationWindow", kit.window},
                    {"LogisUpdateInterval", 1.0}, {"BombWiresGroup", "Bomb/Wires"}, {"BombLidsGroup", "Bomb/Lids"},
                    {"BombLedsGroup", "Bomb/Leds"}, {"BombInteractableObjectsGroup", "Bomb/Elements"},
                    {"BombArowElemt", "Bomb/Gauge"}}}}}},
               {"children",
                {{{"name", "Wires"}, {"children", wires}},
                 {{"name", "Elements"}, {"children", elements}},
                 {{"name", "Lids"}, {"children", lids}},
                 {{"name", "Leds"}, {"children", leds}},
                 {{"prefab", "GaugeArrow"}, {"name", "Gauge"}}}}}}},
        };
    }
};

// One thing the player (or the clock) does, then one frame, and how the bomb must stand after it.
struct Step {
    // Added to the failure trace, so that a failing case names the step it stopped at.
    std::string what;
    // Acts on the bench before the frame is stepped. It may step frames itself, as wait does.
    std::function<void(Bench&)> act;
    // Compared after the one frame that follows act, not right after act itself.
    Outcome expect;
};
// The id is captured by value. These functions are kept in static tables, long after the arguments
// of this call are gone.
Step cut(int id, Outcome o) { return {"cut wire " + std::to_string(id), [id](Bench& b) { b.cutWire(id); }, o}; }
Step use(int id, Outcome o) { return {"use element " + std::to_string(id), [id](Bench& b) { b.useElement(id); }, o}; }
Step lidOff(int id, Outcome o) { return {"take lid " + std::to_string(id) + " off", [id](Bench& b) { b.takeLidOff(id); }, o}; }
// Steps its own frames, and the runner adds one more after it, so the outcome is read one frame
// later than the seconds say.
Step wait(float s, Outcome o) { return {"wait " + std::to_string(s) + " s", [s](Bench& b) { b.wait(s); }, o}; }
// Sets the rig's band flags directly, with no jammer involved. They stay set until another step
// clears them.
Step jamAll(Outcome o) {
    return {"jam every band", [](Bench& b) { b.rig().freq_gsm = b.rig().freq_radio = b.rig().freq_wifi = true; }, o};
}
// Sets the one band only. That is enough for bomb 2, while bombs 3 and 16 still go off when their
// window ends.
Step jamRadio(Outcome o) { return {"jam AM/FM", [](Bench& b) { b.rig().freq_radio = true; }, o}; }
// One helper for both directions, since bombs 3 and 16 must also explode when GSM is lost after
// the window has passed.
Step jamGsm(bool on, Outcome o) { return {on ? "jam GSM" : "un-jam GSM", [on](Bench& b) { b.rig().freq_gsm = on; }, o}; }
// Both in the one frame: the countdown runs out in the pass that also sees the cut.
Step timeUpWithCut(int id, Outcome o) {
    return {"time runs out as wire " + std::to_string(id) + " is cut", [id](Bench& b) {
                // Less than one frame of 0.0167 s, so the very next pass takes the countdown below
                // zero.
                b.rig().BombTimer = 0.001f;
                b.cutWire(id);
            }, o};
}
// No frame is stepped between the cuts, so the rules meet both wires as cut in the same pass. This
// is how a row tests which ending comes first.
Step cutBoth(int a, int c, Outcome o) {
    return {"cut wires " + std::to_string(a) + " and " + std::to_string(c) + " at once", [a, c](Bench& b) {
                b.cutWire(a);
                b.cutWire(c);
            }, o};
}
// The order of use does not settle the order of the endings. Bomb 9 has element 1, which explodes,
// used before element 2, yet the row expects defused, then exploded.
Step useBoth(int a, int c, Outcome o) {
    return {"use elements " + std::to_string(a) + " and " + std::to_string(c) + " at once", [a, c](Bench& b) {
                b.useElement(a);
                b.useElement(c);
            }, o};
}

// One row of the table: a bomb id, the kit to build it from, and steps that run in order on the
// same bench, each building on what the earlier ones left cut or used.
struct Case {
    std::string name;
    int bomb;
    Kit kit;
    std::vector<Step> steps;
};

Kit wires(int n) {
    Kit k;
    k.wires = n;
    return k;
}
Kit timed(int n, float seconds) {
    Kit k = wires(n);
    k.timer = seconds;
    return k;
}
// Keeps the short countdown and only turns the timer off, so a test can see the countdown pass
// zero without an explosion.
Kit untimed(int n, float seconds) {
    Kit k = timed(n, seconds);
    k.hasTimer = false;
    return k;
}
// Sets the band flag and the window together. Passing false with a short window checks that the
// window alone does nothing to bomb 2.
Kit radio(int n, bool uses, float window) {
    Kit k = wires(n);
    k.usesRadio = uses;
    k.window = window;
    return k;
}
// Leaves usesRadio false. Bombs 3 and 16 are expected to honour the window even so.
Kit windowOnly(int n, float window) {
    Kit k = wires(n);
    k.window = window;
    return k;
}
Kit lidded(int n, std::vector<int> lids) {
    Kit k = wires(n);
    k.lids = std::move(lids);
    return k;
}

// Short names for the table below. The two double endings are rare there and are written out in
// full.
constexpr Outcome Live = Outcome::Live, Exploded = Outcome::Exploded, Defused = Outcome::Defused;

// In these rows an ending stands only at the last step; every step before it expects a live bomb.
// That makes the steps before the last a test as well: for bomb 1, cutting wire 2 must change
// nothing before wire 1 defuses it.
const std::vector<Case>& cases() {
    // Built on the first call and then kept. The short timers and windows are 0.1 s, more than the
    // one frame the constructor steps, so the bomb is still live when the steps begin, and a wait
    // of 0.2 s goes well past them.
    static const std::vector<Case> all = {
        {"bomb 1: wire 1 defuses", 1, wires(2), {cut(2, Live), cut(1, Defused)}},
        {"bomb 1: time up explodes", 1, timed(2, 0.1f), {wait(0.2f, Exploded)}},
        {"bomb 1: without a timer the countdown passes zero", 1, untimed(2, 0.1f), {wait(0.3f, Live), cut(1, Defused)}},
        {"bomb 1: time up and wire 1 in one pass", 1, wires(2), {timeUpWithCut(1, Outcome::ExplodedThenDefused)}},

        {"bomb 2: AM/FM missed explodes", 2, radio(5, true, 0.1f), {wait(0.2f, Exploded)}},
        {"bomb 2: AM/FM jammed in time", 2, radio(5, true, 0.1f), {jamRadio(Live), wait(0.2f, Live), cut(4, Defused)}},
        {"bomb 2: without the radio band the window never matters", 2, radio(5, false, 0.1f),
         {wait(0.2f, Live), cut(5, Live), cut(3, Defused)}},

        {"bomb 3: window over unjammed explodes", 3, windowOnly(6, 0.1f), {jamRadio(Live), wait(0.2f, Exploded)}},
        {"bomb 3: all bands jammed, then GSM off", 3, windowOnly(6, 0.1f),
         {jamAll(Live), wait(0.2f, Live), jamGsm(false, Exploded)}},
        {"bomb 3: time up explodes", 3, timed(6, 0.1f), {wait(0.2f, Exploded)}},
        {"bomb 3: wire 2 defuses", 3, wires(6), {cut(2, Defused)}},
        {"bomb 3: wires 3..6 together defuse", 3, wires(6), {cut(3, Live), cut(4, Live), cut(5, Live), cut(6, Defused)}},

        {"bomb 4: element 1 explodes", 4, wires(3), {use(1, Exploded)}},
        {"bomb 4: element 2 defuses", 4, wires(3), {use(3, Live), use(2, Defused)}},
        {"bomb 4: wire 2 defuses", 4, wires(3), {cut(3, Live), cut(2, Defused)}},

        {"bomb 5: wires 2, 3, 6 wait for 7", 5, wires(7), {cut(2, Live), cut(3, Live), cut(6, Live), cut(7, Defused)}},
        {"bomb 5: wire 5 explodes", 5, wires(7), {cut(5, Exploded)}},
        {"bomb 5: wire 4 defuses", 5, wires(7), {cut(4, Defused)}},
        {"bomb 5: wire 1 defuses", 5, wires(7), {cut(1, Defused)}},
        {"bomb 5: time up explodes", 5, timed(7, 0.1f), {wait(0.2f, Exploded)}},

        {"bomb 6: wires 1..4 defuse", 6, wires(10), {cut(1, Live), cut(2, Live), cut(3, Live), cut(4, Defused)}},
        {"bomb 6: wires 5, 6, 9, then 8 explodes", 6, wires(10), {cut(5, Live), cut(6, Live), cut(9, Live), cut(8, Exploded)}},
        {"bomb 6: wires 5, 6, 9, 10 defuse", 6, wires(10), {cut(5, Live), cut(6, Live), cut(9, Live), cut(10, Defused)}},
        {"bomb 6: the last of 1..4 with wire 7 in one pass", 6, wires(10),
         {cut(1, Live), cut(2, Live), cut(3, Live), cutBoth(4, 7, Outcome::DefusedThenExploded)}},
        {"bomb 6: AM/FM missed explodes", 6, radio(10, true, 0.1f), {wait(0.2f, Exploded)}},

        {"bomb 7: wire 1 explodes", 7, wires(9), {cut(1, Exploded)}},
        {"bomb 7: wire 6 defuses", 7, wires(9), {cut(8, Live), cut(6, Defused)}},
        {"bomb 7: wires 2, 3, 4, 7, 9 defuse", 7, wires(9),
         {cut(2, Live), cut(3, Live), cut(4, Live), cut(7, Live), cut(9, Defused)}},
        {"bomb 7: time up explodes", 7, timed(9, 0.1f), {wait(0.2f, Exploded)}},

        {"bomb 8: wire 10 defuses", 8, wires(10), {cut(4, Live), cut(10, Defused)}},
        {"bomb 8: wire 5 explodes", 8, wires(10), {cut(5, Exploded)}},
        {"bomb 8: wire 9 explodes", 8, wires(10), {cut(9, Exploded)}},
        {"bomb 8: has no countdown rule", 8, timed(10, 0.1f), {wait(0.2f, Live)}},

        {"bomb 9: element 3 defuses", 9, wires(7), {use(3, Defused)}},
        {"bomb 9: element 1 explodes", 9, wires(7), {use(1, Exploded)}},
        {"bomb 9: wire 6 defuses", 9, wires(7), {cut(7, Live), cut(6, Defused)}},
        {"bomb 9: elements 1 and 2 in one pass", 9, wires(7), {useBoth(1, 2, Outcome::DefusedThenExploded)}},
        {"bomb 9: time up explodes", 9, timed(7, 0.1f), {wait(0.2f, Exploded)}},

        {"bomb 10: wire 9 explodes", 10, wires(16), {cut(9, Exploded)}},
        {"bomb 10: wire 16 explodes", 10, wires(16), {cut(16, Exploded)}},
        {"bomb 10: element 1 explodes", 10, wires(16), {use(1, Exploded)}},
        {"bomb 10: wires 1..6 defuse", 10, wires(16),
         {cut(1, Live), cut(2, Live), cut(3, Live), cut(4, Live), cut(5, Live), cut(10, Live), cut(6, Defused)}},
        {"bomb 10: time up explodes", 10, timed(16, 0.1f), {wait(0.2f, Exploded)}},

        {"bomb 11: wire 3 defuses", 11, wires(4), {cut(4, Live), cut(3, Defused)}},
        {"bomb 11: time up explodes", 11, timed(4, 0.1f), {wait(0.2f, Exploded)}},

        {"bomb 12: wire 11 explodes", 12, wires(18), {cut(18, Live), cut(11, Exploded)}},
        {"bomb 12: wire 17 explodes", 12, wires(18), {cut(17, Exploded)}},
        {"bomb 12: element 1 explodes", 12, wires(18), {use(1, Exploded)}},
        {"bomb 12: time up explodes", 12, timed(18, 0.1f), {wait(0.2f, Exploded)}},
        {"bomb 12: wires 11 and 1 in one pass", 12, wires(18), {cutBoth(11, 1, Outcome::ExplodedThenDefused)}},

        {"bomb 14: wire 8 defuses", 14, wires(20), {cut(2, Live), cut(3, Live), cut(7, Live), cut(18, Live), cut(8, Defused)}},
        {"bomb 14: the fifteen wires defuse with the last", 14, wires(20),
         {cut(1, Live), cut(4, Live), cut(5, Live), cut(6, Live), cut(9, Live), cut(10, Live), cut(11, Live),
          cut(12, Live), cut(13, Live), cut(14, Live), cut(15, Live), cut(16, Live), cut(17, Live), cut(19, Live),
          cut(20, Defused)}},
        {"bomb 14: a missing wire keeps the fifteen from ever holding", 14, wires(19),
         {cut(1, Live), cut(4, Live), cut(5, Live), cut(6, Live), cut(9, Live), cut(10, Live), cut(11, Live),
          cut(12, Live), cut(13, Live), cut(14, Live), cut(15, Live), cut(16, Live), cut(17, Live), cut(19, Live)}},
        {"bomb 14: time up explodes", 14, timed(20, 0.1f), {wait(0.2f, Exploded)}},

        {"bomb 15: element 1 defuses", 15, wires(8), {cut(8, Live), use(1, Defused)}},
        {"bomb 15: wire 7 explodes", 15, wires(8), {cut(7, Exploded)}},
        {"bomb 15: time up explodes", 15, timed(8, 0.1f), {wait(0.2f, Exploded)}},

        {"bomb 16: wire 2 defuses", 16, wires(33), {cut(33, Live), cut(2, Defused)}},
        {"bomb 16: wire 32 explodes", 16, wires(33), {cut(32, Exploded)}},
        {"bomb 16: wire 3 explodes", 16, wires(33), {cut(3, Exploded)}},
        {"bomb 16: window over without GSM explodes", 16, windowOnly(33, 0.1f), {jamRadio(Live), wait(0.2f, Exploded)}},
        {"bomb 16: GSM jammed in time, then off", 16, windowOnly(33, 0.1f),
         {jamGsm(true, Live), wait(0.2f, Live), jamGsm(false, Exploded)}},

        {"bomb 18: the eight wires defuse with the last", 18, wires(24),
         {cut(1, Live), cut(2, Live), cut(5, Live), cut(6, Live), cut(17, Live), cut(18, Live), cut(21, Live),
          cut(22, Defused)}},
        {"bomb 18: wire 8 explodes", 18, wires(24), {cut(8, Exploded)}},
        {"bomb 18: wire 24 explodes", 18, wires(24), {cut(24, Exploded)}},

        {"bomb 20: lid 2 off first explodes", 20, lidded(20, {1, 2}), {lidOff(1, Live), lidOff(2, Exploded)}},
        {"bomb 20: wire 17 first, then lid 2 off", 20, lidded(20, {2}), {cut(17, Live), lidOff(2, Live), cut(19, Defused)}},
        {"bomb 20: wires 18 and 20 defuse", 20, lidded(20, {2}), {cut(20, Live), cut(18, Defused)}},
        {"bomb 20: element 1 explodes", 20, lidded(20, {2}), {use(1, Exploded)}},
        {"bomb 20: wires 1..14 defuse", 20, lidded(20, {2}),
         {cut(1, Live), cut(2, Live), cut(3, Live), cut(4, Live), cut(5, Live), cut(6, Live), cut(7, Live),
          cut(8, Live), cut(9, Live), cut(10, Live), cut(11, Live), cut(12, Live), cut(13, Live), cut(14, Defused)}},
    };
    return all;
}

// A case stops at its first wrong step; the other cases still run.
void runCase(const Case& c) {
    // A new world for each case, so no cut wire, flag or stored progress carries over to the next.
    Bench b(c.bomb, c.kit);
    // A fatal assertion returns from this function only, which is why the loop over the cases
    // lives in the caller.
    ASSERT_TRUE(b.loaded);
    // Makes sure that the first frame alone hasn't ended the bomb. Otherwise a first step that
    // expects an ending could pass without having caused it.
    ASSERT_EQ(b.outcome(), Outcome::Live);
    for (const Step& s : c.steps) {
        SCOPED_TRACE(s.what);
        s.act(b);
        // The action only changes the parts. This frame runs the rules on them, so it has to come
        // before the outcome is read.
        b.frame();
        ASSERT_EQ(b.outcome(), s.expect);
        // Any outcome stops the rig; a live bomb keeps running.
        ASSERT_EQ(b.rig().Pause, s.expect != Outcome::Live);
    }
}

// All rows share one GoogleTest test, so the traced case name is what tells them apart in the
// output.
TEST(BombRulesTest, EachBombEndsAsItsTableSays) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        runCase(c);
    }
}

// Why each bomb goes off: the cause the rig records for the lose view, the first explosion's kept.
struct CauseCase {
    std::string name;
    int bomb;
    Kit kit;
    std::vector<Step> steps;
    // The text explodeCause() must return after the last step. An empty string means that no cause
    // may be recorded, as for a defused or live bomb.
    const char* cause;
};

Step lidAndElement(int lid, int element, Outcome o) {
    return {"take lid " + std::to_string(lid) + " off and use element " + std::to_string(element) + " at once",
            [lid, element](Bench& b) {
                b.takeLidOff(lid);
                b.useElement(element);
            }, o};
}
// Same trick as in timeUpWithCut: 0.001 s is gone within the next frame, so the timer and the
// element meet in one pass.
Step timeUpWithElement(int id, Outcome o) {
    return {"time runs out as element " + std::to_string(id) + " is used", [id](Bench& b) {
                b.rig().BombTimer = 0.001f;
                b.useElement(id);
            }, o};
}
// Always cuts the wire first and then uses the element. Bomb 10 still reports "wrong_wire" and
// bomb 12 "trap_element", so the cause follows from each bomb's rules and not from the order of
// the actions.
Step cutAndUse(int wire, int element, Outcome o) {
    return {"cut wire " + std::to_string(wire) + " and use element " + std::to_string(element) + " at once",
            [wire, element](Bench& b) {
                b.cutWire(wire);
                b.useElement(element);
            }, o};
}

// For the bomb 13 row the fuse lasts 10 s: lit by the lid step, it has burnt about 9 s after the
// first wait and is still live, and the further 1.2 s take it past 10.
const std::vector<CauseCase>& causeCases() {
    static const std::vector<CauseCase> all = {
        {"bomb 1: time up", 1, timed(2, 0.1f), {wait(0.2f, Exploded)}, "time_up"},
        {"bomb 2: AM/FM missed", 2, radio(5, true, 0.1f), {wait(0.2f, Exploded)}, "band_missed"},
        {"bomb 3: window over unjammed", 3, windowOnly(6, 0.1f), {jamRadio(Live), wait(0.2f, Exploded)}, "band_missed"},
        {"bomb 3: GSM un-jammed after the window", 3, windowOnly(6, 0.1f),
         {jamAll(Live), wait(0.2f, Live), jamGsm(false, Exploded)}, "band_missed"},
        {"bomb 3: time up", 3, timed(6, 0.1f), {wait(0.2f, Exploded)}, "time_up"},
        {"bomb 4: element 1", 4, wires(3), {use(1, Exploded)}, "trap_element"},
        {"bomb 5: wire 5", 5, wires(7), {cut(5, Exploded)}, "wrong_wire"},
        {"bomb 5: time up", 5, timed(7, 0.1f), {wait(0.2f, Exploded)}, "time_up"},
        {"bomb 6: wire 8", 6, wires(10), {cut(8, Exploded)}, "wrong_wire"},
        {"bomb 6: AM/FM missed", 6, radio(10, true, 0.1f), {wait(0.2f, Exploded)}, "band_missed"},
        {"bomb 7: wire 1", 7, wires(9), {cut(1, Exploded)}, "wrong_wire"},
        {"bomb 8: wire 5", 8, wires(10), {cut(5, Exploded)}, "wrong_wire"},
        {"bomb 9: element 1", 9, wires(7), {use(1, Exploded)}, "trap_element"},
        {"bomb 9: time up", 9, timed(7, 0.1f), {wait(0.2f, Exploded)}, "time_up"},
        {"bomb 10: wire 9", 10, wires(16), {cut(9, Exploded)}, "wrong_wire"},
        {"bomb 10: element 1", 10, wires(16), {use(1, Exploded)}, "trap_element"},
        {"bomb 10: wire 16 and element 1 at once, wires named first", 10, wires(16),
         {cutAndUse(16, 1, Exploded)}, "wrong_wire"},
        {"bomb 10: time up and wire 9 in one pass, the first explosion's cause kept", 10, wires(16),
         {timeUpWithCut(9, Exploded)}, "time_up"},
        {"bomb 11: time up", 11, timed(4, 0.1f), {wait(0.2f, Exploded)}, "time_up"},
        {"bomb 12: time up", 12, timed(18, 0.1f), {wait(0.2f, Exploded)}, "time_up"},
        {"bomb 12: element 1", 12, wires(18), {use(1, Exploded)}, "trap_element"},
        {"bomb 12: wire 11", 12, wires(18), {cut(11, Exploded)}, "wrong_wire"},
        {"bomb 12: wire 11 and element 1 at once, the element named first", 12, wires(18),
         {cutAndUse(11, 1, Exploded)}, "trap_element"},
        {"bomb 12: time up as element 1 is used, the timer named first", 12, wires(18),
         {timeUpWithElement(1, Exploded)}, "time_up"},
        {"bomb 13: the fuse burns down", 13, lidded(1, {1}), {lidOff(1, Live), wait(9.0f, Live), wait(1.2f, Exploded)},
         "time_up"},
        {"bomb 14: time up", 14, timed(20, 0.1f), {wait(0.2f, Exploded)}, "time_up"},
        {"bomb 15: wire 7", 15, wires(8), {cut(7, Exploded)}, "wrong_wire"},
        {"bomb 15: time up", 15, timed(8, 0.1f), {wait(0.2f, Exploded)}, "time_up"},
        {"bomb 16: wire 3", 16, wires(33), {cut(3, Exploded)}, "wrong_wire"},
        {"bomb 16: GSM missed", 16, windowOnly(33, 0.1f), {wait(0.2f, Exploded)}, "band_missed"},
        {"bomb 18: wire 8", 18, wires(24), {cut(8, Exploded)}, "wrong_wire"},
        {"bomb 20: lid 2 off too early", 20, lidded(20, {1, 2}), {lidOff(1, Live), lidOff(2, Exploded)}, "lid_opened"},
        {"bomb 20: element 1", 20, lidded(20, {2}), {use(1, Exploded)}, "trap_element"},
        {"bomb 20: lid 2 off and element 1 at once, the lid named first", 20, lidded(20, {2}),
         {lidAndElement(2, 1, Exploded)}, "lid_opened"},
        {"bomb 1: a defusal names no cause", 1, wires(2), {cut(1, Defused)}, ""},
        {"bomb 8: a live bomb names no cause", 8, wires(10), {cut(4, Live)}, ""},
    };
    return all;
}

// Runs the steps as runCase does but compares the recorded cause at the end. The steps run in the
// test body itself, so a failed ASSERT here ends the loop over the rows too.
TEST(BombRulesTest, EachExplosionNamesItsCause) {
    for (const CauseCase& c : causeCases()) {
        SCOPED_TRACE(c.name);
        Bench b(c.bomb, c.kit);
        ASSERT_TRUE(b.loaded);
        // A bomb that has not exploded must name no cause, so what is read at the end comes from
        // the steps.
        EXPECT_STREQ(b.rig().explodeCause(), "");
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.what);
            s.act(b);
            b.frame();
            ASSERT_EQ(b.outcome(), s.expect);
        }
        EXPECT_STREQ(b.rig().explodeCause(), c.cause);
    }
}

// The cause is written once, by the first explosion. The rules can call for several explosions in
// one pass, and the lose view should name the one that ended the game.
TEST(BombRulesTest, TheFirstExplosionsCauseStays) {
    Bench b(5, wires(7));
    ASSERT_TRUE(b.loaded);
    b.cutWire(5);
    b.frame();
    ASSERT_STREQ(b.rig().explodeCause(), "wrong_wire");
    // Later calls, by the rules or by name, leave it.
    b.rig().explodeBecause(ExplodeCause::TimeUp);
    b.rig().BombExplode();
    EXPECT_STREQ(b.rig().explodeCause(), "wrong_wire");
    // An explosion called by name first names nothing, and a later cause does not fill it in.
    Bench named(5, wires(7));
    ASSERT_TRUE(named.loaded);
    named.rig().BombExplode();
    // The cause is still empty at this point, yet it may not be set. What closes it is the
    // explosion having happened, not the text being filled.
    named.rig().explodeBecause(ExplodeCause::WrongWire);
    EXPECT_STREQ(named.rig().explodeCause(), "");
}

TEST(BombRulesTest, BombsWithoutRulesNeverEnd) {
    // Zero, a negative id and ids above 20, the highest in the tables here. None of them may pick
    // up another bomb's rules.
    for (int id : {0, -1, 21, 1000, 1025}) {
        SCOPED_TRACE(id);
        // Turns on everything that can end a bomb: the radio band with a 0.1 s window and, on the
        // next line, a countdown just as short.
        Kit k = radio(4, true, 0.1f);
        k.timer = 0.1f;
        Bench b(id, k);
        ASSERT_TRUE(b.loaded);
        for (int w = 1; w <= 4; ++w) b.cutWire(w);
        for (int e = 1; e <= 3; ++e) b.useElement(e);
        // Three times the length of the timer and the window, so both have run out by the time the
        // bomb is checked.
        b.wait(0.3f);
        EXPECT_EQ(b.outcome(), Outcome::Live);
        // The rig must keep running and not merely show no ending, since a stopped rig would look
        // live as well.
        EXPECT_FALSE(b.rig().Pause);
    }
}

TEST(BombRulesTest, DefusalsThatDarkenTheLeds) {
    // Bomb 10 switches the LEDs off after its defusal, bomb 12 before it; other defusals leave them lit.
    struct Row { int bomb; int wiresInKit; int wire; int litAfter; };
    // The last number is how many LEDs stay lit. For bomb 10 it depends on the way it is defused:
    // wires 7 and 8 darken both, while the set 1 to 6 leaves both on.
    for (const Row& r : std::vector<Row>{{10, 16, 7, 0}, {10, 16, 8, 0}, {10, 16, 1, 2}, {12, 18, 10, 0}, {12, 18, 1, 0},
                                         {11, 4, 1, 2}}) {
        SCOPED_TRACE("bomb " + std::to_string(r.bomb) + " wire " + std::to_string(r.wire));
        Bench b(r.bomb, wires(r.wiresInKit));
        ASSERT_TRUE(b.loaded);
        ASSERT_EQ(b.litLeds(), 2);
        b.cutWire(r.wire);
        // Wire 1 alone doesn't defuse bomb 10. The rest of its set is cut before the frame, so the
        // defusal falls into the same single pass as in the other rows.
        if (r.bomb == 10 && r.wire == 1)
            for (int w = 2; w <= 6; ++w) b.cutWire(w);
        b.frame();
        EXPECT_EQ(b.outcome(), Outcome::Defused);
        EXPECT_EQ(b.litLeds(), r.litAfter);
    }
}

TEST(BombRulesTest, Bomb13FuseBurnsOnlyOnceTheLastLidIsOff) {
    // Two lids, so the test can tell "a lid is off" from "no lid is left".
    Kit k = lidded(1, {1, 2});
    Bench b(13, k);
    ASSERT_TRUE(b.loaded);
    // Lids on: nothing runs down.
    b.wait(11.0f);
    // The 11 s are longer than the 10 s fuse, so a fuse burning under closed lids would have
    // exploded by now.
    EXPECT_EQ(b.outcome(), Outcome::Live);
    EXPECT_FALSE(b.rig().RunCustumeTimer);
    EXPECT_FLOAT_EQ(b.rig().CustumTimer, 0.0f);
    b.takeLidOff(1);
    b.frame();
    // One lid is still on, which must be enough to keep the fuse out.
    EXPECT_FALSE(b.rig().RunCustumeTimer);
    // The pass that first sees no lid lights the fuse; the gauge starts from 0 in the next.
    b.takeLidOff(2);
    b.frame();
    EXPECT_TRUE(b.rig().RunCustumeTimer);
    EXPECT_FLOAT_EQ(b.rig().CustumTimer, 0.0f);
    EXPECT_FLOAT_EQ(b.gauge(), 0.0f);
    float last = 0.0f;
    for (int i = 0; i < 5; ++i) {
        b.frame();
        // The gauge shows the share of the 10 s already burnt, read in the same frame as the timer
        // it comes from.
        EXPECT_FLOAT_EQ(b.gauge(), b.rig().CustumTimer / 10.0f);
        EXPECT_GT(b.gauge(), last);
        last = b.gauge();
    }
    // The Pause check keeps the loop from running forever: a rig that stopped early would leave
    // the timer standing below 10. In that case the loop ends and the next expectation fails.
    while (b.rig().CustumTimer < 10.0f && !b.rig().Pause) {
        EXPECT_EQ(b.outcome(), Outcome::Live);
        b.frame();
    }
    EXPECT_GE(b.rig().CustumTimer, 10.0f);
    EXPECT_EQ(b.outcome(), Outcome::Exploded);
    // The explosion puts the gauge back to 0 but leaves the timer where it stopped, as the check
    // of CustumTimer above shows.
    EXPECT_FLOAT_EQ(b.gauge(), 0.0f);
    // Exploding leaves the LEDs on. Defusing with element 1 turns them off, as the next test
    // expects.
    EXPECT_EQ(b.litLeds(), 2);
}

TEST(BombRulesTest, Bomb13ElementStopsTheFuse) {
    Bench b(13, lidded(1, {1}));
    ASSERT_TRUE(b.loaded);
    b.takeLidOff(1);
    b.wait(3.0f);
    // After 3 s the gauge stands near 0.3. Having it clearly above zero here makes the later 0
    // proof of a reset.
    ASSERT_GT(b.gauge(), 0.2f);
    b.useElement(1);
    b.frame();
    EXPECT_EQ(b.outcome(), Outcome::Defused);
    EXPECT_FLOAT_EQ(b.gauge(), 0.0f);
    EXPECT_EQ(b.litLeds(), 0);
    // Still no lid in the same pass after the defusal: the fuse is lit again, but the rig stands still.
    const float burnt = b.rig().CustumTimer;
    // With about 3 s already burnt, another 10 would take a running fuse well past its end, so an
    // unchanged timer shows that the rig is standing still.
    b.wait(10.0f);
    EXPECT_FLOAT_EQ(b.rig().CustumTimer, burnt);
    EXPECT_EQ(b.outcome(), Outcome::Defused);
}

TEST(BombRulesTest, Bomb13ElementAtTheLastMomentDefusesThenExplodes) {
    Bench b(13, lidded(1, {1}));
    ASSERT_TRUE(b.loaded);
    b.takeLidOff(1);
    b.frame();
    // Set by hand once the frame above has lit the fuse. The next pass then finds the fuse at its
    // limit and the element used at the same time.
    b.rig().CustumTimer = 10.0f;
    b.useElement(1);
    b.frame();
    // The defusal comes first and the explosion second, so the lose view ends up on top even
    // though progress was stored.
    EXPECT_EQ(b.outcome(), Outcome::DefusedThenExploded);
    EXPECT_FLOAT_EQ(b.gauge(), 0.0f);
}

TEST(BombRulesTest, Bomb15ClockLabelFollowsTheCountdown) {
    // The timer is off, so the countdown can go below zero without ending the bomb.
    Bench b(15, untimed(8, 100.0f));
    ASSERT_TRUE(b.loaded);
    fl::TextLabel* label = b.world.find("TimerDisplay")->getComponent<fl::TextLabel>();
    // The first frame has already taken 1/60 s off the 100, leaving about 99.98, which is cut down
    // to 99 and not rounded up.
    EXPECT_EQ(label->text, "11:45 99");
    // The scene's fields give the rig no link to TimerDisplay, so the code must have found the
    // label and kept it by itself.
    EXPECT_EQ(b.rig().bomb15Text.get(), label);
    // The rig stands still; each row is one pass at that countdown.
    b.rig().Pause = true;
    struct Row { float timer; const char* text; };
    // The seconds are cut toward zero, and a value below 10 gets a "0" in front: 7.3 gives "07",
    // -0.5 gives "00" and -1.2 gives "0-1". The last row is too big for an int and must stop at
    // the largest one, because a plain cast would be undefined in C++.
    for (const Row& r : std::vector<Row>{{42.8f, "11:45 42"}, {7.3f, "11:45 07"}, {0.4f, "11:45 00"}, {9.99f, "11:45 09"},
                                         {10.0f, "11:45 10"}, {-0.5f, "11:45 00"}, {-1.2f, "11:45 0-1"},
                                         {-2.7f, "11:45 0-2"}, {1.0e12f, "11:45 2147483647"}}) {
        SCOPED_TRACE(r.text);
        b.rig().BombTimer = r.timer;
        // Called directly, without a frame, so the countdown isn't lowered between setting it and
        // reading the label.
        RunBombRules(b.rig());
        EXPECT_EQ(label->text, r.text);
    }
    EXPECT_EQ(b.outcome(), Outcome::Live);
    // Without a timer the countdown runs on below zero and the label with it.
    b.rig().Pause = false;
    b.rig().BombTimer = 0.5f;
    // 0.5 s less 2 s leaves about -1.5, which is cut to -1 and so reads "0-1".
    b.wait(2.0f);
    EXPECT_EQ(label->text, "11:45 0-1");
    EXPECT_EQ(b.outcome(), Outcome::Live);
}

TEST(BombRulesTest, Bomb15WithoutItsClockStillRuns) {
    Bench b(15, wires(8));
    ASSERT_TRUE(b.loaded);
    b.world.destroy(b.world.find("TimerDisplay"));
    // Clears the kept link as well, so the rig is left with neither the object nor a reference to
    // it.
    b.rig().bomb15Text = fl::Ref<fl::TextLabel>();
    // One pass without a label while the bomb is live; the element then shows that the rules after
    // it still work.
    b.frame();
    b.useElement(1);
    b.frame();
    EXPECT_EQ(b.outcome(), Outcome::Defused);
}

} // namespace
