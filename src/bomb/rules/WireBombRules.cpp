/*
 * Holds the rule table of each wire and element bomb and hands out the one asked for by id. The
 * tables never change once built; what must last between passes, such as cut wires, used flags and
 * timers, lives in the rig handed to the conditions and actions. A pass tests the rules from top
 * to bottom without stopping at a match, so when a defusal and an explosion both hold, both run,
 * in table order.
 */
#include "bomb/rules/WireBombRules.h"

#include <map>
#include <string>

#include "bomb/BombRig.h"
#include "platform/Engine.h"
#include "platform/TextLabel.h"

namespace {

// Why each bomb goes off, as its rules name it.
constexpr ExplodeCause TimeUp = ExplodeCause::TimeUp;
constexpr ExplodeCause WrongWire = ExplodeCause::WrongWire;
constexpr ExplodeCause TrapElement = ExplodeCause::TrapElement;
constexpr ExplodeCause BandMissed = ExplodeCause::BandMissed;
constexpr ExplodeCause LidOpened = ExplodeCause::LidOpened;

// Bomb 15's clock: "11:45 " and the whole seconds left, always two places, so 7.3 seconds read 11:45 07
// (a countdown below zero reads 11:45 0-1, as the clock face was drawn for it).
Action showClock() {
    return Action([](BombRig& rig) {
        if (!rig.bomb15Text) {
            // A scene without its clock keeps the bomb running with no label to show.
            fl::GameObject* display = rig.world().find("TimerDisplay");
            if (!display) return;
            rig.bomb15Text = display->getComponent<fl::TextLabel>();
            if (!rig.bomb15Text) return;
        }
        const int n = wholeSeconds(rig.BombTimer);
        // Truncation makes -0.5 a 0, so the clock reads 11:45 00 just below zero as well as just
        // above it.
        rig.bomb15Text->setText((n <= 9 ? "11:45 0" : "11:45 ") + std::to_string(n));
    });
}

std::map<int, RuleSet> makeTables() {
    std::map<int, RuleSet> t;

    t[1] = {
        {timeUp(), explode(TimeUp)},
        {wireCut(1), defused()},
    };
    t[2] = {
        {amfmMissed(), explode(BandMissed)},
        {anyWireCut({span(1, 4)}), defused()},
    };
    // One band left unjammed is enough to set it off once the window is over. Wire 1 or 2 defuses
    // alone, wires 3 to 6 only together.
    t[3] = {
        {windowOver() && !(amfmJammed() && gsmJammed() && wifiJammed()), explode(BandMissed)},
        {timeUp(), explode(TimeUp)},
        {wireCut(1) || wireCut(2) || allWiresCut({span(3, 6)}), defused()},
    };
    t[4] = {
        {elementUsed(1), explode(TrapElement)},
        {elementUsed(2) || wireCut(1) || wireCut(2), defused()},
    };
    t[5] = {
        {timeUp(), explode(TimeUp)},
        {wireCut(5), explode(WrongWire)},
        {wireCut(4) || wireCut(1) || allWiresCut({2, 3, 6, 7}), defused()},
    };
    t[6] = {
        {amfmMissed(), explode(BandMissed)},
        {allWiresCut({span(1, 4)}) || allWiresCut({5, 6, 9, 10}), defused()},
        {wireCut(8) || wireCut(7), explode(WrongWire)},
    };
    t[7] = {
        {timeUp(), explode(TimeUp)},
        {wireCut(1), explode(WrongWire)},
        {wireCut(5) || wireCut(6) || allWiresCut({2, 3, 4, 7, 9}), defused()},
    };
    t[8] = {
        {wireCut(10), defused()},
        {anyWireCut({span(5, 9)}), explode(WrongWire)},
    };
    t[9] = {
        {timeUp(), explode(TimeUp)},
        {anyWireCut({span(1, 6)}) || elementUsed(2) || elementUsed(3), defused()},
        {elementUsed(1), explode(TrapElement)},
    };
    t[10] = {
        {timeUp(), explode(TimeUp)},
        explodeOnAny({{anyWireCut({9, 13, 14, 15, 16}), WrongWire}, {elementUsed(1), TrapElement}}),
        {allWiresCut({span(1, 6)}), defused()},
        {wireCut(7) || wireCut(8), {defused(), allLedsOff()}},
    };
    t[11] = {
        {timeUp(), explode(TimeUp)},
        {anyWireCut({span(1, 3)}), defused()},
    };
    // All three reasons share one rule, so a pass runs one explode at most: with time up and wire
    // 11 cut, only TimeUp is named. Bomb 10 keeps time in a rule of its own, so there a timeout
    // and a wrong wire each run theirs.
    t[12] = {
        explodeOnAny({{timeUp(), TimeUp}, {elementUsed(1), TrapElement}, {anyWireCut({span(11, 17)}), WrongWire}}),
        {anyWireCut({span(1, 10)}), {allLedsOff(), defused()}},
    };
    // A ten-second fuse lit by taking the last lid off; the gauge shows how far it has burnt.
    t[13] = {
        {elementUsed(1), {stopCustomTimer(), defused(), allLedsOff(), gaugeTo(0.0f)}},
        {noLidLeft(), choose(customTimerRuns(), gaugeToCustomTimerOver(10.0f), startCustomTimer())},
        {customTimerAtLeast(10.0f), {explode(TimeUp), gaugeTo(0.0f)}},
    };
    t[14] = {
        {timeUp(), explode(TimeUp)},
        {wireCut(8) || allWiresCut({1, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20}), defused()},
    };
    // The clock rule comes first so that the label is up to date before a later rule ends the
    // bomb.
    t[15] = {
        {always(), showClock()},
        {timeUp(), explode(TimeUp)},
        {anyWireCut({span(1, 7)}), explode(WrongWire)},
        {elementUsed(1), defused()},
    };
    t[16] = {
        {wireCut(1) || wireCut(2), defused()},
        {anyWireCut({span(3, 32)}), explode(WrongWire)},
        {windowOver() && !gsmJammed(), explode(BandMissed)},
    };
    // The two lists share no id and together cover 1 to 24, so an id added to one must leave the
    // other.
    t[18] = {
        {allWiresCut({1, 2, 5, 6, 17, 18, 21, 22}), defused()},
        {anyWireCut({3, 4, span(7, 16), 19, 20, 23, 24}), explode(WrongWire)},
    };
    // Lid 2 counts as open once it is gone, too; only a cut through wire 17 or 18 keeps the first
    // rule from holding then.
    t[20] = {
        {!lidClosed(2) && !(wireCut(17) || wireCut(18)), explode(LidOpened)},
        {elementUsed(1), explode(TrapElement)},
        {(wireCut(19) || wireCut(20)) && (wireCut(17) || wireCut(18)), defused()},
        {allWiresCut({span(1, 14)}), defused()},
    };
    return t;
}

} // namespace

const RuleSet* wireBombRules(int bombId) {
    // Built on the first call and kept until the program ends, so the returned pointer stays valid
    // and callers share the same tables.
    static const std::map<int, RuleSet> tables = makeTables();
    auto it = tables.find(bombId);
    return it == tables.end() ? nullptr : &it->second;
}
