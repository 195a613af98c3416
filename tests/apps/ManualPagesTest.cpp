// Every page of the field manual (content/manual) holds what it claims: played through the runner like
// any solution script, its solution defuses its level and each decoy ends as the page says; every
// paragraph it points to exists; no text a player reads names an internal id. Fixture pages show the
// check catching each way a page can be wrong. With no pages at all there is nothing to check.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "level/ManualPage.h"
#include "platform/Engine.h"
#include "progression/Progression.h"
#include "sim/ManualCheck.h"
#include "sim/Sim.h"
#include "support/RunnerHarness.h"

namespace {

namespace fs = std::filesystem;

using fltest::contains;
using fltest::StreamCapture;
using fltest::TempDir;

// What checkPages found. A page counts as soon as its file is seen, a script only when it is
// played, so a page turned away early gives one page, no scripts and one failure.
struct PagesCheck {
    int pages = 0;
    int scripts = 0;
    std::vector<std::string> failures;
    std::string all() const {
        std::string out;
        for (const std::string& f : failures) out += f + "\n";
        return out;
    }
};

// The scene a page file is for: "Level_N" (N 1 to 20) or "Training"; empty for any other name.
std::string sceneOfFile(const fs::path& file) {
    // The whole stem must match, so "Level_21" falls out of the loop after kLastLevel and yields
    // the empty string.
    const std::string stem = file.stem().string();
    if (stem == progression::kTrainingScene) return stem;
    for (int n = 1; n <= progression::kLastLevel; ++n)
        if (stem == progression::levelScene(n)) return stem;
    return "";
}

// Checks every page in `pages` against the scenes of the content folder `content`.
PagesCheck checkPages(const fs::path& pages, const fs::path& content, const fs::path& scratch) {
    PagesCheck check;
    std::vector<fs::path> files;
    // With the error code, a missing folder reads as "not a directory" instead of throwing. The
    // file list then stays empty and the result is zero pages without a failure.
    std::error_code ec;
    if (fs::is_directory(pages, ec))
        for (const auto& entry : fs::directory_iterator(pages))
            if (entry.path().extension() == ".json") files.push_back(entry.path());
    // A directory is listed in no particular order; sorting keeps the order of failures the same
    // from run to run.
    std::sort(files.begin(), files.end());
    // What a player reads must not name the ids the scripts use.
    const std::regex internalId(R"(\b(wire|element|lid|screw)\s+\d)", std::regex::icase);
    for (const fs::path& file : files) {
        // Counted before the name is checked, so the Level_21.json fixture expects one page and no
        // scripts.
        ++check.pages;
        // The prefix is fixed text, not the real folder, so fixture pages in a temporary folder
        // are reported as "manual/Level_1.json" too.
        const std::string name = "manual/" + file.filename().string();
        const std::string scene = sceneOfFile(file);
        if (scene.empty()) {
            check.failures.push_back(name + ": not a page name (Level_1 to Level_20, or Training)");
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        // The parser's message already carries the page name, so it is stored as it is. Nothing
        // can be played from a page that did not parse, hence the early continue.
        const std::optional<ManualPage> page = ManualPage::parse(text.str(), name, error);
        if (!page) {
            check.failures.push_back(error);
            continue;
        }
        // From here on a failure does not skip the page: its scripts are still played, so one run
        // reports everything wrong with it. The fixture whose text says "Wire 1" therefore still
        // expects one script.
        for (const ManualDecoy& d : page->decoys)
            if (!page->paragraph(d.paragraph)) check.failures.push_back(name + ": decoy \"" + d.name + "\" points to no paragraph");
        for (const auto& [cause, id] : page->causes)
            if (!page->paragraph(id)) check.failures.push_back(name + ": causes." + cause + " points to no paragraph");
        // The pattern needs one of the words followed by space and a digit, in any letter case:
        // "Cut Wire 1 first." is caught, "Cut the red wire" is not.
        if (std::regex_search(page->title, internalId)) check.failures.push_back(name + ": title names an internal id: " + page->title);
        for (const ManualParagraph& p : page->paragraphs)
            if (std::regex_search(p.text, internalId))
                check.failures.push_back(name + ": paragraph \"" + p.id + "\" names an internal id: " + p.text);

        // The solution comes first, then one script for each decoy, so the default fixture with
        // its two decoys plays three.
        const std::vector<sim::PageScript> scripts = sim::pageScripts(*page, scene);
        for (size_t i = 0; i < scripts.size(); ++i) {
            ++check.scripts;
            // Scene and index together make the file name, such as Level_1-0.play, so no script
            // overwrites another. The data folder is shared by all of them; that works because
            // each script begins with "prefs clear".
            const fs::path script = scratch / (scene + "-" + std::to_string(i) + ".play");
            // The temporary stream closes at the end of this statement, so the script is
            // completely written before the runner opens it.
            std::ofstream(script, std::ios::binary) << scripts[i].text;
            sim::Options options;
            options.content = content;
            options.dataDir = scratch / "data";
            options.scripts = {script.string()};
            int status = 0;
            std::string out;
            {
                // The captures live only in this block, and the runner's text is copied to `out`
                // while they still exist.
                fl::LogCapture quiet{true};
                StreamCapture capture(std::cout);
                status = sim::runScripts(options);
                out = capture.text();
            }
            // Anything but a pass counts, both an expectation that failed and a line the runner
            // refused. The message holds the script and the runner's output, which lets the
            // fixtures below look for the runner's own words.
            if (status != sim::kExitPassed)
                check.failures.push_back(name + ": " + scripts[i].name + " does not hold:\n" + scripts[i].text + "--- the runner says:\n" + out);
        }
    }
    return check;
}

TEST(ManualPages, EveryPageOfTheGameSolvesItsLevelAndItsDecoysEndAsWritten) {
    TempDir scratch;
    const fs::path content = FUSELAB_CONTENT_DIR;
    const PagesCheck check = checkPages(content / "manual", content, scratch.path());
    EXPECT_TRUE(check.failures.empty()) << check.all();
    // A content folder without pages passes as well; the printed counts tell that apart from a run
    // that checked something.
    std::cout << "manual pages checked: " << check.pages << ", scripts played: " << check.scripts << std::endl;
}

// A fixture page for Level_1 (one minute; wire 1 defuses, wires 2 to 4 do nothing), changed by `edit`.
std::string level1Page(const std::string& solution = R"(["tool 0", "tap wire 1"])",
                       const std::string& decoys = R"([{"name": "another wire", "actions": ["tool 0", "tap wire 3"], "outcome": "running", "paragraph": "cut"},
                                                       {"name": "waiting", "actions": ["wait 61"], "outcome": "exploded", "paragraph": "timer"}])",
                       const std::string& cut = "Cut the red wire; the others do nothing.") {
    // The arguments are pasted in unescaped: `solution` and `decoys` must be complete JSON arrays,
    // while `cut` lands inside a quoted string. The default decoys fit the one-minute level:
    // waiting 61 seconds runs past its 60.
    return R"({"title": "Fixture", "paragraphs": [{"id": "timer", "text": "One minute."}, {"id": "cut", "text": ")" + cut +
           R"("}], "solution": )" + solution + R"(, "decoys": )" + decoys + R"(, "causes": {"time_up": "timer"}})";
}

