// The headless runner in-process: play scripts (checks, failures, wrong scripts, preferences, quoting) and
// the scene mode, against the real content folder and the game's own scenes: the main menu (its panels,
// texts and button handler), the first level (the labels on its terminals) and the splash's way through
// the benchmark (which logs the tier it stores a few seconds in).

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DataDir.h"
#include "platform/Engine.h"
#include "sim/PlayScript.h"
#include "sim/Sim.h"
#include "support/RunnerHarness.h"

namespace {

namespace fs = std::filesystem;

using fltest::contains;
using fltest::lastLine;
using fltest::RunResult;
using fltest::StreamCapture;
using fltest::TempDir;

// Runs the play-script runner in this process and holds its exit status, printed output, captured
// log and stored preferences against what a script should leave behind. A typical test writes its
// script with script(), passes the path to run() and reads the RunResult; others go through
// sim::runScene, sim::runMain or sim::splitWords directly. Calls to run() in one test share a data
// folder and a log capture, so a second run finds what the first one stored. Two parameterised
// suites put a single table line into a fixed script, which makes its line number and the final
// count of checks known beforehand.
class SimRunnerTest : public ::testing::Test {
protected:
    // Writes a play script into the scratch folder and returns its path.
    std::string script(const std::string& name, const std::string& text) {
        const fs::path p = scratch.path() / name;
        // Binary mode keeps the line ends as given. The stream is a temporary, closed at the end
        // of this statement, so the file is complete before the runner opens it.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    // Hands the scripts to sim::runScripts in the order given, past the command line parser. The
    // capture stands before the run starts and its text is copied into the result before it goes
    // out of scope, so r.out holds this run's output alone.
    RunResult run(const std::vector<std::string>& scripts) {
        sim::Options options;
        options.content = FUSELAB_CONTENT_DIR;
        options.dataDir = dataDir();
        options.scripts = scripts;
        StreamCapture out(std::cout);
        RunResult r;
        r.status = sim::runScripts(options);
        r.out = out.text();
        return r;
    }

    // The same folder on each call within a test. Tests of a first launch rely on nothing having
    // been stored there yet, and tests of persistence rely on a second run() finding it again.
    fs::path dataDir() const { return scratch.path() / "data"; }
    // The preference store as it is on disk now.
    fl::Preferences storedPrefs() const { return fl::Preferences(dataDir() / fl::kPreferencesFile); }

    // Gathers the game's log over the whole test, across several runs too. A test that checks the
    // log of each run by itself has to clear it in between.
    fl::LogCapture log{true};
    TempDir scratch;
};

// ---------------------------------------------------------------- passing and failing checks

TEST_F(SimRunnerTest, FirstLaunchScriptPasses) {
    // The script shipped in the content folder, not one written by the test, so an edit to it can
    // change what the checks below find.
    const std::string firstLaunch = std::string(FUSELAB_CONTENT_DIR) + "/scripts/first_launch.play";
    const RunResult r = run({firstLaunch});
    EXPECT_EQ(r.status, sim::kExitPassed) << r.out;

    // Every expect and until line of the script is counted as passed.
    std::ifstream in(firstLaunch);
    // The total is counted from the script itself, so adding a check there needs no change here.
    // rfind with position 0 can match only at the start of a line: an indented check would be
    // missed here and the totals would differ.
    int checks = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("expect ", 0) == 0 || line.rfind("until ", 0) == 0) ++checks;
    // A script that could not be opened would count as zero checks; this keeps that from looking
    // like a result.
    EXPECT_GT(checks, 0);
    EXPECT_EQ(lastLine(r.out), "expect: " + std::to_string(checks) + " passed, 0 failed") << r.out;
    EXPECT_TRUE(contains(r.out, "* PerformenceScaler.render_tear = 1")) << "print writes to standard output\n" << r.out;
    // A screenshot without drawing is a note and not a failure, so one script serves with and
    // without --render and the status above stays kExitPassed.
    EXPECT_TRUE(contains(r.out, ": note: drawing is off without --render, screenshot 2-main-menu.png not taken")) << r.out;

