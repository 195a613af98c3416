#pragma once
// The words every bomb's rule table is written in: conditions on the rig's wires, elements, lids, timers
// and bands, and the actions a rule takes through the rig. A table is a list of rules tested in order;
// a rule whose condition holds runs its actions at once and the pass goes on with the next rule, so one
// pass may end the bomb more than once (the rig stops after the pass).

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class BombRig;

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

// Actions.
Action explode();
Action defused();
Action allLedsOff();
Action gaugeTo(float input);
// The gauge shows how far the custom timer is through `seconds`.
Action gaugeToCustomTimerOver(float seconds);
Action startCustomTimer();
Action stopCustomTimer();
// One of two actions, chosen when the rule runs.
Action choose(Condition when, Action then, Action otherwise);

struct BombRule {
    BombRule(Condition when, Action then) : condition(std::move(when)), actions{std::move(then)} {}
    BombRule(Condition when, std::vector<Action> then) : condition(std::move(when)), actions(std::move(then)) {}
    Condition condition;
    std::vector<Action> actions;  // in this order
};
using RuleSet = std::vector<BombRule>;

// One rule pass: every rule in order, every action of a rule whose condition holds.
void runRuleSet(const RuleSet& rules, BombRig& rig);
