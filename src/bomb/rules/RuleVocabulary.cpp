/*
 * Builds the conditions and actions that rule tables are written in, and runs such a table against
 * a rig. Each factory captures its parameters in a closure; the rig is read or changed only when
 * that closure is called, so a table is built once and run in every pass. What must last between
 * passes, such as timers, stage, flags and found labels, is kept on the rig. A change made by one
 * action is seen by conditions asked later in the same pass, so the order of rules and actions
 * matters.
 */
#include "bomb/rules/RuleVocabulary.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "bomb/BombRig.h"
#include "components/ActiveElement.h"
#include "components/WireComponent.h"
#include "components/WireContainer.h"
#include "platform/Engine.h"
#include "platform/TextLabel.h"

namespace {

// The id of the wire whose segment a probe rests on, or nothing.
std::optional<int> probedWire(const fl::ObjectRef& probe) {
    fl::GameObject* segment = probe.get();
    if (!segment) return std::nullopt;
    auto* s = segment->getComponent<WireComponent>();
    // The id sits on the wire's container, not on the segment touched; a gap anywhere along this
    // chain gives nothing.
    fl::GameObject* wire = s ? s->ContainerOBJ.get() : nullptr;
    auto* w = wire ? wire->getComponent<WireContainer>() : nullptr;
    if (!w) return std::nullopt;
    return w->id;
}

// Writes `text` followed by `number` into the label unless it already reads so. Countdown labels are
// written every frame: the text is composed in a buffer kept between calls, so it costs no allocation.
void showComposed(fl::TextLabel& label, std::string_view text, int number) {
    // Room for any int with its sign (11 characters at 32 bits), so the conversion cannot run out
    // of space and its error code is not looked at.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    const std::string_view tail(digits, static_cast<size_t>(end - digits));
    const std::string& now = label.text;
    // Sizes are compared first: they rule out most changes cheaply and keep the second compare's
    // start position inside the string, where a position past the end would throw.
    if (now.size() == text.size() + tail.size() && now.compare(0, text.size(), text) == 0 &&
        now.compare(text.size(), std::string::npos, tail) == 0)
        return;
    static std::string composed;
    composed.assign(text);
    composed.append(tail);
    label.setText(composed);
}

} // namespace

