/*
 * Passes a bomb's rule pass to the first of three rule tables that answers to its id, and forwards
 * the check for missing scene objects.
 */
#include "bomb/BombRules.h"

#include "bomb/BombRig.h"
#include "bomb/rules/QuestionBombRules.h"
#include "bomb/rules/TrainingTaskRules.h"
#include "bomb/rules/WireBombRules.h"

void RunBombRules(BombRig& rig) { RunBombRules(rig, rig.BombId); }

void RunBombRules(BombRig& rig, int bombId) {
    for (const RuleSet* (*tables)(int) : {wireBombRules, questionBombRules, trainingTaskRules})
        if (const RuleSet* rules = tables(bombId)) return runRuleSet(*rules, rig);
}

void ReportMissingRuleObjects(BombRig& rig) { reportMissingQuestionBombObjects(rig); }
