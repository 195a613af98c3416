#pragma once
// The words every bomb's rule table is written in: conditions on the rig's wires, elements, lids, timers
// and bands, and the actions a rule takes through the rig. A table is a list of rules tested in order;
// a rule whose condition holds runs its actions at once and the pass goes on with the next rule, so one
// pass may end the bomb more than once (the rig stops after the pass).

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/Math.h"
#include "platform/Ref.h"

namespace fl {
class TextLabel;
}
class BombRig;
enum class ExplodeCause;

// Rig fields some terms name: a text label the rig keeps, a scene object, a flag.
using LabelField = fl::Ref<fl::TextLabel> BombRig::*;
using ObjectField = fl::ObjectRef BombRig::*;
using FlagField = bool BombRig::*;

// Seconds as the bomb's labels count them: truncated toward zero, a broken or huge value held to the
// int range instead of overflowing.
int wholeSeconds(float seconds);

// Ids a rule names: single ids and runs of ids (both ends included), e.g. {3, 4, span(7, 16), 19}.
struct IdSpan {
    // Implicit, so a lone id is written plainly in a table.
    IdSpan(int id) : from(id), to(id) {}
    IdSpan(int first, int last) : from(first), to(last) {}
    int from;
    int to;
};
inline IdSpan span(int from, int to) { return IdSpan(from, to); }

class IdSet {
public:
    IdSet(std::initializer_list<IdSpan> spans);
    const std::vector<int>& ids() const { return ids_; }

private:
    std::vector<int> ids_;
};

// A test of the bomb's state; it has no side effects.
class Condition {
public:
    using Test = std::function<bool(BombRig&)>;
    explicit Condition(Test test) : test_(std::move(test)) {}
    bool operator()(BombRig& rig) const { return test_(rig); }

private:
    Test test_;
};
Condition operator||(Condition a, Condition b);
Condition operator&&(Condition a, Condition b);
Condition operator!(Condition a);

// Something a rule does to the bomb.
class Action {
public:
    using Effect = std::function<void(BombRig&)>;
    explicit Action(Effect effect) : effect_(std::move(effect)) {}
    void operator()(BombRig& rig) const { effect_(rig); }

private:
    Effect effect_;
};

// Conditions.
Condition always();
Condition wireCut(int id);
Condition anyWireCut(IdSet ids);
// Never holds when a listed id belongs to no wire.
Condition allWiresCut(IdSet ids);
Condition elementUsed(int id);
// A lid with this id is still on the bomb and closed.
Condition lidClosed(int id);
Condition noLidLeft();
// Only a bomb with a timer runs out of time; the countdown itself goes on below zero.
Condition timeUp();
Condition windowOver();
Condition gsmJammed();
Condition amfmJammed();
Condition wifiJammed();
// The bomb listens on AM/FM, that band is not jammed and the window to jam it is over.
Condition amfmMissed();
Condition customTimerRuns();
Condition customTimerAtLeast(float seconds);
Condition anyElementUsed(IdSet ids);
// The countdown has fewer than `seconds` left.
Condition timerBelow(float seconds);
Condition isSet(FlagField flag);
// The keys typed since the last confirmation are exactly these, in this order.
Condition inputsAre(std::vector<int> keys);
// The two multimeter probes rest on segments of wires `a` and `b`, in either order.
Condition probesOnWires(int a, int b);

// Actions.
// The bomb goes off for this reason.
Action explode(ExplodeCause cause);
Action defused();
Action allLedsOff();
Action gaugeTo(float input);
// The gauge shows how far the custom timer is through `seconds`.
Action gaugeToCustomTimerOver(float seconds);
Action startCustomTimer();
Action stopCustomTimer();
Action resetCustomTimer();
// The rig's delayed defusal after `seconds` of game time (BombDefused, unless the bomb went off meanwhile).
Action defusedAfter(float seconds);
Action ledOn(int id);
Action ledOff(int id);
// The LED is dark while the condition holds and lit otherwise.
Action ledOffWhile(int id, Condition condition);
// Clears the used flag of the elements with ids from..to.
Action resetElements(int from, int to);
Action setFlag(FlagField flag);
// Lets the training timeline the rig holds play on.
Action releaseTimeline();
Action setStage(int stage);
Action nextStage();
// Appends the ids from..to of the used elements, in child order, to the keys typed.
Action recordKeys(int from, int to);
Action clearInputs();

// The scene object or its text label, found by name while the rig's field is empty.
Action findObject(const char* name, ObjectField field);
Action findLabel(const char* name, LabelField field);
// Label effects; a label the scene lacks is skipped, so the bomb goes on without it.
Action showText(LabelField label, std::string text);
// `text` followed by the whole seconds left of `seconds` on the custom timer.
Action showTextWithSecondsLeft(LabelField label, std::string text, float seconds);
Action disableLabel(LabelField label);
Action deactivateLabelObject(LabelField label);
// A screen stops glowing: one material of the object's mesh renderer takes `colour` and loses its
// emission keyword. A screen without a renderer or materials is skipped.
enum class MaterialSlot { First, Last };
Action switchScreenOff(ObjectField screen, MaterialSlot slot, fl::Color colour);

// One of two actions, chosen when the rule runs.
Action choose(Condition when, Action then, Action otherwise);
// The action only while the condition holds.
Action when(Condition condition, Action then);
// Several actions, in this order.
Action sequence(std::vector<Action> actions);
// The action of the bomb's current stage (`BombStage` indexes the list; other stages do nothing),
// chosen once when the rule runs, so a stage that moves on is not answered twice in one pass.
Action byStage(std::vector<Action> actions);

struct BombRule {
    BombRule(Condition when, Action then) : condition(std::move(when)), actions{std::move(then)} {}
    BombRule(Condition when, std::vector<Action> then) : condition(std::move(when)), actions(std::move(then)) {}
    Condition condition;
    std::vector<Action> actions;  // in this order
};
using RuleSet = std::vector<BombRule>;

// One of several conditions, with the reason the bomb goes off when it holds.
struct ExplodeWhen {
    Condition condition;
    ExplodeCause cause;
};
// A rule that explodes when any of the conditions holds, naming the first that holds, in this order.
BombRule explodeOnAny(std::vector<ExplodeWhen> reasons);

// One rule pass: every rule in order, every action of a rule whose condition holds.
void runRuleSet(const RuleSet& rules, BombRig& rig);
