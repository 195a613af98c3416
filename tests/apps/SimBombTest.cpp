// The headless runner's bomb commands on a small bomb built from the kit's templates: taps that reach
// parts through the pointer, the rig's input filter and the camera's ray, the screwdriver's way into a
// lid, the tool and band controls, turns, a part found only after turning, and the bomb checks.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "sim/Sim.h"
#include "support/RunnerHarness.h"
#include "support/TestContent.h"

namespace {

namespace fs = std::filesystem;

// One wire, a lid with two screws facing the camera, an LED, a button in front, a button behind a
// shield (seen only from the back) and a button shut in a crate (seen from nowhere).
const char* kBombScene = R"({ "scene": "Bench", "objects": [
  { "prefab": "CameraRig", "name": "CameraRig",
    "overrides": { "CameraRotate/Main Camera": { "components": { "CollisionDetect": { "BombRigObject": "Bomb" } } } } },
  { "prefab": "LevelMenu", "name": "LevelMenu",
    "overrides": { "": { "components": { "InGameMenu": { "GameControllerRig": "Bomb" } } } } },
  { "name": "Bomb", "components": [ { "type": "BombRig", "fields": {
      "BombTimer": 90, "LogisUpdateInterval": 1,
      "CameraObject": "CameraRig/CameraRotate/Main Camera", "CameraRotate": "CameraRig/CameraRotate",
      "CameraFieldOfViewMin": 20, "CameraFieldOfViewMax": 60, "CameraZoomMultiplyer": 5,
      "ColliderLayer": [8], "navigatin_death_zone": 5,
      "BombWiresGroup": "Bomb/Wires", "BombLidsGroup": "Bomb/Lids", "BombLedsGroup": "Bomb/Leds",
      "BombInteractableObjectsGroup": "Bomb/Elements" } } ],
    "children": [
      { "name": "Wires", "children": [
        { "prefab": "Wire3", "name": "W", "position": [0, 0.3, 0],
          "overrides": { "": { "components": { "WireContainer": { "id": 1 } } } } } ] },
      { "name": "Lids", "children": [
        { "prefab": "LidPlain2", "name": "Lid", "position": [0.5, -0.3, 0], "rotation": [90, 0, 0] } ] },
      { "name": "Leds", "children": [ { "prefab": "Led", "name": "L1", "position": [-0.5, -0.3, 0] } ] },
      { "name": "Elements", "children": [
        { "prefab": "ElementPress", "name": "Front", "position": [0, -0.3, 0] },
        { "prefab": "ElementPress", "name": "Back", "position": [0, 0, -0.6],
          "overrides": { "": { "components": { "ActiveElement": { "id": 2 } } } } },
        { "prefab": "ElementPress", "name": "Shut", "position": [-0.5, 0.6, 0],
          "overrides": { "": { "components": { "ActiveElement": { "id": 3 } } } } } ] },
      { "prefab": "PassivePart", "name": "Shield", "position": [0, 0, -0.4], "scale": [8, 15, 1] },
      { "prefab": "PassivePart", "name": "Crate", "position": [-0.5, 0.6, 0], "scale": [2, 5, 3] } ] }
] })";

using fltest::contains;
using fltest::lastLine;
using fltest::RunResult;
using fltest::StreamCapture;

