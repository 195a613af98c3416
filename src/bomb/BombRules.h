#pragma once
// The bomb's rule pass: the rig calls it once per logic tick; the rig's `BombId` picks the rule set.

class BombRig;

void RunBombRules(BombRig& rig);
// The pass for a given rule-set number (the rig's `DefuseAlgorithm(int BombId)`); an id without rules
// does nothing, so such a bomb is never ended by rule.
void RunBombRules(BombRig& rig, int bombId);
// Reports (as engine errors) the scene objects the rules of the rig's bomb need and its scene lacks;
// the rig calls it when it starts. The rules themselves go on without such an object.
void ReportMissingRuleObjects(BombRig& rig);
