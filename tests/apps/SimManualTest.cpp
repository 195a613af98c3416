// `fuselab-sim --manual N`: a level's page as plain text, and a clear line and a non-zero status for a bad
// level number, a level without a page and a broken page.

#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/Sim.h"
#include "support/RunnerHarness.h"
#include "support/TestContent.h"

namespace {

using fltest::StreamCapture;

// Runs the command line in this process against a small content folder made on the spot, and holds
// the exit status, standard output and standard error against a table. The folder has a sound
// level page, a training page and one page with a wrong type, and Level_2 is left out on purpose.
// Each row's arguments go behind the program name and --content. A printed page is compared in
// full, while a refusal is matched by a part of its message.
TEST(SimManual, PrintsThePageOrSaysWhyNot) {
    fltest::TempContent content;
    // One line in the JSON, but level1 expects a break after "page.", where 74 characters stand
    // and "When" would make 79.
    const std::string longText = "The clock starts at one minute and keeps running while you read this page. "
                                 "When it reaches zero the bomb goes off.";
    // Inside the raw string \n stays a JSON escape, so the second paragraph carries a line break
    // of its own, which has to survive into the printed page.
    content.file("manual/Level_1.json", R"({"title": "Level 1: one wire", "paragraphs": [
        {"id": "timer", "text": ")" + longText + R"("}, {"id": "cut", "text": "Cut the red wire.\nLeave the rest."}],
        "solution": ["tool 0", "tap wire 1"]})");
    content.file("manual/Training.json", R"({"title": "The lesson", "paragraphs": [{"id": "a", "text": "Follow the voice."}],
        "solution": ["wait 1"]})");
    // Valid JSON with a number where the text belongs, so the message must name the file and the
    // path paragraphs[0].text.
    content.file("manual/Level_4.json", R"({"title": "Level 4", "paragraphs": [{"id": "a", "text": 4}], "solution": ["wait 1"]})");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // all of standard output
        const char* err;  // part of standard error
    };
    const std::string level1 = "Level 1: one wire\n\n"
                               "The clock starts at one minute and keeps running while you read this page.\n"
                               "When it reaches zero the bomb goes off.\n\nCut the red wire.\nLeave the rest.\n";
    const std::vector<Case> cases = {
        {{"--manual", "1"}, sim::kExitPassed, level1, ""},
        {{"--manual", "training"}, sim::kExitPassed, "The lesson\n\nFollow the voice.\n", ""},
        {{"--manual", "2"}, sim::kExitBroken, "", "--manual: Level_2 has no manual page (manual/Level_2.json)"},
        {{"--manual", "4"}, sim::kExitBroken, "", "--manual: manual/Level_4.json: paragraphs[0].text: expected a string, got an integer"},
        {{"--manual", "0"}, sim::kExitBroken, "", "--manual: expected a level 1 to 20 or training, got \"0\""},
        {{"--manual", "21"}, sim::kExitBroken, "", "got \"21\""},
        {{"--manual", "one"}, sim::kExitBroken, "", "got \"one\""},
        {{"--manual", "1.5"}, sim::kExitBroken, "", "got \"1.5\""},
        {{"--manual", "99999999999"}, sim::kExitBroken, "", "got \"99999999999\""},
        {{"--manual", "Training"}, sim::kExitBroken, "", "got \"Training\""},
        {{"--manual", "1", "some.play"}, sim::kExitBroken, "", "--manual prints a page and runs nothing"},
        {{"--manual"}, sim::kExitBroken, "", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"fuselab-sim", "--content", content.root().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Holds pointers into the strings of args, so args must not grow or change from here until
        // runMain returns.
        std::vector<const char*> argv;
        std::string joined;
        for (const std::string& a : args) {
            argv.push_back(a.c_str());
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        StreamCapture out(std::cout);
        StreamCapture err(std::cerr);
        const int status = sim::runMain(static_cast<int>(argv.size()), argv.data(), content.root());
        EXPECT_EQ(status, c.status) << out.text() << err.text();
        // Only a passing row compares c.out; a refused one must not have let a page's title
        // through before it failed.
        if (c.status == sim::kExitPassed) EXPECT_EQ(out.text(), c.out);
        else EXPECT_EQ(out.text().find("Level"), std::string::npos) << "nothing of a page on standard output: " << out.text();
        // An empty c.err is found in whatever was written, so such rows, like the bare --manual,
        // pin the status alone.
        EXPECT_NE(err.text().find(c.err), std::string::npos) << err.text();
    }
}

} // namespace