// Every test gets a content folder of its own, filled with the kit and the bench scene. `run`
// plays a script there and returns the runner's status and output, and `where` builds the position
// prefix that its error messages carry.
class SimBombTest : public ::testing::Test {
protected:
    SimBombTest() {
        const fs::path source(FUSELAB_CONTENT_DIR);
        // The kit and its assets; the scenes are our own.
        for (const auto& entry : fs::directory_iterator(source))
            if (entry.is_directory() && entry.path().filename() != "scenes")
                fs::copy(entry.path(), content.root() / entry.path().filename(),
                         fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // Written after the kit is copied. The copy leaves out the "scenes" folder, so no scene of
        // the game is carried over.
        content.scene("Bench", kBombScene);
        content.scene("LoadingScreen", R"({ "scene": "LoadingScreen", "objects": [] })");
    }

    // Runs a script that starts on the bench; `body` follows its first line.
    RunResult run(const std::string& body) {
        const fs::path p = content.root() / "bench.play";
        // The stream is a temporary, closed at the end of the statement, so the runner reads a
        // finished file.
        std::ofstream(p, std::ios::binary) << "start Bench\n" << body;
        sim::Options options;
        options.content = content.root();
        options.dataDir = content.root() / "data";
        options.scripts = {p.string()};
        StreamCapture out(std::cout);
        RunResult r;
        r.status = sim::runScripts(options);
        r.out = out.text();
        return r;
    }

    // For example, where(2) is the script's path followed by ":2: ".
    std::string where(int line) const { return (content.root() / "bench.play").string() + ":" + std::to_string(line) + ": "; }

    // Declared before `content`, so it is built first and destroyed last: logging stays captured
    // while the content folder is set up and removed.
    fl::LogCapture log{true};
    fltest::TempContent content;
};

// A tap without a segment number picks the inner Segment_2, while the tap on segment 1 must leave
// both the wire and that segment as they were.
TEST_F(SimBombTest, TapCutsTheWiresInnerSegmentButNotItsProtectedEnd) {
    const RunResult r = run(
        "expect uncut 1\n"
        "tap wire 1 1\n"  // an end segment: the wire's protection keeps it
        "expect uncut 1\n"
        "expect active Bomb/Wires/W/Segment_1\n"
        "tap wire 1\n"  // the inner one by default
        "expect cut 1\n"
        "expect inactive Bomb/Wires/W/Segment_2\n"
        "expect outcome running\n"
        "expect view hud\n");
    EXPECT_EQ(r.status, sim::kExitPassed) << r.out;
    // The tally counts checks, not commands: the body has seven expect lines, and its two taps add
    // nothing.
    EXPECT_EQ(lastLine(r.out), "expect: 7 passed, 0 failed") << r.out;
}

// open-lid picks the screwdriver itself and leaves it selected, which the ToolsMode 3 check relies
// on. open-lids with no lid left is not an error; the script simply goes on.
TEST_F(SimBombTest, OpenLidUnscrewsWithTheScrewdriverThenTakesTheLidOff) {
    const RunResult r = run(
        "expect lid 1 present\n"
        "tap lid 1\n"  // with the cutters and its screws in, nothing happens
        "expect lid 1 present\n"
        "open-lid 1\n"
        "expect lid 1 gone\n"
        "expect field Bomb BombRig ToolsMode 3\n"
        "open-lids\n"  // nothing left to open
        "expect lid 1 gone\n");
    EXPECT_EQ(r.status, sim::kExitPassed) << r.out;
    EXPECT_EQ(lastLine(r.out), "expect: 5 passed, 0 failed") << r.out;
}

// Screws are numbered from 0 although the lid's id is 1. The tap on the lid between the two screws
// shows that one remaining screw is enough to hold it. The last tap names the lid by path instead
// of by id.
TEST_F(SimBombTest, ScrewsCanBeTappedOneByOne) {
    const RunResult r = run(
        "tool 3\n"
        "tap screw 1 0\n"
        "expect inactive Bomb/Lids/Lid/Screw_0\n"
        "expect active Bomb/Lids/Lid/Screw_1\n"
        "tap lid 1\n"  // one screw still in
        "expect lid 1 present\n"
        "tap screw 1 1\n"
        "tap object Bomb/Lids/Lid\n"
        "expect lid 1 gone\n");
    EXPECT_EQ(r.status, sim::kExitPassed) << r.out;
    EXPECT_EQ(lastLine(r.out), "expect: 4 passed, 0 failed") << r.out;
}

// The two checks after the hold belong together: Front must have switched and Back must not, so
// the later change of Back can only come from its own tap.
TEST_F(SimBombTest, ElementsAreTappedAndHeldAndAHiddenOneIsReachedByTurning) {
    const RunResult r = run(
        "hold element 1 0.5\n"
        "expect field Bomb/Elements/Front ActiveElement togle true\n"
        "expect field Bomb/Elements/Back ActiveElement togle false\n"
        "tap element 2\n"  // behind the shield: the bomb is turned until it shows
        "expect field Bomb/Elements/Back ActiveElement togle true\n"
        "print Bomb BombRig rot_cord_actual\n");
    EXPECT_EQ(r.status, sim::kExitPassed) << r.out;
    EXPECT_EQ(lastLine(r.out), "expect: 3 passed, 0 failed") << r.out;
    // Found by turning: the pose is no longer the first one.
    EXPECT_FALSE(contains(r.out, "rot_cord_actual = (0, 0, 0)")) << r.out;
}

// A part that cannot be brought into view counts as a failed check, not as a broken script: the
// tap adds the one failure, the next line still runs and passes, and the status is kExitFailed.
// That next check also shows that the tap did not press the button through the crate.
TEST_F(SimBombTest, APartNoPoseShowsFailsTheLineAndTheScriptGoesOn) {
    const RunResult r = run(
        "tap element 3\n"
        "expect field Bomb/Elements/Shut ActiveElement togle false\n");
    EXPECT_EQ(r.status, sim::kExitFailed) << r.out;
    EXPECT_TRUE(contains(r.out, where(2) + "expected element 3 visible to tap, saw no pose shows it")) << r.out;
    EXPECT_EQ(lastLine(r.out), "expect: 1 passed, 1 failed") << r.out;
}

TEST_F(SimBombTest, TurnMovesThePivotByAboutTheAngles) {
    const RunResult r = run("turn 90 0\nprint Bomb BombRig rot_cord_actual\nturn 0 -30\nprint Bomb BombRig rot_cord_actual\n");
    EXPECT_EQ(r.status, sim::kExitPassed) << r.out;
    // The third number must be printed as exactly 0. A pose with any other value there does not
    // match, and the count of two below then fails.
    const std::regex pose(R"(rot_cord_actual = \(([-0-9.e]+), ([-0-9.e]+), 0\))");
    std::vector<std::pair<float, float>> seen;
    // Matches come in output order, so seen[0] is the pose after the first turn and seen[1] the
    // pose after both.
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), pose), end; it != end; ++it)
        seen.emplace_back(std::stof((*it)[1]), std::stof((*it)[2]));
    // An ASSERT, because the lines below index both entries and must not run with fewer.
    ASSERT_EQ(seen.size(), 2u) << r.out;
    // The quiet axis moves a pixel past the rig's dead zone, so "about".
    EXPECT_NEAR(seen[0].first, 90.0f, 3.0f) << r.out;
    EXPECT_NEAR(seen[0].second, 0.0f, 3.0f) << r.out;
    // Turns add up: the second one asks for 0 on this axis, so the 90 from the first must remain.
    // The tolerance is 6 instead of 3 because two turns have moved the axis by now.
    EXPECT_NEAR(seen[1].first, 90.0f, 6.0f) << r.out;
    EXPECT_NEAR(seen[1].second, -30.0f, 3.0f) << r.out;
}

