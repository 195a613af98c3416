#pragma once
// The play-script commands and checks, each one entry of a table (Commands.cpp): its name, the words it
// takes, its usage line, how a line is checked before the script runs, and what it does.

#include <string>

#include "sim/PlayScript.h"
#include "sim/ScriptRun.h"

namespace sim {

// Checks one line without running anything: the command exists, its words fit, numbers and names read,
// the scenes, components and fields it names exist. Touches no game; throws ScriptError (without the
// line's position) when the line is wrong.
void validateLine(ScriptRun& run, const ScriptLine& line);
// Does what the line says. Throws ScriptError (without the line's position) when the game holds no
// object or part that the line names.
void runLine(ScriptRun& run, const ScriptLine& line);

// Every command's and check's usage line, by group, for --help.
std::string commandSummary();

} // namespace sim
