#include "bomb/rules/RuleVocabulary.h"

#include "bomb/BombRig.h"

IdSet::IdSet(std::initializer_list<IdSpan> spans) {
    for (const IdSpan& s : spans)
        for (int id = s.from; id <= s.to; ++id) ids_.push_back(id);
}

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
Condition amfmMissed() {
    return Condition([](BombRig& rig) {
        return rig.BombUsesRadioBand && !rig.freq_radio && rig.JammerActivationWindow <= 0.0f;
    });
}
Condition customTimerRuns() {
    return Condition([](BombRig& rig) { return rig.RunCustumeTimer; });
}
Condition customTimerAtLeast(float seconds) {
    return Condition([seconds](BombRig& rig) { return rig.CustumTimer >= seconds; });
}

Action explode() {
    return Action([](BombRig& rig) { rig.BombExplode(); });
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
Action gaugeToCustomTimerOver(float seconds) {
    return Action([seconds](BombRig& rig) { rig.UpdateArrow(rig.CustumTimer / seconds); });
}
Action startCustomTimer() {
    return Action([](BombRig& rig) { rig.RunCustumeTimer = true; });
}
Action stopCustomTimer() {
    return Action([](BombRig& rig) { rig.RunCustumeTimer = false; });
}
Action choose(Condition when, Action then, Action otherwise) {
    return Action([when = std::move(when), then = std::move(then), otherwise = std::move(otherwise)](BombRig& rig) {
        if (when(rig))
            then(rig);
        else
            otherwise(rig);
    });
}

void runRuleSet(const RuleSet& rules, BombRig& rig) {
    for (const BombRule& rule : rules)
        if (rule.condition(rig))
            for (const Action& action : rule.actions) action(rig);
}
