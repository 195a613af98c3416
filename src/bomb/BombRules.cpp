#include "bomb/BombRules.h"

#include "bomb/BombRig.h"
#include "bomb/rules/WireBombRules.h"

void RunBombRules(BombRig& rig) { RunBombRules(rig, rig.BombId); }

void RunBombRules(BombRig& rig, int bombId) {
    if (const RuleSet* rules = wireBombRules(bombId)) runRuleSet(*rules, rig);
}
