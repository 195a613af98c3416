/*
 * Reads and carries out the lines of a play script from two tables, one of commands and one of
 * checks, whose entries hold argument counts, a usage text and functions. validateLine examines a
 * line's words and runLine parses the same words again and acts on them, so the two passes share
 * the small parsing helpers and no parsed state. The commands expect and until hand the rest of
 * their line to the table of checks. Malformed words and missing things throw ScriptError, while a
 * check that does not hold is recorded through run.fail. commandSummary builds the help text from
 * the same tables.
 */
#include "sim/Commands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ValueCodec.h"
#include "platform/headless/HeadlessAudioDevice.h"
#include "progression/SceneChange.h"
#include "sim/Controls.h"

namespace sim {

namespace {

// As an upper limit this means any number of words; the entry's own parsing then decides what is
// acceptable.
constexpr size_t kAny = SIZE_MAX;

// For a script that is written wrongly or names something absent. A check that merely does not
// hold goes to run.fail instead and throws nothing.
[[noreturn]] void bad(const std::string& message) { throw ScriptError{message}; }

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// "expected an integer for WHAT, got "x"": the codec's wording with what the script was writing.
std::string wrongValue(const fl::ValueError& e, const std::string& what) {
    // A complete message from the codec is passed on unchanged; otherwise the sentence is built
    // from its parts.
    return e.message.empty() ? "expected " + e.expected + " for " + what + ", got " + e.got : e.message;
}

// The words of a command or a check as its entry reads them: [0] is its name, [1] the first argument.
class Args {
public:
    // Keeps a reference to the line and the bare usage pointer, so the line must outlive the Args.
    // The usage texts are string literals in the tables and live as long as the program.
    Args(const ScriptLine& line, size_t first, size_t end, const char* usage)
        : line_(line), first_(first), end_(end), usage_(usage) {}

    // Gives the whole line and not just this range; until, expect and the target parser use it
    // with indexes counted from the line's first word.
    const ScriptLine& line() const { return line_; }
    // The arguments after the name.
    size_t size() const { return end_ - first_ - 1; }
    // Indexes count from the name, and nothing here tests them against the end. For "expect field
    // Door Lock open 1" first_ is 1, so [0] is "field", [1] is "Door" and size() is 4. Callers
    // rely on the argument counts having been checked by findCommand or findCheck.
    const std::string& operator[](size_t i) const { return line_.words[first_ + i]; }
    [[noreturn]] void usage() const { bad(std::string("usage: ") + usage_); }

