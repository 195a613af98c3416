#include "bomb/rules/TrainingTaskRules.h"

#include <map>

#include "bomb/BombRig.h"

namespace {

std::map<int, RuleSet> makeTables() {
    std::map<int, RuleSet> t;
    // Each pair of wires has its LED, which goes out once either wire of the pair is cut.
    t[1021] = {
        {wireCut(1) || wireCut(2), ledOff(1)},
        {wireCut(3) || wireCut(4), ledOff(2)},
        {wireCut(5) || wireCut(6), ledOff(3)},
        {allWiresCut({span(1, 6)}), releaseTimeline()},
    };
    t[1022] = {
        {noLidLeft(), releaseTimeline()},
    };
    // The pairs may be measured in any order, one at a time: a pair once measured stays measured.
    t[1023] = {
        {probesOnWires(1, 2), setFlag(&BombRig::firstMeasured)},
        {probesOnWires(3, 4), setFlag(&BombRig::secondMeasured)},
        {probesOnWires(5, 6), setFlag(&BombRig::thirdMeasured)},
        {isSet(&BombRig::firstMeasured) && isSet(&BombRig::secondMeasured) && isSet(&BombRig::thirdMeasured),
         releaseTimeline()},
    };
    // Each band has its LED, dark while the band is jammed.
    t[1024] = {
        {always(), {ledOffWhile(1, gsmJammed()), ledOffWhile(2, wifiJammed()), ledOffWhile(3, amfmJammed())}},
        {gsmJammed() && wifiJammed() && amfmJammed(), releaseTimeline()},
    };
    return t;
}

} // namespace

const RuleSet* trainingTaskRules(int bombId) {
    static const std::map<int, RuleSet> tables = makeTables();
    auto it = tables.find(bombId);
    return it == tables.end() ? nullptr : &it->second;
}
