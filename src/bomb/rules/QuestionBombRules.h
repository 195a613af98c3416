#pragma once
// The rule tables of the two question bombs: 17, ten true-or-false statements on a label answered with
// two elements, and 19, five questions with a countdown each, answered on a keypad and confirmed with "#".
// Both move through `BombStage` and keep their labels on the rig.

#include "bomb/rules/RuleVocabulary.h"

// The rules of this bomb, or nullptr when it is not a question bomb.
const RuleSet* questionBombRules(int bombId);

// Reports the scene objects a bomb shows its text on (bomb 15's clock, the quizzes of 17 and 19) and its scene lacks.
void reportMissingQuestionBombObjects(BombRig& rig);
