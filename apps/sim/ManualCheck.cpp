/*
 * Turns a level argument into a scene name, prints that scene's manual page, and turns a page's
 * own claims into play scripts. printManual gets the scene from manualScene, then loads the page
 * and writes its text. pageScripts runs nothing: it builds text, with opening() ahead of the
 * page's lines, so each script starts from the same state.
 */
#include "sim/ManualCheck.h"

#include <iostream>

#include "platform/ValueCodec.h"
#include "progression/Progression.h"
#include "sim/Sim.h"

namespace sim {

std::optional<std::string> manualScene(const std::string& which, std::string& error) {
    if (which == "training") return std::string(progression::kTrainingScene);
    // Digits only, no sign or blanks.
    int n = 0;
    // Text that parseInt refuses, such as a number too long for an int, becomes 0 and so gets the
    // same message as a level out of range.
    if (which.find_first_not_of("0123456789") != std::string::npos || !fl::parseInt(which, n)) n = 0;
    if (n < 1 || n > progression::kLastLevel) {
        error = "expected a level 1 to " + std::to_string(progression::kLastLevel) + " or training, got \"" + which + "\"";
        return std::nullopt;
    }
    return progression::levelScene(n);
}

int printManual(const std::filesystem::path& content, const std::string& which) {
    std::string error;
    const std::optional<std::string> scene = manualScene(which, error);
    if (!scene) {
        std::cerr << "fuselab-sim: --manual: " << error << std::endl;
        return kExitBroken;
    }
    const std::optional<ManualPage> page = ManualPage::load(fl::Content(content), *scene, error);
    if (!page) {
        // No page and no error means load gave no reason, so the message names the file it looks
        // for; a reason from load is kept as it is.
        if (error.empty()) error = *scene + " has no manual page (" + ManualPage::fileFor(*scene) + ")";
        std::cerr << "fuselab-sim: --manual: " << error << std::endl;
        return kExitBroken;
    }
    std::cout << page->plainText(78) << std::flush;
    return kExitPassed;
}

namespace {

std::string opening(const std::string& scene) {
    // For "Level_7" both preferences become 7; a scene without the prefix gets only the clear, the
    // start and one frame.
    std::string s = "prefs clear\n";
    const std::string prefix = "Level_";
    if (scene.rfind(prefix, 0) == 0) {
        const std::string n = scene.substr(prefix.size());
        s += std::string("prefs set ") + progression::kCurrentLevel + " int " + n + "\n";
        s += std::string("prefs set ") + progression::kLastUnlockedLevel + " int " + n + "\n";
    }
    return s + "start " + scene + "\nframes 1\n";
}

} // namespace

std::vector<PageScript> pageScripts(const ManualPage& page, const std::string& scene) {
    std::vector<PageScript> out;
    std::string solution = "# " + scene + ": the page's solution solves the bomb.\n" + opening(scene);
    for (const std::string& line : page.solution) solution += line + "\n";
    solution += "frames 2\n";
    for (const std::string& check : page.solved) solution += "expect " + check + "\n";
    out.push_back({scene + " solution", std::move(solution)});
    for (size_t i = 0; i < page.decoys.size(); ++i) {
        const ManualDecoy& d = page.decoys[i];
        // The decoy's name is the player's words, kept out of the script's syntax.
        std::string name = d.name;
        // A newline in the name would end the '#' line, and the rest of the name would be read as
        // a command.
        for (char& c : name)
            if (c == '\n') c = ' ';
        std::string text = "# " + scene + ": decoy " + std::to_string(i) + " (" + name + ") ends " + d.outcome + ".\n" + opening(scene);
        for (const std::string& line : d.actions) text += line + "\n";
        text += "frames 2\nexpect outcome " + d.outcome + "\n";
        // The index keeps two decoys with the same name apart.
        out.push_back({scene + " decoy " + std::to_string(i) + " (" + name + ")", std::move(text)});
    }
    return out;
}

} // namespace sim