// Bands switch separately: after gsm and wifi both are on and radio is still off. Choosing tool 1
// closes the panel with the band controls, so the last line finds nothing to press.
TEST_F(SimBombTest, ToolAndBandPressTheMenusControls) {
    const RunResult r = run(
        "tool 2\n"
        "expect field Bomb BombRig ToolsMode 2\n"
        "band gsm\n"
        "band wifi\n"
        "expect field Bomb BombRig freq_gsm true\n"
        "expect field Bomb BombRig freq_wifi true\n"
        "expect field Bomb BombRig freq_radio false\n"
        "band radio\n"
        "expect field Bomb BombRig freq_radio true\n"
        "tool 1\n"
        "expect field Bomb BombRig ToolsMode 1\n"
        "band gsm\n");  // the jammer's panel is closed now
    EXPECT_EQ(r.status, sim::kExitBroken) << r.out;
    EXPECT_TRUE(contains(r.out, where(13) + "no active control bound to JamerGSM can be pressed")) << r.out;
    EXPECT_EQ(lastLine(r.out), "expect: 6 passed, 0 failed") << r.out;
}

// The view needs a frame to follow the rig, hence "frames 1" between the explosion and the lose
// view. The final outcome check has no frame before it, so it must see the new state as soon as
// BombDefused returns. PauseGame works as a toggle: the second press brings the hud back.
TEST_F(SimBombTest, OutcomeAndViewFollowTheRigAndTheMenu) {
    // The menu sets its views up in the first frame.
    const RunResult r = run(
        "frames 1\n"
        "expect outcome running\n"
        "expect view hud\n"
        "press PauseGame\n"
        "expect view pause\n"
        "press PauseGame\n"
        "expect view hud\n"
        "call Bomb BombRig BombExplode\n"
        "frames 1\n"
        "expect outcome exploded\n"
        "expect view lose\n"
        "call Bomb BombRig BombDefused\n"
        "expect outcome defused\n");
    EXPECT_EQ(r.status, sim::kExitPassed) << r.out;
    EXPECT_EQ(lastLine(r.out), "expect: 7 passed, 0 failed") << r.out;
}

