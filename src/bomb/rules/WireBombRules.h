#pragma once
// The rule tables of the wire and element bombs (1 to 16, 18 and 20).

#include "bomb/rules/RuleVocabulary.h"

// The rules of this bomb, or nullptr when it is not one of the wire and element bombs.
const RuleSet* wireBombRules(int bombId);