// Drops the fraction toward zero: 14.9 gives 14 and -0.5 gives 0. NaN gives 0 and values beyond
// int stop at its limits, because casting them directly would be undefined behaviour.
int wholeSeconds(float seconds) {
    if (std::isnan(seconds)) return 0;
    const double t = std::trunc(static_cast<double>(seconds));
    if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

// Both ends of a span belong to it: 15 to 21 gives seven ids. A span whose start lies above its
// end adds nothing.
IdSet::IdSet(std::initializer_list<IdSpan> spans) {
    for (const IdSpan& s : spans)
        for (int id = s.from; id <= s.to; ++id) ids_.push_back(id);
}

// Both operands are built with the table, but in a pass b is asked only when a does not hold.
Condition operator||(Condition a, Condition b) {
    return Condition([a = std::move(a), b = std::move(b)](BombRig& rig) { return a(rig) || b(rig); });
}
Condition operator&&(Condition a, Condition b) {
    return Condition([a = std::move(a), b = std::move(b)](BombRig& rig) { return a(rig) && b(rig); });
}
Condition operator!(Condition a) {
    return Condition([a = std::move(a)](BombRig& rig) { return !a(rig); });
}

Condition always() {
    return Condition([](BombRig&) { return true; });
}
Condition wireCut(int id) {
    return Condition([id](BombRig& rig) { return rig.IsCutWire(id); });
}
// An empty set never holds here, whereas allWiresCut holds for one.
Condition anyWireCut(IdSet ids) {
    return Condition([ids = std::move(ids)](BombRig& rig) {
        for (int id : ids.ids())
            if (rig.IsCutWire(id)) return true;
        return false;
    });
}
Condition allWiresCut(IdSet ids) {
    return Condition([ids = std::move(ids)](BombRig& rig) {
        for (int id : ids.ids())
            if (!rig.IsCutWire(id)) return false;
        return true;
    });
}
Condition elementUsed(int id) {
    return Condition([id](BombRig& rig) { return rig.IsUsed(id); });
}
Condition lidClosed(int id) {
    return Condition([id](BombRig& rig) { return rig.IsLidClosed(id); });
}
Condition noLidLeft() {
    return Condition([](BombRig& rig) { return !rig.HasLid(); });
}
// Holds at exactly zero too. On a bomb without a timer it stays false however far the countdown
// has run below zero.
Condition timeUp() {
    return Condition([](BombRig& rig) { return rig.BombHasTimer && rig.BombTimer <= 0.0f; });
}
Condition windowOver() {
    return Condition([](BombRig& rig) { return rig.JammerActivationWindow <= 0.0f; });
}
Condition gsmJammed() {
    return Condition([](BombRig& rig) { return rig.freq_gsm; });
}
Condition amfmJammed() {
    return Condition([](BombRig& rig) { return rig.freq_radio; });
}
Condition wifiJammed() {
    return Condition([](BombRig& rig) { return rig.freq_wifi; });
}
// Unlike windowOver, this needs a bomb that uses the radio band and a band not yet jammed.
Condition amfmMissed() {
    return Condition([](BombRig& rig) {
        return rig.BombUsesRadioBand && !rig.freq_radio && rig.JammerActivationWindow <= 0.0f;
    });
}
Condition customTimerRuns() {
    return Condition([](BombRig& rig) { return rig.RunCustumeTimer; });
}
// Looks at the count, not at whether the timer runs: a timer stopped at 15 still satisfies 15
// until it is reset.
Condition customTimerAtLeast(float seconds) {
    return Condition([seconds](BombRig& rig) { return rig.CustumTimer >= seconds; });
}

Condition anyElementUsed(IdSet ids) {
    return Condition([ids = std::move(ids)](BombRig& rig) {
        for (int id : ids.ids())
            if (rig.IsUsed(id)) return true;
        return false;
    });
}
Condition timerBelow(float seconds) {
    return Condition([seconds](BombRig& rig) { return rig.BombTimer < seconds; });
}
Condition isSet(FlagField flag) {
    return Condition([flag](BombRig& rig) { return rig.*flag; });
}
// Order and length must match exactly: 1, 8, 10, 11 is not met by the same keys with one more
// typed before them.
Condition inputsAre(std::vector<int> keys) {
    return Condition([keys = std::move(keys)](BombRig& rig) { return rig.inputs == keys; });
}
// The probes may be swapped. One that rests on no wire makes this false, so two empty probes never
// count as a match.
Condition probesOnWires(int a, int b) {
    return Condition([a, b](BombRig& rig) {
        const std::optional<int> one = probedWire(rig.multicet_mesure_one);
        const std::optional<int> two = probedWire(rig.multicet_mesure_two);
        if (!one || !two) return false;
        return (*one == a && *two == b) || (*one == b && *two == a);
    });
}

Action explode(ExplodeCause cause) {
    return Action([cause](BombRig& rig) { rig.explodeBecause(cause); });
}
Action defused() {
    return Action([](BombRig& rig) { rig.BombDefused(); });
}
Action allLedsOff() {
    return Action([](BombRig& rig) { rig.DissableAllLeds(); });
}
Action gaugeTo(float input) {
    return Action([input](BombRig& rig) { rig.UpdateArrow(input); });
}
// A timer at 5 over 20 seconds sends 0.25. Nothing is clamped here, so the input passes 1 once the
// time is exceeded; seconds must not be zero.
Action gaugeToCustomTimerOver(float seconds) {
    return Action([seconds](BombRig& rig) { rig.UpdateArrow(rig.CustumTimer / seconds); });
}
// Only sets the flag and keeps the count, so a rule may repeat it in every pass without restarting
// the time.
Action startCustomTimer() {
    return Action([](BombRig& rig) { rig.RunCustumeTimer = true; });
}
Action stopCustomTimer() {
    return Action([](BombRig& rig) { rig.RunCustumeTimer = false; });
}
Action resetCustomTimer() {
    return Action([](BombRig& rig) { rig.CustumTimer = 0.0f; });
}
// Every run schedules again, so the rule around it should fire once. The keypad does this by
// moving to stage 6 in the same sequence, where no confirmation is listed.
Action defusedAfter(float seconds) {
    return Action([seconds](BombRig& rig) { rig.defuseAfter(seconds); });
}
Action ledOn(int id) {
    return Action([id](BombRig& rig) { rig.EnableLed(id); });
}
Action ledOff(int id) {
    return Action([id](BombRig& rig) { rig.DissableLed(id); });
}
// Drives the LED both ways: as soon as the condition fails, the LED is switched on again.
Action ledOffWhile(int id, Condition condition) { return choose(std::move(condition), ledOff(id), ledOn(id)); }
Action resetElements(int from, int to) {
    return Action([from, to](BombRig& rig) { rig.ResetActiveElemetsInputs(from, to); });
}
Action setFlag(FlagField flag) {
    return Action([flag](BombRig& rig) { rig.*flag = true; });
}
Action releaseTimeline() {
    return Action([](BombRig& rig) { rig.timelinePaused = false; });
}
Action setStage(int stage) {
    return Action([stage](BombRig& rig) { rig.BombStage = stage; });
}
Action nextStage() {
    return Action([](BombRig& rig) { rig.BombStage += 1; });
}
// Keys found pressed in one pass are added in child order, not in the order of pressing. Their
// flags are left set, so resetElements has to follow in the same pass or a single press would be
// recorded again in the next.
Action recordKeys(int from, int to) {
    return Action([from, to](BombRig& rig) {
        const fl::GameObject* group = rig.BombInteractableObjectsGroup.get();
        if (!group) return;
        for (const fl::GameObject* child : group->children())
            if (const auto* e = child->getComponent<ActiveElement>(); e && e->togle && e->id >= from && e->id <= to)
                rig.inputs.push_back(e->id);
    });
}
Action clearInputs() {
    return Action([](BombRig& rig) { rig.inputs.clear(); });
}

// Searches only while the field is empty; a missing object is therefore looked for again in each
// pass. The name is held as a pointer and must outlive the table, as a literal does.
Action findObject(const char* name, ObjectField field) {
    return Action([name, field](BombRig& rig) {
        if (!(rig.*field)) rig.*field = rig.world().find(name);
    });
}
Action findLabel(const char* name, LabelField field) {
    return Action([name, field](BombRig& rig) {
        if (rig.*field) return;
        if (fl::GameObject* o = rig.world().find(name)) rig.*field = o->getComponent<fl::TextLabel>();
    });
}
Action showText(LabelField label, std::string text) {
    return Action([label, text = std::move(text)](BombRig& rig) {
        if (fl::TextLabel* l = (rig.*label).get(); l && l->text != text) l->setText(text);
    });
}
// Both numbers are cut to whole seconds before subtracting. With 15 seconds, a timer at 0.9 still
// shows 15, and one at 16.2 shows -1.
Action showTextWithSecondsLeft(LabelField label, std::string text, float seconds) {
    return Action([label, text = std::move(text), seconds](BombRig& rig) {
        // The whole seconds elapsed come off the start: 15, 14, ... 1 while the timer is under 15.
        if (fl::TextLabel* l = (rig.*label).get()) showComposed(*l, text, wholeSeconds(seconds) - wholeSeconds(rig.CustumTimer));
    });
}
Action disableLabel(LabelField label) {
    return Action([label](BombRig& rig) {
        if (fl::TextLabel* l = (rig.*label).get(); l && l->enabled()) l->setEnabled(false);
    });
}
// Switches off the label's whole object, where disableLabel switches off just the label component.
Action deactivateLabelObject(LabelField label) {
    return Action([label](BombRig& rig) {
        if (fl::TextLabel* l = (rig.*label).get(); l && l->gameObject().activeSelf()) l->gameObject().setActive(false);
    });
}
Action switchScreenOff(ObjectField screen, MaterialSlot slot, fl::Color colour) {
    return Action([screen, slot, colour](BombRig& rig) {
        fl::GameObject* o = (rig.*screen).get();
        auto* renderer = o ? o->getComponent<fl::MeshRenderer>() : nullptr;
        // The list must not be empty before its last index is taken: size minus one would wrap
        // around to a huge index.
        if (!renderer || renderer->sharedMaterials().empty()) return;
        const size_t last = renderer->sharedMaterials().size() - 1;
        const std::shared_ptr<fl::Material> m = renderer->material(slot == MaterialSlot::First ? 0 : last);
        if (!m) return;
        // Done again in every pass while the wire stays cut; an unchanged material is left untouched, so
        // the renderer has nothing to upload again.
        if (m->color() != colour) m->setColor(colour);
        // Checked apart from the colour, so the glow goes out even when the colour already
        // matches.
        if (m->isKeywordEnabled(fl::kEmissionKeyword)) m->disableKeyword(fl::kEmissionKeyword);
    });
}

// The condition is asked once, before either branch, so changes made by the first branch cannot
// set off the second.
Action choose(Condition when, Action then, Action otherwise) {
    return Action([when = std::move(when), then = std::move(then), otherwise = std::move(otherwise)](BombRig& rig) {
        if (when(rig))
            then(rig);
        else
            otherwise(rig);
    });
}

Action when(Condition condition, Action then) {
    return Action([condition = std::move(condition), then = std::move(then)](BombRig& rig) {
        if (condition(rig)) then(rig);
    });
}
Action sequence(std::vector<Action> actions) {
    return Action([actions = std::move(actions)](BombRig& rig) {
        for (const Action& a : actions) a(rig);
    });
}
// The stage is read once to pick the action, so an action that moves the stage does not also run
// the next entry. A stage outside the list does nothing.
Action byStage(std::vector<Action> actions) {
    return Action([actions = std::move(actions)](BombRig& rig) {
        if (rig.BombStage >= 0 && static_cast<size_t>(rig.BombStage) < actions.size())
            actions[static_cast<size_t>(rig.BombStage)](rig);
    });
}

// Each condition is asked just before its own actions, not all of them up front. A correct keypad
// answer thus resets the timer before the later time-up rule reads it. An explosion does not end
// the pass; the rules after it are still asked.
void runRuleSet(const RuleSet& rules, BombRig& rig) {
    for (const BombRule& rule : rules)
        if (rule.condition(rig))
            for (const Action& action : rule.actions) action(rig);
}

// List order decides the cause: if a wrong wire is cut as the time runs out, the keypad bomb names
// the wire, which it lists first. The reasons are copied into the condition before being moved
// into the action, as both need them.
BombRule explodeOnAny(std::vector<ExplodeWhen> reasons) {
    Condition any([reasons](BombRig& rig) {
        for (const ExplodeWhen& r : reasons)
            if (r.condition(rig)) return true;
        return false;
    });
    // Conditions have no side effects, so asking them again to name the reason is safe.
    Action first([reasons = std::move(reasons)](BombRig& rig) {
        for (const ExplodeWhen& r : reasons)
            if (r.condition(rig)) return rig.explodeBecause(r.cause);
    });
    return BombRule(std::move(any), std::move(first));
}