    int integer(size_t i, const char* what) const {
        int v = 0;
        if (!fl::parseInt((*this)[i], v)) bad(std::string("expected an integer for ") + what + ", got " + inQuotes((*this)[i]));
        return v;
    }
    float number(size_t i, const char* what) const {
        float v = 0.0f;
        if (!fl::parseFloat((*this)[i], v)) bad(std::string("expected a number for ") + what + ", got " + inQuotes((*this)[i]));
        return v;
    }
    // Zero is allowed; negative durations are refused here so that every command taking seconds
    // words the error alike.
    float seconds(size_t i) const {
        const float s = number(i, "seconds");
        if (s < 0) bad("seconds must not be negative");
        return s;
    }
    // Which of `choices` the word is; a usage error when it is none of them.
    size_t choice(size_t i, std::initializer_list<std::string_view> choices) const {
        // The position matters to callers such as bandOperation, which use it as an index into a
        // parallel table.
        const auto it = std::find(choices.begin(), choices.end(), (*this)[i]);
        if (it == choices.end()) usage();
        return static_cast<size_t>(it - choices.begin());
    }

private:
    const ScriptLine& line_;
    size_t first_, end_;
    const char* usage_;
};

// ---------------------------------------------------------------- what scripts name

const fl::ComponentClass& classArg(const std::string& name) {
    // The lookup goes through the registry and needs no scene, so a misspelt component is found
    // while validating.
    const fl::ComponentClass* cls = fl::Registry::global().find(name);
    if (!cls) bad("unknown component " + inQuotes(name));
    return *cls;
}

// Fails with the class name in the message, so the reference it returns refers to an existing
// field.
const fl::FieldInfo& fieldArg(const fl::ComponentClass& cls, const std::string& name) {
    const fl::FieldInfo* f = cls.field(name);
    if (!f) bad(cls.name + " has no field " + inQuotes(name));
    return *f;
}

// A value written in a script, read as the field's type. References are looked up in `run`'s scene;
// without a run (before the script runs) they read as empty.
fl::Value valueArg(ScriptRun* run, const fl::FieldInfo& f, const std::string& s) {
    // Types that text cannot write are refused before parsing. Plain values are finished once
    // valueFromText has read them; for references it fills `refs`, and the rest of the function
    // turns the first of these into an object or component.
    if (!fl::textWrites(f.type)) bad(std::string("fields of type ") + fl::fieldTypeName(f.type) + " cannot be written from a script");
    fl::Value v;
    std::vector<std::string> refs;
    fl::ValueError error;
    if (!fl::valueFromText(f.type, s, v, refs, error)) bad(wrongValue(error, f.name));
    if (refs.empty()) return v;
    const bool component = f.type == fl::FieldType::Component;
    // An empty reference text means no object, and while validating there is no scene to search.
    // Both give an empty reference of the kind the field holds.
    if (refs.front().empty() || !run) return component ? fl::Value(fl::AnyRef()) : fl::Value(fl::ObjectRef());
    fl::GameObject* o = run->object(refs.front(), true);
    if (!component) return fl::ObjectRef(o);
    // The first component that the field accepts wins, in the object's component order.
    for (size_t i = 0; i < o->componentCount(); ++i)
        if (f.accepts(o->component(i))) return fl::AnyRef(o->component(i));
    bad("object " + inQuotes(s) + " has no component that " + f.name + " can take");
}

// The tolerance is 0.0001 for values up to 1 and grows with b beyond that: for b = 500 it is 0.05.
// The second argument sets the scale, so callers pass the expected value there.
bool nearlyEqual(float a, float b) { return std::abs(a - b) <= 1e-4f * std::max(1.0f, std::abs(b)); }

// Floats and vectors are compared with the tolerance and only against a value of the same type.
// Everything else is compared by its text form.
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

void sceneArg(ScriptRun& run, const std::string& name) {
    if (!fl::Content(run.options().content).hasScene(name)) bad("unknown scene " + inQuotes(name));
}

// Carries the driver's result over into the type the script run records.
CheckResult toCheck(const BombCheck& c) { return CheckResult{c.ok, c.expected, c.saw}; }

// A bomb action that could not be done counts as a failed check; the script goes on.
void actionDone(ScriptRun& run, const Args& a, const std::optional<BombCheck>& failure) {
    // Success is silent here: it does not call run.pass, so actions add to the failures but not to
    // the passed checks.
    if (failure) run.fail(a.line(), toCheck(*failure));
}

// ---------------------------------------------------------------- checks, shared by expect and until

struct Check {
    // One entry of the check table. `kinds` may list several words separated by bars; they share
    // the entry, and the probe tells them apart through a[0].
    const char* kinds;  // "cut|uncut": kinds that read alike
    size_t minArgs, maxArgs;
    const char* usage;
    // Reads the words before the script runs (nullptr: their count is all there is to check).
    void (*validate)(ScriptRun& run, const Args& a);
    // Looks at the current state and reports it without running frames, as until calls it again
    // and again between its own frames.
    CheckResult (*probe)(ScriptRun& run, const Args& a);
};

struct PrefWant {
    bool absent;
    float number;
};
// Serves as both validator and parser: the validator calls it just for its errors. With "absent"
// the number stays 0 and must not be compared.
PrefWant prefWant(const Args& a) {
    float f = 0.0f;
    if (a[2] != "absent" && !fl::parseFloat(a[2], f)) bad("expected a number or absent, got " + inQuotes(a[2]));
    return {a[2] == "absent", f};
}

struct SoundCheck {
    const fl::ComponentClass* manager;
    const fl::FieldInfo* clip;
    int count;  // -1: any number above none
};
// Checks that the name is a clip field of AudioManager and reads the optional count. Negative
// counts are refused, so -1 can only mean that none was written.
SoundCheck soundCheck(const Args& a) {
    const auto& cls = classArg("AudioManager");
    const auto& f = fieldArg(cls, a[1]);
    if (f.type != fl::FieldType::Asset) bad("AudioManager." + f.name + " is not a clip field");
    int count = -1;
    if (a.size() == 2 && (count = a.integer(2, "the count")) < 0) bad("the count must not be negative");
    return {&cls, &f, count};
}

// Searched from top to bottom by whole kind names; the help text lists the usages in this order.
const Check kChecks[] = {
    {"scene", 1, 1, "expect scene NAME", nullptr,
     [](ScriptRun& run, const Args& a) {
         const std::string& active = run.world().activeScene();
         return CheckResult{active == a[1], "scene " + inQuotes(a[1]), "scene " + inQuotes(active)};
     }},
    {"pref", 2, 2, "expect pref KEY VALUE|absent", [](ScriptRun&, const Args& a) { prefWant(a); },
     [](ScriptRun& run, const Args& a) {
         const PrefWant want = prefWant(a);
         CheckResult r{false, "pref " + inQuotes(a[1]) + " " + a[2], ""};
         auto& values = run.prefs().values();
         auto it = values.find(a[1]);
         if (it == values.end()) {
             r.saw = "absent";
             r.ok = want.absent;
         } else if (auto* i = std::get_if<int>(&it->second)) {
             // A stored int needs a wanted value that reads as an integer and is equal to it, with
             // no tolerance. The word "absent" fails to parse and so fails the check, as it should
             // when the key exists.
             int wi = 0;
             r.saw = "int " + fl::toText(*i);
             r.ok = fl::parseInt(a[2], wi) && wi == *i;
         } else {
             const float f = std::get<float>(it->second);
             r.saw = "float " + fl::toText(f);
             r.ok = !want.absent && nearlyEqual(f, want.number);
         }
         return r;
     }},
    // The whole store at once: a stray key written by some other path shows up here.
    {"prefs", 0, kAny, "expect prefs KEY...", nullptr,
     [](ScriptRun& run, const Args& a) {
         // Sets make the order and repetition of the keys irrelevant. With no keys written, the
         // check demands an empty store.
         std::set<std::string> want, saw;
         for (size_t i = 1; i <= a.size(); ++i) want.insert(a[i]);
         for (auto& [key, value] : run.prefs().values()) saw.insert(key);
         auto list = [](const std::set<std::string>& keys) {
             std::string text;
             for (auto& k : keys) text += (text.empty() ? "" : " ") + k;
             return text.empty() ? std::string("nothing") : text;
         };
         return CheckResult{saw == want, "the store holding exactly: " + list(want), list(saw)};
     }},
    {"log|no-log", 1, 1, "expect log|no-log TEXT", nullptr,
     [](ScriptRun& run, const Args& a) {
         const bool wanted = a[0] == "log";
         CheckResult r{false, (wanted ? "a log line containing " : "no log line containing ") + inQuotes(a[1]), ""};
         const bool found = run.log().contains(a[1]);
         // One comparison serves both kinds: the check holds when finding the text agrees with
         // wanting it.
         r.ok = wanted == found;
         if (r.ok) return r;
         if (wanted) r.saw = std::to_string(run.log().lines().size()) + " lines without it";
         else
             for (auto& l : run.log().lines())
                 if (l.find(a[1]) != std::string::npos) {
                     // For no-log the first offending line is shown, which tells the reader more
                     // than the bare fact that there was one.
                     r.saw = inQuotes(l);
                     break;
                 }
         return r;
     }},
    // Expected anywhere in the script, an error line containing TEXT does not stop the run.
    {"error", 1, 1, "expect error TEXT", [](ScriptRun& run, const Args& a) { run.expectError(a[1]); },
     [](ScriptRun& run, const Args& a) {
         const auto& lines = run.errorLines();
         const bool ok = std::any_of(lines.begin(), lines.end(),
                                     [&](const std::string& l) { return l.find(a[1]) != std::string::npos; });
         return CheckResult{ok, "an error line containing " + inQuotes(a[1]),
                            ok ? "" : std::to_string(lines.size()) + " error lines without it"};
     }},
    {"field", 4, 4, "expect field OBJECT COMPONENT FIELD VALUE",
     [](ScriptRun&, const Args& a) { valueArg(nullptr, fieldArg(classArg(a[2]), a[3]), a[4]); },
     [](ScriptRun& run, const Args& a) {
         // Class and field are looked up again at each probe, and the wanted value is now read
         // with the run, so references resolve against the scene as it is at this moment.
         const auto& cls = classArg(a[2]);
         const auto& f = fieldArg(cls, a[3]);
         const fl::Value want = valueArg(&run, f, a[4]);
         const fl::Value have = f.get(*run.component(a[1], cls));
         return CheckResult{sameValue(have, want), a[1] + " " + cls.name + "." + f.name + " = " + a[4], fl::valueText(have)};
     }},
    {"active|inactive", 1, 1, "expect active|inactive OBJECT", nullptr,
     [](ScriptRun& run, const Args& a) {
         // A missing object is tolerated and counts as not active. "expect inactive X" therefore
         // also passes once X has been destroyed or was never there.
         fl::GameObject* o = run.object(a[1], false);
         const bool active = o && o->activeInHierarchy();
         return CheckResult{(a[0] == "active") == active, inQuotes(a[1]) + " " + a[0],
                            !o ? "no such object" : active ? "active" : "inactive"};
     }},
    {"text", 2, 2, "expect text OBJECT TEXT", nullptr,
     [](ScriptRun& run, const Args& a) {
         fl::GameObject* o = run.object(a[1], true);
         // A label in the world or a text on a canvas, whichever the object carries.
         std::string saw;
         if (auto* label = o->getComponent<fl::TextLabel>()) saw = inQuotes(label->text);
         else if (auto* text = o->getComponent<fl::Text>()) saw = inQuotes(text->text());
         else bad("object " + inQuotes(a[1]) + " carries no text label");
         // Both sides are quoted, so this is the same as comparing the bare texts; the whole text
         // must match, not a part of it.
         return CheckResult{saw == inQuotes(a[2]), inQuotes(a[1]) + " reads " + inQuotes(a[2]), saw};
     }},
    {"outcome", 1, 1, "expect outcome defused|exploded|running",
     [](ScriptRun&, const Args& a) { a.choice(1, {"defused", "exploded", "running"}); },
     [](ScriptRun& run, const Args& a) { return toCheck(run.bomb().outcome(a[1])); }},
    {"view", 1, 1, "expect view hud|pause|win|lose", [](ScriptRun&, const Args& a) { a.choice(1, {"hud", "pause", "win", "lose"}); },
     [](ScriptRun& run, const Args& a) { return toCheck(run.bomb().view(a[1])); }},
    {"cut|uncut", 1, 1, "expect cut|uncut ID", [](ScriptRun&, const Args& a) { a.integer(1, "the wire id"); },
     [](ScriptRun& run, const Args& a) { return toCheck(run.bomb().cut(a.integer(1, "the wire id"), a[0] == "cut")); }},
    {"lid", 2, 2, "expect lid ID present|gone",
     [](ScriptRun&, const Args& a) {
         a.integer(1, "the lid id");
         a.choice(2, {"present", "gone"});
     },
     [](ScriptRun& run, const Args& a) { return toCheck(run.bomb().lid(a.integer(1, "the lid id"), a[2] == "present")); }},
    {"led", 2, 2, "expect led ID on|off",
     [](ScriptRun&, const Args& a) {
         a.integer(1, "the LED id");
         a.choice(2, {"on", "off"});
     },
     [](ScriptRun& run, const Args& a) { return toCheck(run.bomb().led(a.integer(1, "the LED id"), a[2] == "on")); }},
    {"sound", 1, 2, "expect sound CLIP [COUNT]", [](ScriptRun&, const Args& a) { soundCheck(a); },
     [](ScriptRun& run, const Args& a) {
         const SoundCheck s = soundCheck(a);
         const std::string& clipName = s.clip->name;
         CheckResult r{false, "AudioManager." + clipName + " played" + (s.count >= 0 ? " " + std::to_string(s.count) + " times" : "") +
                                  " since the previous sound check", ""};
         auto* device = dynamic_cast<fl::HeadlessAudioDevice*>(&run.world().service<fl::AudioDevice>());
         if (!device) bad("expect sound needs the headless audio device");
         // Every sound check counts from the one before it (an until's polls too).
         const size_t since = run.soundMark;
         // The mark moves before the clip is looked up, so a probe that ends early below resets
         // the count as well. The old mark has to be saved first, since the plays are counted from
         // it.
         run.soundMark = device->mark();
         fl::Component* manager = run.world().findComponent(*s.manager);
         const fl::Value clip = manager ? s.clip->get(*manager) : fl::Value();
         const auto* path = std::get_if<fl::AssetPath>(&clip);
         if (!path || path->empty()) {
             r.saw = manager ? "AudioManager." + clipName + " holds no clip" : "no audio manager in the scene";
             // With no manager or no clip nothing can have been played, so a wanted count of 0
             // holds, while any other count, or none written, fails.
             r.ok = s.count == 0;
             return r;
         }
         const int heard = device->countPlays(path->path, since);
         r.saw = std::to_string(heard) + " plays of " + path->path;
         // With a count the number must match exactly: 2 wanted and 3 heard fails. Without one, a
         // single play is enough.
         r.ok = s.count >= 0 ? heard == s.count : heard > 0;
         return r;
     }},
    {"quit", 0, 0, "expect quit", nullptr,
     [](ScriptRun& run, const Args&) {
         const bool quit = run.world().app().quitRequested;
         return CheckResult{quit, "the game asked the application to quit", quit ? "it did" : "no quit request"};
     }},
    {"particles", 2, 2, "expect particles OBJECT playing|stopped", [](ScriptRun&, const Args& a) { a.choice(2, {"playing", "stopped"}); },
     [](ScriptRun& run, const Args& a) {
         auto* particles = run.object(a[1], true)->getComponent<fl::ParticleSystem>();
         if (!particles) bad("object " + inQuotes(a[1]) + " carries no particle system");
         const std::string saw =
             particles->isPlaying() ? "playing, " + std::to_string(particles->particleCount()) + " particles" : "stopped";
         return CheckResult{particles->isPlaying() == (a[2] == "playing"), inQuotes(a[1]) + " particles " + a[2], saw};
     }},
};

// Compares the word with each part between the bars as a whole. For "cut|uncut" and the word
// "uncut", the first part differs, four characters are dropped and the remaining "uncut" matches.
// A plain substring search would wrongly accept a word such as "ut".
bool namesKind(const char* kinds, std::string_view word) {
    std::string_view rest = kinds;
    while (true) {
        const size_t bar = rest.find('|');
        if (rest.substr(0, bar) == word) return true;
        if (bar == std::string_view::npos) return false;
        rest.remove_prefix(bar + 1);
    }
}

// The check written in words [first, end) of the line (first: its kind), its words checked for their count.
std::pair<const Check*, Args> findCheck(const ScriptLine& l, size_t first, size_t end) {
    // With no kind written, the error lists them all. Each bar becomes a comma and gets a space
    // after it, so "cut|uncut" reads "cut, uncut"; stepping on by 2 passes the comma and the new
    // space.
    if (first >= end) {
        std::string kinds;
        for (const Check& c : kChecks) {
            std::string list = c.kinds;
            std::replace(list.begin(), list.end(), '|', ',');
            for (size_t at = 0; (at = list.find(',', at)) != std::string::npos; at += 2) list.insert(at + 1, " ");
            kinds += (kinds.empty() ? "" : ", ") + list;
        }
        bad("a check needs a kind (" + kinds + ")");
    }
    for (const Check& c : kChecks) {
        if (!namesKind(c.kinds, l.words[first])) continue;
        Args a(l, first, end, c.usage);
        // The limits are tested here for both passes, which lets validators and probes index their
        // required arguments freely.
        if (a.size() < c.minArgs || a.size() > c.maxArgs) a.usage();
        return {&c, a};
    }
    bad("unknown check " + inQuotes(l.words[first]));
}

// Validators may be null for checks whose word count is all there is to test. The run is passed in
// because the error check registers its text with it at this point.
void validateCheck(ScriptRun& run, const ScriptLine& l, size_t first, size_t end) {
    auto [check, a] = findCheck(l, first, end);
    if (check->validate) check->validate(run, a);
}

// Finds the entry anew on every call. An until repeats this for each poll, at the cost of a short
// table search.
CheckResult probeCheck(ScriptRun& run, const ScriptLine& l, size_t first, size_t end) {
    auto [check, a] = findCheck(l, first, end);
    return check->probe(run, a);
}

// ---------------------------------------------------------------- commands

enum class Group { SetUp, Run, Input, Bomb, Checks, Hooks, Output };

// One entry of the command table. The counts exclude the command's own name, and `group` places
// the usage in a section of the help text.
struct Command {
    const char* name;
    Group group;
    size_t minArgs, maxArgs;
    const char* usage;
    // Reads the words before the script runs (nullptr: their count is all there is to check).
    void (*validate)(ScriptRun& run, const Args& a);
    // Runs against the live game and parses its words again; whatever validate worked out has been
    // dropped by then.
    void (*act)(ScriptRun& run, const Args& a);
};

// `clear` takes precedence; otherwise isInt tells which of the two numbers was written.
struct PrefsLine {
    bool clear = false;
    bool isInt = false;
    int i = 0;
    float f = 0.0f;
};
// The table can demand only one argument at least, as the two forms differ in length, so the exact
// counts are tested here. "prefs set volume float 0.5" has 4 arguments, with the type in a[3] and
// the value in a[4].
PrefsLine prefsLine(const Args& a) {
    if (a[1] == "clear") {
        if (a.size() != 1) bad("usage: prefs clear");
        return {true};
    }
    if (a[1] != "set") a.usage();
    if (a.size() != 4) bad("usage: prefs set KEY int N | prefs set KEY float X");
    if (a[3] == "int") return {false, true, a.integer(4, "the value"), 0.0f};
    if (a[3] == "float") return {false, false, 0, a.number(4, "the value")};
    bad("prefs set takes int or float, got " + inQuotes(a[3]));
}

int fpsArg(const Args& a) {
    const int v = a.integer(1, "fps");
    // Zero must be refused because a frame rate of zero gives no frame length.
    if (v <= 0 || v > 10000) bad("fps must be 1 to 10000");
    return v;
}

int framesArg(const Args& a) {
    const int n = a.integer(1, "frames");
    // Zero is accepted, and the command then runs no frame.
    if (n < 0) bad("frames must not be negative");
    return n;
}

// `until CHECK... [timeout SECONDS]`: where the check's words end, and the timeout.
struct UntilLine {
    size_t end;
    float timeout = 30.0f;
};
// The timeout is recognised by the second word from the end. In "until scene Level_1 timeout 5"
// that is word 3, so the check takes words [1, 3) and the last argument, a[4], is 5. Otherwise the
// check runs to the end of the line and the default of 30 seconds stands.
UntilLine untilLine(const Args& a) {
    const auto& w = a.line().words;
    if (w.size() >= 3 && w[w.size() - 2] == "timeout") return {w.size() - 2, a.number(a.size(), "the timeout")};
    return {w.size()};
}

// Class and operation are pointers to registry entries; the argument is owned and stays empty for
// operations that take none.
struct CallLine {
    const fl::ComponentClass* cls;
    const fl::OperationInfo* op;
    fl::Value arg;
};
CallLine callLine(const Args& a) {
    const auto& cls = classArg(a[2]);
    const fl::OperationInfo* op = cls.operation(a[3]);
    if (!op) bad(cls.name + " has no operation " + inQuotes(a[3]));
    const bool hasArg = a.size() == 4;
    // Refuses both mistakes at once: an argument given to an operation without one, and a missing
    // argument where one is needed.
    if (hasArg != (op->arg != fl::ArgType::None)) bad(cls.name + "." + op->name + " takes " + fl::argTypeName(op->arg));
    fl::Value arg;
    fl::ValueError error;
    if (hasArg && !fl::argumentFromText(op->arg, a[4], arg, error)) bad(wrongValue(error, "the argument"));
    return {&cls, op, std::move(arg)};
}

const char* bandOperation(const Args& a) {
    static const char* const kOperations[] = {"JamerGSM", "JamerRadio", "JamerWifi"};
    // The order of the words in choice must match the order of kOperations: "radio" is choice 1
    // and gives JamerRadio.
    return kOperations[a.choice(1, {"gsm", "radio", "wifi"})];
}

const char* panelClass(const Args& a) {
    static const char* const kClasses[] = {"Multimeter", "Jammer"};
    // Pairs words and classes by position as bandOperation does, so both lists must be changed
    // together.
    return kClasses[a.choice(1, {"multimeter", "jammer"})];
}

// `words` counts the target's words after the command name. For "hold wire 3 1.5" the caller
// passes 2, which selects "wire 3" and leaves the seconds alone.
PartTarget targetOf(const Args& a, size_t words) { return BombDriver::parseTarget(a.line().words, 1, 1 + words); }

// Matched by exact name, first entry first. A new command needs just an entry here; dispatch,
// count checks and help text follow from it.
const Command kCommands[] = {
    // ---- set-up
    {"prefs", Group::SetUp, 1, kAny, "prefs clear | prefs set KEY int|float VALUE", [](ScriptRun&, const Args& a) { prefsLine(a); },
     [](ScriptRun& run, const Args& a) {
         const PrefsLine p = prefsLine(a);
         if (p.clear) run.prefs().deleteAll();
         else if (p.isInt) run.prefs().setInt(a[2], p.i);
         else run.prefs().setFloat(a[2], p.f);
     }},
    {"fps", Group::SetUp, 1, 1, "fps N", [](ScriptRun&, const Args& a) { fpsArg(a); },
     [](ScriptRun& run, const Args& a) { run.setFps(fpsArg(a)); }},
    {"seed", Group::SetUp, 1, 1, "seed N", [](ScriptRun&, const Args& a) { a.integer(1, "the seed"); },
     [](ScriptRun& run, const Args& a) { run.setSeed(static_cast<uint32_t>(a.integer(1, "the seed"))); }},

    // ---- running the game
    {"start", Group::Run, 1, 1, "start SCENE", [](ScriptRun& run, const Args& a) { sceneArg(run, a[1]); },
     [](ScriptRun& run, const Args& a) { run.start(a[1]); }},
    {"load", Group::Run, 1, 1, "load SCENE", [](ScriptRun& run, const Args& a) { sceneArg(run, a[1]); },
     // The entry point every scene change of the game goes through.
     [](ScriptRun& run, const Args& a) { progression::loadScene(run.world(), a[1]); }},
    {"wait", Group::Run, 1, 1, "wait SECONDS", [](ScriptRun&, const Args& a) { a.seconds(1); },
     [](ScriptRun& run, const Args& a) { run.runSeconds(a.seconds(1)); }},
    {"frames", Group::Run, 1, 1, "frames N", [](ScriptRun&, const Args& a) { framesArg(a); },
     [](ScriptRun& run, const Args& a) {
         for (int i = framesArg(a); i > 0; --i) run.frame();
     }},
    {"until", Group::Run, 0, kAny, "until CHECK [timeout SECONDS]",
     [](ScriptRun& run, const Args& a) { validateCheck(run, a.line(), 1, untilLine(a).end); },
     [](ScriptRun& run, const Args& a) {
         // Probes before running any frame, so a check that already holds passes without advancing
         // the game.
         const UntilLine u = untilLine(a);
         // The limit is measured in game time, so it does not depend on how fast the machine runs
         // the frames.
         const double begin = run.world().time().time;
         // A scene counts once it has run its first frame: before that its start steps have not run,
         // and a press could reach a control the player never sees.
         const bool scene = a[1] == "scene";
         CheckResult r;
         // The result is assigned inside the condition so that the last probe is at hand for the
         // failure report. For a scene the loop goes on even after the name matches, until that
         // scene has run a frame.
         while (!(r = probeCheck(run, a.line(), 1, u.end)).ok || (scene && !run.world().sceneHasRunAFrame())) {
             // The tiny addition absorbs rounding in the summed frame times, which could otherwise
             // cost one more frame at the limit. With a timeout of 0 the check is probed once and
             // fails at once if it does not hold.
             if (run.world().time().time - begin + 1e-9 >= static_cast<double>(u.timeout)) {
                 r.expected += " within " + fl::toText(u.timeout) + " s";
                 run.fail(a.line(), r);
                 return;
             }
             run.frame();
             // Looked at after every frame, so an engine error during a long wait is not left
             // until the timeout.
             run.checkEngineErrors();
         }
         // Counts one pass however many probes it took.
         run.pass();
     }},

    // ---- checks
    {"expect", Group::Checks, 0, kAny, "expect CHECK",
     [](ScriptRun& run, const Args& a) { validateCheck(run, a.line(), 1, a.line().words.size()); },
     [](ScriptRun& run, const Args& a) {
         // A single probe of the state as it is now; waiting for a state to come about is the job
         // of until.
         const CheckResult r = probeCheck(run, a.line(), 1, a.line().words.size());
         if (r.ok) run.pass();
         else run.fail(a.line(), r);
     }},

    // ---- player input
    {"tap-at", Group::Input, 2, 2, "tap-at X Y",
     [](ScriptRun&, const Args& a) {
         // The results are dropped on purpose: the calls are made for the errors they throw on a
         // bad number.
         a.number(1, "X");
         a.number(2, "Y");
     },
     [](ScriptRun& run, const Args& a) { run.tapAt({a.number(1, "X"), a.number(2, "Y")}); }},
    {"drag", Group::Input, 5, 5, "drag X1 Y1 X2 Y2 SECONDS",
     [](ScriptRun&, const Args& a) {
         a.number(1, "X1");
         a.number(2, "Y1");
         a.number(3, "X2");
         a.number(4, "Y2");
         a.seconds(5);
     },
     [](ScriptRun& run, const Args& a) {
         const fl::Vec2 from(a.number(1, "X1"), a.number(2, "Y1")), to(a.number(3, "X2"), a.number(4, "Y2"));
         // Turns seconds into a number of steps: 0.5 s at 60 fps gives 30. The minimum of 1 keeps
         // a drag of 0 seconds from having no step at all.
         run.dragPath(from, to, std::max(1, static_cast<int>(std::lround(a.seconds(5) * static_cast<float>(run.fps())))));
     }},
    {"scroll", Group::Input, 1, 1, "scroll AMOUNT", [](ScriptRun&, const Args& a) { a.number(1, "the amount"); },
     [](ScriptRun& run, const Args& a) {
         run.world().inputFeed().scroll({0.0f, a.number(1, "the amount")});
         run.frame();
     }},
    {"pinch", Group::Input, 2, 2, "pinch FROM TO",
     [](ScriptRun&, const Args& a) {
         a.number(1, "FROM");
         a.number(2, "TO");
     },
     [](ScriptRun& run, const Args& a) {
         const float from = a.number(1, "FROM"), to = a.number(2, "TO");
         auto& feed = run.world().inputFeed();
         // Both fingers lie on a horizontal line through the centre, and FROM and TO are the
         // distances between them. On a screen 1280 wide, "pinch 200 400" starts at x = 540 and
         // 740 and ends at 440 and 840.
         const fl::Vec2 centre = run.world().input().screenSize() * 0.5f;
         feed.touchDown(0, centre - fl::Vec2(from * 0.5f, 0.0f));
         feed.touchDown(1, centre + fl::Vec2(from * 0.5f, 0.0f));
         // Down, move and up each get a frame, so the game sees the starting distance before it
         // changes.
         run.frame();
         feed.touchMove(0, centre - fl::Vec2(to * 0.5f, 0.0f));
         feed.touchMove(1, centre + fl::Vec2(to * 0.5f, 0.0f));
         run.frame();
         feed.touchUp(0, centre - fl::Vec2(to * 0.5f, 0.0f));
         feed.touchUp(1, centre + fl::Vec2(to * 0.5f, 0.0f));
         run.frame();
     }},
    {"key", Group::Input, 1, 2, "key NAME [SECONDS]",
     [](ScriptRun&, const Args& a) {
         if (a.size() == 2) a.number(2, "seconds");
     },
     [](ScriptRun& run, const Args& a) {
         const float s = a.size() == 2 ? a.number(2, "seconds") : 0.0f;
         // The frame after the press lets the game see the key down even when no seconds are
         // given, and the one after the release lets it see the key up.
         run.world().inputFeed().keyPress(a[1]);
         run.frame();
         if (s > 0) run.runSeconds(s);
         run.world().inputFeed().keyRelease(a[1]);
         run.frame();
     }},
    {"focus", Group::Input, 1, 1, "focus lost|gained", [](ScriptRun&, const Args& a) { a.choice(1, {"lost", "gained"}); },
     [](ScriptRun& run, const Args& a) {
         run.world().setFocus(a[1] == "gained");
         run.frame();
     }},
    {"press", Group::Input, 1, 2, "press OPERATION [ARG]", nullptr,
     [](ScriptRun& run, const Args& a) {
         // An absent argument stays distinct from an empty one, so the lookup knows whether the
         // script named one.
         std::optional<std::string> arg;
         if (a.size() == 2) arg = a[2];
         auto point = run.world().service<fl::UIEvents>().buttonPoint(a[1], arg);
         if (!point) bad("no active control bound to " + a[1] + (arg ? "(" + *arg + ")" : "") + " can be pressed");
         run.tapAt(*point);
     }},
    {"slider", Group::Input, 2, 2, "slider OPERATION VALUE", [](ScriptRun&, const Args& a) { a.number(2, "the value"); },
     [](ScriptRun& run, const Args& a) {
         // The validator reads just the number; whether such a slider exists depends on the scene
         // and is known only here.
         auto from = sliderPoint(run.world(), a[1], a.number(2, "the value"));
         if (!from) bad("no active slider bound to " + a[1] + " can be moved");
         // Press on the point that selects the value, so the slider jumps there, then let go.
         run.tapAt(*from);
     }},
    {"swipe", Group::Input, 1, 1, "swipe left|right", [](ScriptRun&, const Args& a) { a.choice(1, {"left", "right"}); },
     [](ScriptRun& run, const Args& a) {
         const fl::Vec2 screen = run.world().input().screenSize();
         const float y = screen.y * 0.5f;
         const bool left = a[1] == "left";
         // A quick horizontal stroke across half the screen, well inside the swipe detector's limits.
         const fl::Vec2 from(left ? screen.x * 0.75f : screen.x * 0.25f, y);
         const fl::Vec2 to(left ? screen.x * 0.25f : screen.x * 0.75f, y);
         run.world().service<fl::SwipeDetector>();
         run.dragPath(from, to, 6);
     }},

    // ---- the bomb
    {"rig", Group::Bomb, 1, 1, "rig NAME", nullptr,
     [](ScriptRun& run, const Args& a) { run.bomb().controlRig(run.object(a[1], true), a[1]); }},
    {"tool", Group::Bomb, 1, 1, "tool N", [](ScriptRun&, const Args& a) { a.integer(1, "the tool"); },
     [](ScriptRun& run, const Args& a) {
         // The words are read before settle is called, and the control is looked up after it. The
         // other bomb commands that settle keep the same order, so they find their objects in the
         // state they act on.
         const int n = a.integer(1, "the tool");
         run.settle();
         run.bomb().pressControl("ChangeTool", std::to_string(n));
     }},
    {"band", Group::Bomb, 1, 1, "band gsm|radio|wifi", [](ScriptRun&, const Args& a) { bandOperation(a); },
     [](ScriptRun& run, const Args& a) {
         run.settle();
         run.bomb().pressControl(bandOperation(a), std::nullopt);
     }},
    {"tap", Group::Bomb, 0, kAny, "tap TARGET", [](ScriptRun&, const Args& a) { targetOf(a, a.size()); },
     [](ScriptRun& run, const Args& a) {
         // All the words after the name belong to the target, and parseTarget rejects any excess;
         // that is why the table sets no upper limit.
         const PartTarget t = targetOf(a, a.size());
         run.settle();
         actionDone(run, a, run.bomb().tap(t));
     }},
    {"hold", Group::Bomb, 3, kAny, "hold TARGET SECONDS",
     [](ScriptRun&, const Args& a) {
         targetOf(a, a.size() - 1);
         a.seconds(a.size());
     },
     [](ScriptRun& run, const Args& a) {
         const PartTarget t = targetOf(a, a.size() - 1);
         // The last argument is the duration and the ones before it form the target, whose length
         // varies with its kind. At least 3 arguments are needed: a kind, an id and the seconds.
         const float s = a.seconds(a.size());
         run.settle();
         actionDone(run, a, run.bomb().hold(t, s));
     }},
    {"open-lid", Group::Bomb, 1, 1, "open-lid ID", [](ScriptRun&, const Args& a) { a.integer(1, "the lid id"); },
     [](ScriptRun& run, const Args& a) {
         const int id = a.integer(1, "the lid id");
         run.settle();
         actionDone(run, a, run.bomb().openLid(id));
     }},
    {"open-lids", Group::Bomb, 0, 0, "open-lids", nullptr,
     [](ScriptRun& run, const Args& a) {
         run.settle();
         // Without an id the lids come from the rig, so there is nothing to validate beforehand.
         actionDone(run, a, run.bomb().openLids());
     }},
    {"turn", Group::Bomb, 2, 2, "turn DYAW DPITCH",
     [](ScriptRun&, const Args& a) {
         a.number(1, "DYAW");
         a.number(2, "DPITCH");
     },
     [](ScriptRun& run, const Args& a) {
         const float yaw = a.number(1, "DYAW"), pitch = a.number(2, "DPITCH");
         run.settle();
         run.bomb().turn(yaw, pitch);
     }},
    {"panel-drag", Group::Bomb, 3, 3, "panel-drag multimeter|jammer X Y",
     [](ScriptRun&, const Args& a) {
         panelClass(a);
         a.number(2, "X");
         a.number(3, "Y");
     },
     [](ScriptRun& run, const Args& a) {
         const fl::Vec2 to(a.number(2, "X"), a.number(3, "Y"));
         run.settle();
         // Passes both the script's word and the class name derived from it.
         run.panelDrag(a[1], panelClass(a), to);
     }},

    // ---- test hooks
    {"set", Group::Hooks, 4, 4, "set OBJECT COMPONENT FIELD VALUE",
     [](ScriptRun&, const Args& a) { valueArg(nullptr, fieldArg(classArg(a[2]), a[3]), a[4]); },
     [](ScriptRun& run, const Args& a) {
         const auto& cls = classArg(a[2]);
         const auto& f = fieldArg(cls, a[3]);
         // Validation read the same text without a run; here references are resolved to objects of
         // the live scene. A field that refuses the value ends in a script error, not in a failed
         // check.
         const fl::Value v = valueArg(&run, f, a[4]);
         if (!f.set(*run.component(a[1], cls), v)) bad("cannot write " + inQuotes(a[4]) + " into " + cls.name + "." + f.name);
     }},
    {"call", Group::Hooks, 3, 4, "call OBJECT COMPONENT OPERATION [ARG]", [](ScriptRun&, const Args& a) { callLine(a); },
     [](ScriptRun& run, const Args& a) {
         // The operation is invoked directly on the component and not through a control, so no
         // button needs to be visible or active for it.
         const CallLine c = callLine(a);
         c.op->call(*run.component(a[1], *c.cls), c.arg);
     }},

    // ---- output
    {"print", Group::Output, 3, 3, "print OBJECT COMPONENT FIELD", [](ScriptRun&, const Args& a) { fieldArg(classArg(a[2]), a[3]); },
     [](ScriptRun& run, const Args& a) {
         const auto& cls = classArg(a[2]);
         const auto& f = fieldArg(cls, a[3]);
         // Writes the value to standard output and records neither a pass nor a failure.
         fl::Component* c = run.component(a[1], cls);
         std::cout << a[1] << " " << cls.name << "." << f.name << " = " << fl::valueText(f.get(*c)) << std::endl;
     }},
    {"screenshot", Group::Output, 1, 1, "screenshot FILE.png", nullptr,
     [](ScriptRun& run, const Args& a) {
         // Without drawing the command leaves a note and returns normally, so the same script can
         // run with and without --render. A screenshot that fails while drawing is on does throw.
         if (!run.drawing()) {
             std::cout << a.line().where() << ": note: drawing is off without --render, screenshot " << a[1] << " not taken" << std::endl;
             return;
         }
         std::string error;
         if (!run.screenshot(a[1], error)) bad(error);
     }},
};

// The line's command, its words checked for their count.
std::pair<const Command*, Args> findCommand(const ScriptLine& l) {
    // Reads the first word without a test, so a line handed in must have at least one.
    const std::string& name = l.words[0];
    for (const Command& c : kCommands) {
        if (name != c.name) continue;
        // The range starts at word 0, so the command's name is [0] and its arguments count from 1,
        // just as they do for a check inside an expect.
        Args a(l, 0, l.words.size(), c.usage);
        if (a.size() < c.minArgs || a.size() > c.maxArgs) a.usage();
        return {&c, a};
    }
    bad("unknown command " + inQuotes(name));
}

} // namespace

// Has an effect beyond testing words: an "expect error" line registers its text here. A line must
// therefore be validated before the script runs for that error to be expected from the beginning.
void validateLine(ScriptRun& run, const ScriptLine& line) {
    auto [command, a] = findCommand(line);
    if (command->validate) command->validate(run, a);
}

// Does not call the validator, but findCommand repeats the count checks, so the action can index
// its required arguments.
void runLine(ScriptRun& run, const ScriptLine& line) {
    auto [command, a] = findCommand(line);
    command->act(run, a);
}

std::string commandSummary() {
    struct Section {
        Group group;
        const char* label;
    };
    static const Section kSections[] = {{Group::SetUp, "set-up"}, {Group::Run, "run"},     {Group::Input, "input"},
                                        {Group::Bomb, "bomb"},    {Group::Checks, "checks"}, {Group::Hooks, "hooks"},
                                        {Group::Output, "output"}};
    constexpr size_t kWidth = 110;
    const std::string indent(11, ' ');
    std::string out;
    auto section = [&](const std::string& label, const std::vector<std::string>& usages) {
        // Two spaces plus a label padded to 9 make 11 columns, the width of `indent`, so wrapped
        // lines align under the first usage. A label of 9 or more characters still gets one space.
        std::string line = "  " + label + std::string(label.size() < 9 ? 9 - label.size() : 1, ' ');
        bool first = true;
        for (const std::string& u : usages) {
            // The 3 stands for the " | " between usages. The first usage of a line is placed
            // without a width test, so one that is too long gets a line of its own rather than
            // leaving an empty one.
            if (!first && line.size() + 3 + u.size() > kWidth) {
                out += line + "\n";
                line = indent;
                first = true;
            }
            line += (first ? "" : " | ") + u;
            first = false;
        }
        out += line + "\n";
    };
    for (const Section& s : kSections) {
        std::vector<std::string> usages;
        for (const Command& c : kCommands)
            if (c.group == s.group) usages.push_back(c.usage);
        // The checks' own usages follow those of the commands in this group, which makes every
        // form of expect appear in the help.
        if (s.group == Group::Checks)
            for (const Check& c : kChecks) usages.push_back(c.usage);
        section(s.label, usages);
        // The target forms are listed by hand here and in the usage message of
        // BombDriver::parseTarget, so a new kind of target has to be added in both places.
        if (s.group == Group::Bomb) section("targets", {"wire ID [SEG]", "lid ID", "screw LIDID N", "element ID", "object PATH"});
    }
    return out;
}

} // namespace sim
