#pragma once
// The rule tables of the four training tasks (1021 to 1024): cut six wires, take the lid off, measure
// three wire pairs, jam the three bands. A task done lets the training timeline the rig holds play on;
// the tasks never end the bomb.

#include "bomb/rules/RuleVocabulary.h"

// The rules of this task, or nullptr when it is not a training task.
const RuleSet* trainingTaskRules(int bombId);
