#pragma once
// The field manual from the runner's side: `fuselab-sim --manual N` prints a level's page, and every
// page's own claims (its solution defuses the level, each decoy ends as written) become play scripts
// that the runner plays like any other.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "level/ManualPage.h"

namespace sim {

// The scene of a --manual argument: "Level_N" for N 1 to 20, "Training" for "training"; nullopt with
// `error` saying what is wrong.
std::optional<std::string> manualScene(const std::string& which, std::string& error);

// Prints the page of `which` as plain text (title, blank line, paragraphs wrapped at 78 columns) to
// standard output and returns 0; a bad argument or a missing or broken page prints one line to standard
// error and returns kExitBroken.
int printManual(const std::filesystem::path& content, const std::string& which);

// One generated play script: its name (for messages and file names) and its text.
struct PageScript {
    std::string name;
    std::string text;
};

// The scripts that check `page` of scene `scene`: the solution first (it must defuse the bomb), then one
// per decoy (it must end as the decoy says), each from a fresh start of the level.
std::vector<PageScript> pageScripts(const ManualPage& page, const std::string& scene);

} // namespace sim