TEST_F(SimBombTest, LedCheckAndFailedChecksNameTheirLine) {
    const RunResult r = run(
        "frames 1\n"
        "expect led 1 off\n"
        "call Bomb BombRig EnableLed 1\n"
        "expect led 1 on\n"
        "expect led 1 off\n"
        "expect cut 1\n"
        "expect lid 1 gone\n"
        "expect outcome defused\n"
        "expect view win\n");
    EXPECT_EQ(r.status, sim::kExitFailed) << r.out;
    // The check covers all LEDs with that id and reports how many are on; the bench has a single
    // one, hence "1 of 1".
    EXPECT_TRUE(contains(r.out, where(6) + "expected every LED 1 off, saw 1 of 1 on")) << r.out;
    EXPECT_TRUE(contains(r.out, where(7) + "expected wire 1 cut, saw wire 1 uncut")) << r.out;
    EXPECT_TRUE(contains(r.out, where(8) + "expected lid 1 gone, saw lid 1 present")) << r.out;
    EXPECT_TRUE(contains(r.out, where(9) + "expected outcome defused, saw outcome running")) << r.out;
    EXPECT_TRUE(contains(r.out, where(10) + "expected view win, saw view hud")) << r.out;
    EXPECT_EQ(lastLine(r.out), "expect: 2 passed, 5 failed") << r.out;
}

// One faulty script line and the message it must cause. `name` becomes part of the test's name, so
// it has to be unique and made of letters and digits only.
struct WrongBombLine {
    const char* name;
    const char* line;      // line 2 of the script
    const char* reported;  // what follows "FILE:2: "
};
// GoogleTest finds this overload through the struct's namespace and prints the row's name; without
// it a failing row would be shown as raw bytes.
void PrintTo(const WrongBombLine& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one SimBombTest already has.
class SimBombWrongTest : public SimBombTest, public ::testing::WithParamInterface<WrongBombLine> {};

TEST_P(SimBombWrongTest, StopsWithStatusTwoNamingTheLine) {
    const RunResult r = run(std::string(GetParam().line) + "\nexpect outcome running\n");
    EXPECT_EQ(r.status, sim::kExitBroken) << r.out;
    EXPECT_TRUE(contains(r.out, where(2) + GetParam().reported)) << r.out;
}

// Two kinds of mistake are covered: well-formed lines naming something the bench lacks, and lines
// with wrong or missing arguments, which are mostly answered with the usage. The messages are
// matched in part, so a row may give just the beginning. "expect lid 6 gone" matters most: a lid
// that never existed must be refused, not taken for one that was removed.
INSTANTIATE_TEST_SUITE_P(
    SimBomb, SimBombWrongTest,
    ::testing::Values(
        WrongBombLine{"UnknownWire", "tap wire 9", "the rig has no wire 9"},
        WrongBombLine{"UnknownSegment", "tap wire 1 7", "wire 1 has no segment 7"},
        WrongBombLine{"UnknownScrew", "tap screw 1 5", "lid 1 has no screw 5"},
        WrongBombLine{"UnknownElement", "hold element 8 1", "the rig has no element 8"},
        WrongBombLine{"UnknownPath", "tap object Bomb/Nope", "no object at path \"Bomb/Nope\""},
        WrongBombLine{"BadTarget", "tap button 1", "a target is wire ID [SEG]"},
        WrongBombLine{"HoldWithoutSeconds", "hold element 1", "usage: hold TARGET SECONDS"},
        WrongBombLine{"BadBand", "band fm", "usage: band gsm|radio|wifi"},
        WrongBombLine{"BadOutcome", "expect outcome won", "usage: expect outcome defused|exploded|running"},
        WrongBombLine{"BadView", "expect view menu", "usage: expect view hud|pause|win|lose"},
        WrongBombLine{"UnknownLed", "expect led 4 on", "the rig has no LED 4"},
        WrongBombLine{"UnknownLid", "expect lid 6 gone", "the rig has never had a lid 6"},
        WrongBombLine{"UnknownLidToOpen", "open-lid 6", "the rig has no lid 6"},
        WrongBombLine{"RigWithoutBomb", "rig LevelMenu", "object \"LevelMenu\" carries no BombRig"}),
    [](const ::testing::TestParamInfo<WrongBombLine>& row) { return std::string(row.param.name); });

} // namespace