    // The game's log went to the capture and to the log file in the data folder.
    EXPECT_TRUE(log.contains("Saved Graphichs Tear:1"));
    // Read from disk after the run, which shows that the lines reached the file as well as the
    // capture in memory.
    std::ifstream logFile(dataDir() / fl::kLogFile);
    std::stringstream logText;
    logText << logFile.rdbuf();
    EXPECT_TRUE(contains(logText.str(), "Setting music volume to: 0.16")) << "the training's lowered music\n" << logText.str();
    // What the game stored on the way: the benchmark's tier and the level that the defusal opened.
    EXPECT_EQ(storedPrefs().getInt("GraphicTear"), 1);
    EXPECT_EQ(storedPrefs().getInt("lastUnlockedLevel"), 2);
}

// One row of the failing checks: a line that is well formed but does not hold, and the start of
// the report it must give.
struct FailingCheck {
    const char* name;
    const char* line;      // line 3 of the script
    const char* reported;  // what follows "FILE:3: "
};
// GoogleTest finds this overload by the argument's type and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const FailingCheck& c, std::ostream* os) { *os << c.name; }

// Joins the fixture's helpers with the parameter that TEST_P reads through GetParam().
class SimRunnerFailingCheckTest : public SimRunnerTest, public ::testing::WithParamInterface<FailingCheck> {};

// The row's check sits between a start that works and two checks that hold. If the script stopped
// at the failure, the last line would read 0 passed, 1 failed instead of 2 passed, 1 failed.
TEST_P(SimRunnerFailingCheckTest, IsReportedWithItsLineAndTheScriptGoesOn) {
    const FailingCheck& c = GetParam();
    const std::string file = script("failing.play", std::string("start MainMenu\nframes 1\n") + c.line +
                                                        "\nexpect scene MainMenu\nexpect log \"Setting default music volume\"\n");
    const RunResult r = run({file});
    EXPECT_EQ(r.status, sim::kExitFailed) << r.out;
    EXPECT_TRUE(contains(r.out, file + ":3: " + c.reported)) << r.out;
    EXPECT_EQ(lastLine(r.out), "expect: 2 passed, 1 failed") << r.out;
}

// Reports are matched as a part of the output. Rows that end in "saw " leave open what was seen
// last, since that hangs on the game's latest log line; the others pin the value seen too.
// PrefsExactly lists the stored keys in alphabetical order, so a new preference written by the
// menu's start has to be added there.
INSTANTIATE_TEST_SUITE_P(
    SimRunner, SimRunnerFailingCheckTest,
    ::testing::Values(
        FailingCheck{"Field", "expect field Menu/MainPanel/Title Text fontSize 99",
                     "expected Menu/MainPanel/Title Text.fontSize = 99, saw 72"},
        FailingCheck{"FieldOfFirstCarrier", "expect field * Text text other", "expected * Text.text = other, saw FUSELAB"},
        FailingCheck{"Log", "expect log \"never said\"", "expected a log line containing \"never said\", saw "},
        FailingCheck{"NoLog", "expect no-log \"default music\"",
                     "expected no log line containing \"default music\", saw \"Setting default music volume:0.5\""},
        FailingCheck{"Scene", "expect scene Other", "expected scene \"Other\", saw scene \"MainMenu\""},
        FailingCheck{"PrefAbsent", "expect pref neverStored 3", "expected pref \"neverStored\" 3, saw absent"},
        // The menu's first start writes the initial progress; the audio manager writes the volumes.
        FailingCheck{"PrefsExactly", "expect prefs neverStored",
                     "expected the store holding exactly: neverStored, saw currentLevel lastUnlockedLevel musicVolume "
                     "sfxVolume training"},
        FailingCheck{"Inactive", "expect inactive Menu", "expected \"Menu\" inactive, saw active"},
        FailingCheck{"ActiveMissingObject", "expect active Ghost", "expected \"Ghost\" active, saw no such object"},
        FailingCheck{"ActiveInsideInactive", "expect active Menu/SettingsPanel/Title",
                     "expected \"Menu/SettingsPanel/Title\" active, saw inactive"},
        FailingCheck{"UntilTimesOut", "until log \"Saved Graphichs Tear\" timeout 1",
                     "expected a log line containing \"Saved Graphichs Tear\" within 1 s, saw "}),
    [](const ::testing::TestParamInfo<FailingCheck>& row) { return std::string(row.param.name); });

// Lines are counted as an editor counts them, so a reported number can be looked up in the script
// directly.
TEST_F(SimRunnerTest, LineNumbersCountCommentsAndBlankLines) {
    const std::string file = script("lines.play",
                                    "# a comment\n"
                                    "\n"
                                    "start MainMenu\n"
                                    "expect scene Nope\n"
                                    "   # an indented comment\n"
                                    "expect scene MainMenu   # a trailing comment\n"
                                    "expect field Menu/SettingsPanel/MusicLabel Text text \"Music volume\"\n"
                                    "expect field Menu/MainPanel/Title Text fontSize 5\n"
                                    "expect field Menu buttonEvents SettingsMenu Menu/SettingsPanel\n");
    const RunResult r = run({file});
    EXPECT_EQ(r.status, sim::kExitFailed);
    EXPECT_TRUE(contains(r.out, file + ":4: expected scene \"Nope\", saw scene \"MainMenu\"")) << r.out;
    EXPECT_TRUE(contains(r.out, file + ":8: expected Menu/MainPanel/Title Text.fontSize = 5, saw 72")) << r.out;
    EXPECT_EQ(lastLine(r.out), "expect: 3 passed, 2 failed") << r.out;
}

// The splash hands over to the loading screen after its intro, about 2.5 s in; the benchmark behind it
// stores its tier about 4 s later.
TEST_F(SimRunnerTest, UntilThatNeverHoldsFailsAfterItsTimeoutAndTimeGoesOn) {
    const std::string file = script("until.play",
                                    "start SplashScreen\n"
                                    "until scene LoadingScreen timeout 5\n"
                                    "expect no-log \"Saved Graphichs Tear\"\n"
                                    "until field * Text text \"never shown\" timeout 6\n"
                                    "expect log \"Saved Graphichs Tear:1\"\n");
    const RunResult r = run({file});
    EXPECT_EQ(r.status, sim::kExitFailed);
    EXPECT_TRUE(contains(r.out, file + ":4: expected * Text.text = never shown within 6 s, saw ")) << r.out;
    EXPECT_EQ(lastLine(r.out), "expect: 3 passed, 1 failed") << r.out;
}

// ---------------------------------------------------------------- wrong scripts

struct WrongLine {
    // Also becomes the test's name in the suite, so it has to be unique and made of letters and
    // digits.
    const char* name;
    const char* line;     // line 6 of the script
    const char* message;  // what follows "FILE:6: "
    bool upFront;         // found before anything runs (false: only once the scene exists)
};
// Same purpose as for FailingCheck: a failed row is shown by its name.
void PrintTo(const WrongLine& c, std::ostream* os) { *os << c.name; }

// A fixture of its own, because a suite has one parameter type and these rows also say when the
// error is found.
class SimRunnerWrongScriptTest : public SimRunnerTest, public ::testing::WithParamInterface<WrongLine> {};

// A wrong script is told apart from a failed check: the status is kExitBroken and not kExitFailed,
// and the run ends instead of going on to what follows.
TEST_P(SimRunnerWrongScriptTest, StopsWithStatusTwoNamingTheLine) {
    const WrongLine& c = GetParam();
    const std::string file = script("wrong.play", std::string("# set-up\n"
                                                              "prefs set early int 1\n"
                                                              "start MainMenu\n"
                                                              "frames 1\n"
                                                              "expect scene MainMenu\n") +
                                                      c.line + "\n");
    // Valid by itself and listed second, so its key could appear in the store only if the runner
    // went on after the wrong script.
    const std::string after = script("after.play", "prefs set after int 1\n");
    const RunResult r = run({file, after});
    EXPECT_EQ(r.status, sim::kExitBroken) << r.out;
    EXPECT_TRUE(contains(r.out, file + ":6: " + c.message)) << r.out;
    const fl::Preferences prefs = storedPrefs();
    EXPECT_FALSE(prefs.hasKey("after")) << "no script runs after a wrong one";
    if (c.upFront) {
        EXPECT_FALSE(prefs.hasKey("early")) << "the wrong line is found before the first line runs";
        EXPECT_FALSE(log.contains("Setting default music volume"));
        EXPECT_EQ(lastLine(r.out), "expect: 0 passed, 0 failed") << r.out;
    } else {
        EXPECT_TRUE(prefs.hasKey("early"));
        EXPECT_EQ(lastLine(r.out), "expect: 1 passed, 0 failed") << r.out;
    }
}

// The last value of a row follows from what is needed to see the error. Unknown commands, scenes,
// components, fields, operations and badly typed values show without a running scene, so they are
// true. A missing object, a missing rig or a component the object does not carry needs the live
// scene, so they are false: "set Ghost Text text x" names a real component and field, and only
// Ghost is absent.
INSTANTIATE_TEST_SUITE_P(
    SimRunner, SimRunnerWrongScriptTest,
    ::testing::Values(
        WrongLine{"UnknownCommand", "jump 3", "unknown command \"jump\"", true},
        WrongLine{"WaitNotANumber", "wait soon", "expected a number for seconds, got \"soon\"", true},
        WrongLine{"FramesWithoutCount", "frames", "usage: frames N", true},
        WrongLine{"FpsOutOfRange", "fps 0", "fps must be 1 to 10000", true},
        WrongLine{"PrefsSetBadType", "prefs set k text 1", "prefs set takes int or float, got \"text\"", true},
        WrongLine{"UntilBadTimeout", "until scene MainMenu timeout soon",
                  "expected a number for the timeout, got \"soon\"", true},
        WrongLine{"UnknownScene", "start Nowhere", "unknown scene \"Nowhere\"", true},
        WrongLine{"UnknownComponent", "set Menu NoSuchComponent label x", "unknown component \"NoSuchComponent\"", true},
        WrongLine{"UnknownField", "set Menu buttonEvents colour red", "buttonEvents has no field \"colour\"", true},
        WrongLine{"FieldValueOfWrongType", "set Menu/MainPanel/Title Text fontSize many",
                  "expected an integer for fontSize, got \"many\"", true},
        WrongLine{"UnknownOperation", "call Menu buttonEvents Explode", "buttonEvents has no operation \"Explode\"", true},
        WrongLine{"OperationArgumentMissing", "call MenuSounds MainMenu LoadLevel", "MainMenu.LoadLevel takes int", true},
        WrongLine{"UnknownCheck", "expect colour red", "unknown check \"colour\"", true},
        WrongLine{"UnterminatedQuote", "set Menu/MainPanel/Title Text text \"open", "unterminated quoted word", true},
        WrongLine{"UnknownEscape", "set Menu/MainPanel/Title Text text \"a\\tb\"", "unknown escape \\t in a quoted word",
                  true},
        WrongLine{"TapWithoutRig", "tap wire 1", "no bomb rig in the scene", false},
        WrongLine{"LoadUnknownScene", "load Nowhere", "unknown scene \"Nowhere\"", true},
        WrongLine{"SoundCheckUnknownClip", "expect sound nonsense", "AudioManager has no field \"nonsense\"", true},
        WrongLine{"UnknownObjectInSet", "set Ghost Text text x", "no object \"Ghost\" in the scene", false},
        WrongLine{"ObjectWithoutComponent", "call MenuSounds buttonEvents OpenSettings",
                  "object \"MenuSounds\" has no component buttonEvents", false},
        WrongLine{"ParticlesBadState", "expect particles Menu sparkling",
                  "usage: expect particles OBJECT playing|stopped", true},
        WrongLine{"ParticlesWithoutSystem", "expect particles Menu playing",
                  "object \"Menu\" carries no particle system", false}),
    [](const ::testing::TestParamInfo<WrongLine>& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------- preferences and quoting

TEST_F(SimRunnerTest, PreferencesPersistAcrossScriptsAndRunsUntilCleared) {
    // Starts with a clear, so the two values are the only content of the store afterwards.
    const std::string store = script("store.play", "prefs clear\nprefs set level int 7\nprefs set volume float 0.25\n");
    const std::string read = script("read.play", "expect pref level 7\nexpect pref volume 0.25\n");
    // Expects the old value before it clears, which proves that the store came over from the
    // earlier run, and then sees the clearing within the same script.
    const std::string clear = script("clear.play", "expect pref level 7\nprefs clear\nexpect pref level absent\n");
    const std::string gone = script("gone.play", "expect pref level absent\nexpect pref volume absent\n");
    const std::string empty = script("empty.play", "expect prefs\nexpect prefs level\n");

    // Both scripts go into one call: the second one must find what the first one left.
    RunResult r = run({store, read});
    EXPECT_EQ(r.status, sim::kExitPassed) << r.out;
    EXPECT_EQ(lastLine(r.out), "expect: 2 passed, 0 failed") << r.out;
    // storedPrefs() opens the file anew, so this checks what reached the disk and not what the
    // runner held in memory.
    EXPECT_EQ(storedPrefs().getInt("level"), 7);
    EXPECT_FLOAT_EQ(storedPrefs().getFloat("volume"), 0.25f);

    // A later run on the same data folder still sees them, until a script clears them.
    r = run({clear});
    EXPECT_EQ(r.status, sim::kExitPassed) << r.out;
    EXPECT_EQ(lastLine(r.out), "expect: 2 passed, 0 failed") << r.out;
    // The clearing has to reach the file too, or the next run would read the old values again.
    EXPECT_TRUE(storedPrefs().values().empty());

    // A separate run, so the absence it sees comes from the stored file and not from the script
    // that cleared it.
    r = run({gone});
    EXPECT_EQ(r.status, sim::kExitPassed) << r.out;
    EXPECT_EQ(lastLine(r.out), "expect: 2 passed, 0 failed") << r.out;

    // A cleared store holds nothing at all, and says so when a key is expected.
    r = run({empty});
    EXPECT_EQ(r.status, sim::kExitFailed) << r.out;
    EXPECT_TRUE(contains(r.out, empty + ":2: expected the store holding exactly: level, saw nothing")) << r.out;
    EXPECT_EQ(lastLine(r.out), "expect: 1 passed, 1 failed") << r.out;
}

// Through the labels on the first level's terminals: an operation with a text argument, a text field.
TEST_F(SimRunnerTest, QuotedWordsKeepEscapesBlanksAndHashes) {
    // Each escape is written twice over, once for C++ and once for the script: \\\" here reaches
    // the script as \" and \\n as a backslash and an n. The print of Label_B1 has to come before
    // its text is emptied, as the output is checked for it below. Setting an empty quoted word
    // shows that it counts as an argument and is not dropped.
    const std::string file = script("quotes.play",
                                    "start Level_1\n"
                                    "call Label_A1 TextLabel SetText \"a \\\"quoted\\\" word # not a comment\"\n"
                                    "expect text Label_A1 \"a \\\"quoted\\\" word # not a comment\"\n"
                                    "print Label_A1 TextLabel text\n"
                                    "set Label_B1 TextLabel text \"two\\nlines\"\n"
                                    "expect text Label_B1 \"two\\nlines\"\n"
                                    "expect field Label_B1 TextLabel text \"two\\nlines\"\n"
                                    "print Label_B1 TextLabel text\n"
                                    "call Label_B1 TextLabel SetText \"\"\n"
                                    "expect text Label_B1 \"\"\n");
    const RunResult r = run({file});
    EXPECT_EQ(r.status, sim::kExitPassed) << r.out;
    EXPECT_EQ(lastLine(r.out), "expect: 4 passed, 0 failed") << r.out;
    // The game got the words as written, escapes turned into their characters.
    EXPECT_TRUE(contains(r.out, "Label_A1 TextLabel.text = a \"quoted\" word # not a comment\n")) << r.out;
    // The value is printed with a real line break, so this one report runs over two lines of
    // output.
    EXPECT_TRUE(contains(r.out, "Label_B1 TextLabel.text = two\nlines\n")) << r.out;
}

// Tests the word splitter by itself, without a scene or a store. It returns whether the line could
// be split, and fills either the words or the error.
TEST(SimRunnerSplitTest, WordsAndErrors) {
    struct Case {
        const char* text;
        // Compared only when the line splits; rows with an error leave it empty.
        std::vector<std::string> words;
        const char* error;  // empty: the line splits
    };
    // The carriage return counts as a blank, so scripts with Windows line ends split the same way.
    // A hash outside quotes starts a comment even in the middle of a word: a#b gives a alone.
    // After a closing quote a hash may follow at once, but another character may not, so "x"#c
    // gives x while "a"b is an error.
    const std::vector<Case> cases = {
        {"a  b\tc\r", {"a", "b", "c"}, ""},
        {"say \"x y\" z", {"say", "x y", "z"}, ""},
        {"\"\" x", {"", "x"}, ""},
        {"a # comment \"not closed", {"a"}, ""},
        {"a#b", {"a"}, ""},
        {"\"back\\\\slash\" \"line\\nbreak\"", {"back\\slash", "line\nbreak"}, ""},
        {"\"x\"#c", {"x"}, ""},
        {"   ", {}, ""},
        {"\"open", {}, "unterminated quoted word"},
        {"\"ends in backslash\\", {}, "unterminated quoted word"},
        {"\"a\\tb\"", {}, "unknown escape \\t in a quoted word"},
        {"\"a\"b", {}, "a quoted word must be followed by a blank"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words;
        std::string error;
        const bool ok = sim::splitWords(c.text, words, error);
        // An empty error text in the row means that the split has to succeed, so both outcomes are
        // checked by one comparison.
        EXPECT_EQ(ok, *c.error == '\0') << c.text;
        if (ok) {
            EXPECT_EQ(words, c.words) << c.text;
        } else {
            EXPECT_EQ(error, c.error) << c.text;
        }
    }
}

// ---------------------------------------------------------------- scene mode and the command line

// A first launch's splash goes on through the loading screen to the benchmark, which stores its tier
// between 6 and 7 s of game time.
TEST_F(SimRunnerTest, SceneModeRunsTheSceneForItsSeconds) {
    // The two lengths lie on either side of the moment when the tier is stored: 5 s must end
    // before it and 8 s must reach past it.
    for (const double seconds : {5.0, 8.0}) {
        SCOPED_TRACE(seconds);
        // The capture belongs to the fixture and outlives a pass of the loop. Without clearing it,
        // the start line logged in the first pass would satisfy the check in the second.
        log.clear();
        sim::Options options;
        options.content = FUSELAB_CONTENT_DIR;
        // A fresh store each time, so each run is a first launch.
        options.dataDir = scratch.path() / ("data-" + std::to_string(static_cast<int>(seconds)));
        options.scene = "SplashScreen";
        options.seconds = seconds;
        StreamCapture out(std::cout);
        EXPECT_EQ(sim::runScene(options), sim::kExitPassed) << out.text();
        EXPECT_TRUE(log.contains("Setting default music volume:0.5")) << "the start steps ran";
        // The right side is false for 5.0 and true for 8.0, so a run that goes on too long fails
        // as surely as one that stops early.
        EXPECT_EQ(log.contains("Saved Graphichs Tear:1"), seconds > 7) << "the run lasts its seconds and no longer";
    }
}

// Goes through sim::runMain, so the parsing of options and the choice between scene mode and
// scripts are covered along with the status.
TEST_F(SimRunnerTest, CommandLine) {
    const std::string content = FUSELAB_CONTENT_DIR;
    const std::string data = dataDir().string();
    const std::string good = script("good.play", "start MainMenu\nexpect scene MainMenu\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* output;  // part of standard output, or empty
    };
    // The refused rows cover a scene without seconds, seconds without a scene, a scene together
    // with a script, a frame rate of 0, nothing to run at all, and a scene or script that does not
    // exist. Rows with an empty output pin the status only.
    const std::vector<Case> cases = {
        {{"--content", content, "--data-dir", data, "--scene", "MainMenu", "--seconds", "1"}, sim::kExitPassed, ""},
        {{"--content", content, "--data-dir", data, good}, sim::kExitPassed, "expect: 1 passed, 0 failed"},
        {{"--content", content, "--data-dir", data, "--scene", "Nowhere", "--seconds", "1"}, sim::kExitBroken,
         "no scene named \"Nowhere\""},
        {{"--content", content, "--scene", "MainMenu"}, sim::kExitBroken, ""},
        {{"--content", content, "--seconds", "1"}, sim::kExitBroken, ""},
        {{"--content", content, "--scene", "MainMenu", "--seconds", "1", good}, sim::kExitBroken, ""},
        {{"--content", content, "--fps", "0", good}, sim::kExitBroken, ""},
        {{"--content", content}, sim::kExitBroken, ""},
        {{"--content", content, "--data-dir", data, (scratch.path() / "missing.play").string()}, sim::kExitBroken,
         "cannot read the play script"},
    };
    for (const auto& c : cases) {
        // The program name comes first, as in a real argv. The other pointers lead into the
        // strings of cases, which stay unchanged until the loop is done.
        std::vector<const char*> argv = {"fuselab-sim"};
        for (auto& a : c.args) argv.push_back(a.c_str());
        // New captures for each row, so one row's output cannot satisfy the next.
        StreamCapture out(std::cout);
        StreamCapture err(std::cerr);
        const int status = sim::runMain(static_cast<int>(argv.size()), argv.data(), content);
        std::string joined;
        for (auto& a : c.args) joined += a + " ";
        EXPECT_EQ(status, c.status) << joined << "\n" << out.text() << err.text();
        EXPECT_TRUE(contains(out.text(), c.output)) << joined << "\n" << out.text();
    }
}

// Without drawing, capture still runs its frames (the game moves on as far as with --render) and writes
// nothing: the 3 s splash video ends inside a 3.5 s capture and the game goes on to the loading screen.
TEST_F(SimRunnerTest, CaptureWithoutDrawingRunsItsFramesAndWritesNothing) {
    // Goes into the script as a full path, so the check at the end looks at the very folder the
    // capture was told to use.
    const fs::path frames = scratch.path() / "frames";
    const RunResult r = run({script("c.play", "fps 24\nstart SplashScreen\nexpect scene SplashScreen\ncapture " + frames.string() +
                                                  " 3.5\nexpect scene LoadingScreen\n")});
    EXPECT_EQ(r.status, sim::kExitPassed) << r.out;
    EXPECT_TRUE(contains(r.out, "c.play:4: note: drawing is off without --render, 84 frames run, none written to")) << r.out;
    // Not even an empty folder may be left behind when drawing is off.
    EXPECT_FALSE(fs::exists(frames));
}

// The help comes from the runner's own table of commands and checks: every one of them is in it.
TEST_F(SimRunnerTest, HelpListsEveryCommandAndCheck) {
    // --help needs no script or scene beside it and ends with status 0.
    std::vector<const char*> argv = {"fuselab-sim", "--help"};
    StreamCapture out(std::cout);
    EXPECT_EQ(sim::runMain(static_cast<int>(argv.size()), argv.data(), FUSELAB_CONTENT_DIR), 0);
    const std::string help = out.text();
    // Each usage is matched as written, placeholders included, so rewording one in the runner's
    // table needs the same change here, and a new command or check needs its own entry.
    for (const char* usage : {"prefs clear", "fps N", "seed N", "start SCENE", "load SCENE", "wait SECONDS", "frames N",
                              "until CHECK [timeout SECONDS]", "tap-at X Y", "drag X1 Y1 X2 Y2 SECONDS", "scroll AMOUNT",
                              "pinch FROM TO", "key NAME [SECONDS]", "focus lost|gained", "press OPERATION [ARG]",
                              "slider OPERATION VALUE", "swipe left|right", "rig NAME", "tool N", "band gsm|radio|wifi",
                              "tap TARGET", "hold TARGET SECONDS", "open-lid ID", "open-lids", "turn DYAW DPITCH",
                              "panel-drag multimeter|jammer X Y", "set OBJECT COMPONENT FIELD VALUE",
                              "call OBJECT COMPONENT OPERATION [ARG]", "print OBJECT COMPONENT FIELD", "screenshot FILE.png", "capture DIR SECONDS",
                              "expect scene NAME", "expect pref KEY VALUE|absent", "expect prefs KEY...",
                              "expect log|no-log TEXT", "expect error TEXT", "expect field OBJECT COMPONENT FIELD VALUE",
                              "expect active|inactive OBJECT", "expect particles OBJECT playing|stopped",
                              "expect text OBJECT TEXT", "expect outcome defused|exploded|running",
                              "expect view hud|pause|win|lose", "expect cut|uncut ID", "expect lid ID present|gone",
                              "expect led ID on|off", "expect sound CLIP [COUNT]", "expect quit"})
        EXPECT_TRUE(contains(help, usage)) << usage << "\n" << help;
}

} // namespace