// Each faulty fixture differs from a true page in one respect, so it must yield exactly one
// failure, while the first two rows must yield none.
TEST(ManualPages, TheCheckCatchesEveryWayAPageCanBeWrong) {
    const fs::path content = FUSELAB_CONTENT_DIR;
    struct Case {
        const char* what;
        const char* file;
        std::string json;
        int pages;
        int scripts;
        std::vector<std::string> failures;  // parts of the failures, in order; empty: none
    };
    const std::vector<Case> cases = {
        {"no pages", nullptr, "", 0, 0, {}},
        {"a true page", "Level_1.json", level1Page(), 1, 3, {}},
        {"a solution that does not defuse", "Level_1.json", level1Page(R"(["tool 0", "tap wire 2"])"), 1, 3,
         {"Level_1 solution does not hold", "expected outcome defused, saw outcome running"}},
        {"a decoy that ends otherwise", "Level_1.json",
         level1Page(R"(["tool 0", "tap wire 1"])", R"([{"name": "another wire", "actions": ["tool 0", "tap wire 2"], "outcome": "exploded", "paragraph": "cut"}])"),
         1, 2, {"Level_1 decoy 0 (another wire) does not hold", "expected outcome exploded, saw outcome running"}},
        {"a script line the runner refuses", "Level_1.json", level1Page(R"(["tool 0", "snip wire 1"])"), 1, 3,
         {"unknown command \"snip\""}},
        {"text naming an id", "Level_1.json", level1Page(R"(["tool 0", "tap wire 1"])", "[]", "Cut Wire 1 first."), 1, 1,
         {"paragraph \"cut\" names an internal id: Cut Wire 1 first."}},
        {"a broken page", "Level_1.json", R"({"title": "T", "paragraphs": [{"id": "a", "text": "x"}], "solution": ["tool 0"], "causes": {"time_up": "b"}})",
         1, 0, {"manual/Level_1.json: causes.time_up: no paragraph has the id \"b\""}},
        {"a file for no level", "Level_21.json", level1Page(), 1, 0, {"manual/Level_21.json: not a page name"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir pages, scratch;
        // Without a file name nothing is written, and the check sees a folder that exists but is
        // empty.
        if (c.file) std::ofstream(pages.path() / c.file, std::ios::binary) << c.json;
        const PagesCheck check = checkPages(pages.path(), content, scratch.path());
        EXPECT_EQ(check.pages, c.pages);
        EXPECT_EQ(check.scripts, c.scripts);
        // This counts failures, not the parts looked for, so a row with two parts still expects
        // one failure. Being an ASSERT, a mismatch ends the whole test and later rows do not run.
        ASSERT_EQ(check.failures.size(), c.failures.empty() ? 0u : 1u) << check.all();
        for (const std::string& part : c.failures) EXPECT_TRUE(contains(check.all(), part)) << part << "\n" << check.all();
    }
}

TEST(ManualPages, ScriptsStartEachLevelFreshWithItsProgress) {
    ManualPage page;
    page.solution = {"tool 0", "tap wire 1"};
    // The line break in the name must come out as a space. Left alone, it would end the script's
    // comment line and turn "red wire" into a command.
    page.decoys = {{"the\nred wire", {"tool 0", "tap wire 2"}, "running", "cut"}};
    const std::vector<sim::PageScript> scripts = sim::pageScripts(page, "Level_7");
    ASSERT_EQ(scripts.size(), 2u);
    // Compared to the letter, because order matters here: preferences are cleared before progress
    // is set, and both happen before the level starts.
    EXPECT_EQ(scripts[0].text,
              "# Level_7: the page's solution solves the bomb.\nprefs clear\nprefs set currentLevel int 7\n"
              "prefs set lastUnlockedLevel int 7\nstart Level_7\nframes 1\ntool 0\ntap wire 1\nframes 2\nexpect outcome defused\n");
    EXPECT_EQ(scripts[1].text,
              "# Level_7: decoy 0 (the red wire) ends running.\nprefs clear\nprefs set currentLevel int 7\n"
              "prefs set lastUnlockedLevel int 7\nstart Level_7\nframes 1\ntool 0\ntap wire 2\nframes 2\nexpect outcome running\n");
    const std::vector<sim::PageScript> training = sim::pageScripts(page, "Training");
    EXPECT_EQ(training[0].text.find("prefs set"), std::string::npos) << "the lesson keeps no level progress";
    EXPECT_TRUE(contains(training[0].text, "prefs clear\nstart Training\nframes 1\n"));
    // A page that ends otherwise than in a defusal says what holds instead.
    page.solved = {"led 1 off", "scene LoadingScreen"};
    // Each entry of `solved` becomes an expect line of its own, in order, in the place where
    // "expect outcome defused" stood.
    EXPECT_TRUE(contains(sim::pageScripts(page, "Level_20")[0].text, "frames 2\nexpect led 1 off\nexpect scene LoadingScreen\n"));
}

} // namespace
