// The question bombs (17: true or false, 19: the keypad) on their real level scenes, and the four training
// tasks on the training rigs: parts are used, cut and probed through their components, frames are stepped,
// and the labels, screens, stages, LEDs and flags are read back.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bomb/BombRig.h"
#include "components/ActiveElement.h"
#include "components/LedElement.h"
#include "components/LidComponent.h"
#include "components/LidContainer.h"
#include "components/WireComponent.h"
#include "components/WireContainer.h"
#include "platform/Engine.h"
#include "platform/TextLabel.h"

namespace {

// The single step length used by frame() and wait(), so times in these tests are counted in
// sixtieths of a second.
constexpr float kFrame = 1.0f / 60.0f;
// Values compared with BombRig::lastOutcome. It stays at 0 until the bomb has been decided one way
// or the other.
constexpr int kRunning = 0, kDefused = 1, kExploded = 2;

class QuestionBombsTest : public ::testing::Test {
protected:
    // Loads a scene of the game and runs its first frame (start steps and the first rule pass).
    void open(const std::string& scene) {
        // An ASSERT inside a helper returns from the helper only, so a scene that fails to load
        // marks the test failed but does not stop the test body that called open().
        ASSERT_TRUE(world.loadSceneNow(scene)) << world.lastLoadError();
        frame();
        ASSERT_EQ(world.errorCount(), 0);
    }
    void frame() { world.step(kFrame); }
    void wait(float seconds) {
        // Steps whole frames until the summed frame times reach the span, so wait(0.3f) is about
        // 18 frames. Rounding in the float sum can add one more, so checks near a deadline need
        // some margin.
        for (float t = 0.0f; t < seconds; t += kFrame) frame();
    }

    // The rig is looked up by object name on each call and dereferenced unchecked, so the object
    // must exist in the scene. Tests that open one scene per row fetch it again after each load.
    BombRig& rig(const char* object = "LevelRig") { return *world.find(object)->getComponent<BombRig>(); }
    fl::TextLabel& label(const char* object) { return *world.find(object)->getComponent<fl::TextLabel>(); }
    // Returns a reference to the label's live string, not a snapshot. A test that wants to compare
    // with an earlier text has to copy it first.
    const std::string& text(const char* object) { return label(object).text; }

    ActiveElement* element(int id, const char* rigObject = "LevelRig") {
        // Children of the group without an ActiveElement are passed over; the first one whose id
        // matches wins.
        for (fl::GameObject* e : rig(rigObject).BombInteractableObjectsGroup->children())
            if (auto* a = e->getComponent<ActiveElement>(); a && a->id == id) return a;
        // ADD_FAILURE records the miss without leaving the test, so the null below does reach the
        // caller. press() checks for it, while callers that use the result directly rely on the id
        // being there.
        ADD_FAILURE() << "no element " << id;
        return nullptr;
    }
    // One press, taken by the pass of the same frame.
    void press(int id) {
        // use() comes before the step, so the rule pass inside frame() already sees the press. The
        // frame is stepped even when the element is missing.
        if (ActiveElement* e = element(id)) e->use();
        frame();
    }
    // Each key gets a frame of its own, which keeps the order and lets one key be entered several
    // times in a row, as the six 10s of the second question need.
    void type(const std::vector<int>& keys) {
        for (int k : keys) press(k);
    }
    // Finds the wire by the id in its WireContainer, then the named child below it. Only a missing
    // wire is reported here; cut() checks for a missing segment itself.
    fl::GameObject* segment(int wireId, const char* rigObject = "LevelRig", const char* name = "Segment_2") {
        for (fl::GameObject* w : rig(rigObject).BombWiresGroup->children())
            if (auto* c = w->getComponent<WireContainer>(); c && c->id == wireId) return w->findChild(name);
        ADD_FAILURE() << "no wire " << wireId;
        return nullptr;
    }
    // Cuts a wire through its segment without stepping a frame. The rig's rules react on the next
    // pass, so callers follow with frame() or a key press.
    void cut(int wireId, const char* rigObject = "LevelRig") {
        fl::GameObject* s = segment(wireId, rigObject);
        ASSERT_NE(s, nullptr);
        // The container is fetched before the cut, so the check below does not depend on where the
        // cut leaves the segment.
        WireContainer* w = s->parent()->getComponent<WireContainer>();
        s->getComponent<WireComponent>()->ActionCut(s);
        ASSERT_TRUE(w->is_Cuted);
    }
    // The material a question bomb switches off: the last of the screen's renderer for bomb 17, the first
    // for bomb 19.
    // Level_17's statements start: the countdown passes 37 seconds.
    void startStatements() {
        // The timer is written directly to just under 37 instead of being waited for. The pass in
        // the next frame then shows the first statement and sets the flag checked here.
        rig().BombTimer = 36.9f;
        frame();
        ASSERT_TRUE(rig().bomb17textswitched);
    }
    // Picks the last or the first entry of the renderer's list: with three materials, last gives
    // index 2. The list must not be empty, because the unsigned size() - 1 would wrap round.
    std::shared_ptr<fl::Material> screenMaterial(const char* object, bool last) {
        auto* r = world.find(object)->getComponent<fl::MeshRenderer>();
        return r->material(last ? r->sharedMaterials().size() - 1 : 0);
    }

    // Declared before the world, so it is built first and destroyed last and the world lives
    // entirely within the capture.
    fl::LogCapture log{true};
    fl::World world{fl::Content(FUSELAB_CONTENT_DIR)};
};

// ---- bomb 17

struct StatementRow {
    // One statement with the id of the button that answers it: 1 for a true statement, 2 for a
    // false one. The third field is the text on the screen after the right answer.
    const char* shown;
    int right;
    const char* next;
};
// The row index equals BombStage while that statement is shown, and each row's next is the
// following row's shown. The last row leads to the closing text, so inserting or reordering a row
// means adjusting its neighbours.
const std::vector<StatementRow> kStatementRows = {
    {"The capital of Spain is Barcelona", 2, "Mercury is not a metal"},
    {"Mercury is not a metal", 2, "F=m.a"},
    {"F=m.a", 1, "The tomato is a fruit"},
    {"The tomato is a fruit", 1, "Glass is made of sand"},
    {"Glass is made of sand", 1, "7x8 = 52"},
    {"7x8 = 52", 2, "Xbox is owned by Sony"},
    {"Xbox is owned by Sony", 2, "Diablo 2 is a strategy game"},
    {"Diablo 2 is a strategy game", 2, "0.002 < - 2.4"},
    {"0.002 < - 2.4", 2, "Beer is mostly alcohol"},
    {"Beer is mostly alcohol", 2, "Bomb defused..."},
};

TEST_F(QuestionBombsTest, Bomb17StatementsWaitForTheLastThirtySevenSeconds) {
    open("Level_17");
    BombRig& r = rig();
    // A copy, since text() refers to the live label and would otherwise be compared with itself.
    const std::string before = text("display_text");
    // At 40 seconds the buttons do nothing.
    r.BombTimer = 40.0f;
    // Button 2 is also the right answer to the first statement. If this early press were carried
    // over, it would move the stage to 1 instead of leaving it at 0.
    press(2);
    EXPECT_EQ(r.lastOutcome, kRunning);
    EXPECT_FALSE(r.bomb17textswitched);
    EXPECT_EQ(text("display_text"), before);
    // The press is not consumed while the bomb waits: the button stays switched on until the
    // statements begin.
    EXPECT_TRUE(element(2)->togle);
    // At 36.9 the first statement shows and the earlier press is forgotten.
    r.BombTimer = 36.9f;
    frame();
    EXPECT_EQ(text("display_text"), "The capital of Spain is Barcelona");
    EXPECT_FALSE(element(2)->togle);
    EXPECT_EQ(r.BombStage, 0);
    EXPECT_EQ(r.lastOutcome, kRunning);
    // The countdown runs on through the statements.
    r.BombTimer = 0.001f;
    frame();
    EXPECT_EQ(r.lastOutcome, kExploded);
}

TEST_F(QuestionBombsTest, Bomb17EachStatementTakesItsAnswer) {
    for (size_t stage = 0; stage < kStatementRows.size(); ++stage) {
        const StatementRow& row = kStatementRows[stage];
        SCOPED_TRACE(row.shown);
        // The wrong answer ends the bomb, so each of the two answers gets a freshly loaded scene.
        for (bool right : {false, true}) {
            open("Level_17");
            BombRig& r = rig();
            startStatements();
            // Jumps straight to the statement by writing the stage and its text together, instead
            // of answering all the statements before it.
            r.BombStage = static_cast<int>(stage);
            r.bomb17Text->setText(row.shown);
            // The two ids add up to 3, so 3 - right is the other button: 3 - 2 = 1 and 3 - 1 = 2.
            press(right ? row.right : 3 - row.right);
            if (!right) {
                EXPECT_EQ(r.lastOutcome, kExploded);
                EXPECT_EQ(text("display_text"), row.shown);
                continue;
            }
            EXPECT_EQ(r.BombStage, static_cast<int>(stage) + 1);
            EXPECT_EQ(text("display_text"), row.next);
            EXPECT_FALSE(element(1)->togle);
            EXPECT_FALSE(element(2)->togle);
            // Only the last row, at stage 9, makes stage + 1 equal to the 10 rows and expects a
            // defusal; the rows before it leave the bomb running.
            EXPECT_EQ(r.lastOutcome, stage + 1 == kStatementRows.size() ? kDefused : kRunning);
        }
    }
}

TEST_F(QuestionBombsTest, Bomb17BothButtonsAtOnceAdvanceWithoutExploding) {
    open("Level_17");
    startStatements();
    // Button 1 is used without a step, so the single frame inside press(2) sees both buttons on.
    // Button 1 is wrong for the first statement, yet the right one decides, and the stage moves by
    // one only.
    element(1)->use();
    press(2);
    EXPECT_EQ(rig().BombStage, 1);
    EXPECT_EQ(rig().lastOutcome, kRunning);
}

TEST_F(QuestionBombsTest, Bomb17WithItsScreenWireCutGoesDarkAndStillDefuses) {
    open("Level_17");
    BombRig& r = rig();
    cut(1);
    frame();
    const auto m = screenMaterial("Cube_2", true);
    EXPECT_EQ(m->color(), fl::Color(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(m->isKeywordEnabled(fl::kEmissionKeyword));
    EXPECT_FALSE(r.bomb17Text->gameObject().activeSelf());
    // A dark screen is left alone from then on.
    const uint64_t version = m->version();
    frame();
    EXPECT_EQ(m->version(), version);
    // Answered blind, the ten statements still defuse the bomb.
    startStatements();
    // The label's object is inactive by now, but the rig still writes its text through bomb17Text,
    // which is what the checks below read. Ten presses take ten frames, far less than the 36.9
    // seconds left.
    for (const StatementRow& row : kStatementRows) press(row.right);
    EXPECT_EQ(r.BombStage, 10);
    EXPECT_EQ(r.bomb17Text->text, "Bomb defused...");
    EXPECT_EQ(r.lastOutcome, kDefused);
}

TEST_F(QuestionBombsTest, Bomb17WithoutItsScreenObjectsReportsThemAndPlaysOn) {
    // open() is not used here because it steps a frame and demands zero errors. The two objects
    // have to be gone before the first frame, in which the rig looks for them.
    ASSERT_TRUE(world.loadSceneNow("Level_17"));
    world.destroy(world.find("display_text"));
    world.destroy(world.find("Cube_2"));
    frame();
    EXPECT_EQ(world.errorCount(), 2);
    EXPECT_TRUE(log.contains("\"display_text\" with a TextLabel"));
    EXPECT_TRUE(log.contains("\"Cube_2\" with a MeshRenderer"));
    BombRig& r = rig();
    // Wire 1 would darken the screen that no longer exists. The error count is compared again at
    // the end to show that neither this nor the answers report anything further.
    cut(1);
    startStatements();
    for (const StatementRow& row : kStatementRows) press(row.right);
    EXPECT_EQ(r.lastOutcome, kDefused);
    EXPECT_EQ(world.errorCount(), 2);
}

// ---- bomb 19

constexpr int kHash = 11;

// Builds the expected screen text for stages 0 to 5, where 0 is the opening prompt. The number
// follows the colon directly, so question(1, 9) ends in "Time left:9".
std::string question(int stage, int secondsLeft) {
    static const char* kTexts[] = {
        "Defuse ?\n\nPress # to confirm\nTime left:",
        "2 + 2 x 3 = ?\n\nPress # to confirm\nTime left:",
        "How many bits in\n2 Megabytes ?\nPress # to confirm\nTime left:",
        "PI = X*XXXX\n\nPress # to confirm\nTime left:",
        "Sum of all angles \nin triangle ?\nPress # to confirm\nTime left:",
        "(a+a)/2-a = ?\n\nPress # to confirm\nTime left:",
    };
    return kTexts[stage] + std::to_string(secondsLeft);
}

// Key ids by stage, with no entry for the prompt at stage 0. Key 10 types the digit 0 and key 16
// the decimal point, so the rows read 8, 16000000, 3.1415, 180 and 0, each closed by "#".
const std::vector<std::vector<int>> kAnswers = {
    {},
    {8, kHash},
    {1, 6, 10, 10, 10, 10, 10, 10, kHash},
    {3, 16, 1, 4, 1, 5, kHash},
    {1, 8, 10, kHash},
    {10, kHash},
};

struct KeypadRow {
    // A stage to start from, the keys typed there including the closing "#", and whether they are
    // the right answer.
    int stage;
    std::vector<int> keys;
    bool accepted;
};

TEST_F(QuestionBombsTest, Bomb19EachQuestionTakesExactlyItsKeys) {
    // The refused rows are near misses: a key too many before or after the answer, a zero too few,
    // the decimal point left out, or nothing before "#". They show that the whole sequence is
    // compared, not just its end.
    const std::vector<KeypadRow> rows = {
        {1, kAnswers[1], true},
        {1, {8, 8, kHash}, false},
        {1, {kHash}, false},
        {1, {12, 8, kHash}, false},
        {2, kAnswers[2], true},
        {2, {1, 6, 10, 10, 10, 10, 10, kHash}, false},
        {3, kAnswers[3], true},
        {3, {3, 1, 4, 1, 5, kHash}, false},
        {4, kAnswers[4], true},
        {4, {1, 8, 10, 15, kHash}, false},
        {5, kAnswers[5], true},
        {5, {16, 10, kHash}, false},
    };
    for (const KeypadRow& row : rows) {
        SCOPED_TRACE("stage " + std::to_string(row.stage) + ", " + std::to_string(row.keys.size()) + " keys" +
                     (row.accepted ? "" : ", wrong"));
        open("Level_19");
        BombRig& r = rig();
        r.BombStage = row.stage;
        // A value other than zero, so that the reset checked after an accepted answer can be seen
        // to have happened.
        r.CustumTimer = 5.0f;
        type(row.keys);
        // The typed keys are dropped whether the answer was right or wrong.
        EXPECT_TRUE(r.inputs.empty());
        if (!row.accepted) {
            EXPECT_EQ(r.lastOutcome, kExploded);
            EXPECT_EQ(r.BombStage, row.stage);
            continue;
        }
        EXPECT_EQ(r.lastOutcome, kRunning);
        EXPECT_EQ(r.BombStage, row.stage + 1);
        EXPECT_FLOAT_EQ(r.CustumTimer, 0.0f);
        // The answer is accepted in one pass and the new text is checked after the next. Only a
        // fraction of a second has gone by then, so the display still reads 15.
        frame();
        if (row.stage < 5) {
            // A fresh fifteen seconds for the next question.
            EXPECT_EQ(text("Display_2_text"), question(row.stage + 1, 15));
            EXPECT_TRUE(r.RunCustumeTimer);
        } else {
            EXPECT_EQ(text("Display_2_text"), "\n       Smartass");
            EXPECT_FALSE(r.RunCustumeTimer);
        }
    }
}

// Why the question bombs go off, as the rig records it and the level's lose view says it.
TEST_F(QuestionBombsTest, EachExplosionNamesItsCauseOnTheLoseView) {
    // A scene, the steps that blow the bomb up in it, the cause the rig should record and the
    // sentence the player should read.
    struct Row {
        const char* what;
        const char* scene;
        std::function<void()> act;
        const char* cause;
        const char* line;
    };
    const std::vector<Row> rows = {
        {"bomb 17: the countdown runs out", "Level_17", [this] {
             rig().BombTimer = 0.001f;
             frame();
         }, "time_up", "The timer ran out."},
        {"bomb 17: a wrong answer", "Level_17", [this] {
             startStatements();
             // The first statement is false and wants button 2, so button 1 is the wrong answer.
             press(1);
         }, "wrong_answer", "A wrong answer was entered."},
        {"bomb 19: \"#\" alone at the first question", "Level_19", [this] {
             // The first "#" only leaves the opening prompt. The second is then an empty answer to
             // the first question.
             press(kHash);
             press(kHash);
         }, "wrong_answer", "A wrong answer was entered."},
        {"bomb 19: a wrong key sequence", "Level_19", [this] {
             press(kHash);
             type({8, 8, kHash});
         }, "wrong_answer", "A wrong answer was entered."},
        {"bomb 19: wire 1", "Level_19", [this] {
             cut(1);
             frame();
         }, "wrong_wire", "A wrong wire was cut."},
        {"bomb 19: trap key 18", "Level_19", [this] { press(18); }, "trap_element",
         "A trap was triggered."},
        {"bomb 19: the question's countdown runs out", "Level_19", [this] {
             press(kHash);
             // Leaving the prompt does not restart the fifteen seconds, so sixteen are enough to
             // run out.
             wait(16.0f);
         }, "time_up", "The timer ran out."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        open(row.scene);
        // Checked after every load, so a cause left over from the row before cannot pass for this
        // row's.
        EXPECT_STREQ(rig().explodeCause(), "");
        row.act();
        EXPECT_EQ(rig().lastOutcome, kExploded);
        EXPECT_STREQ(rig().explodeCause(), row.cause);
        fl::GameObject* line = world.findPath("LevelMenu/LooseView/LooseUI/Cause");
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->activeSelf());
        EXPECT_EQ(line->getComponent<fl::Text>()->text(), row.line);
    }
}

TEST_F(QuestionBombsTest, Bomb19OpeningPromptCountsDownAndHashAnyTimeStartsTheQuestions) {
    open("Level_19");
    BombRig& r = rig();
    EXPECT_EQ(text("Display_2_text"), question(0, 15));
    EXPECT_TRUE(r.RunCustumeTimer);
    // Keys typed at the prompt are not checked.
    press(5);
    // The whole seconds gone come off fifteen: 9 shows from six seconds in to seven.
    for (int i = 0; i < 600 && text("Display_2_text") != question(0, 9); ++i) frame();
    ASSERT_EQ(text("Display_2_text"), question(0, 9));
    // Fifteen minus the six whole seconds gone is 9. The upper bound shows that the loop stopped
    // soon after the figure changed.
    EXPECT_GE(r.CustumTimer, 6.0f);
    EXPECT_LT(r.CustumTimer, 6.1f);
    // "#" six seconds in: the first question gets the nine seconds left.
    press(kHash);
    EXPECT_EQ(r.BombStage, 1);
    // The 5 typed at the prompt is thrown away too, so it cannot become part of the first answer.
    EXPECT_TRUE(r.inputs.empty());
    frame();
    EXPECT_EQ(text("Display_2_text"), question(1, 9));
    // Six of the fifteen seconds were used at the prompt, leaving about nine. The loop gives up
    // after twenty so that a stuck countdown ends as a failure.
    const double pressedAt = world.time().time;
    while (r.lastOutcome == kRunning && world.time().time < pressedAt + 20.0) frame();
    EXPECT_EQ(r.lastOutcome, kExploded);
    EXPECT_GE(r.CustumTimer, 15.0f);
    EXPECT_NEAR(world.time().time - pressedAt, 9.0, 1.0);
}

TEST_F(QuestionBombsTest, Bomb19FifthAnswerDefusesTwoSecondsLater) {
    open("Level_19");
    BombRig& r = rig();
    r.BombStage = 5;
    type(kAnswers[5]);
    EXPECT_EQ(r.BombStage, 6);
    EXPECT_TRUE(r.isInvoking("DelayedDefusal"));
    // The waits of 1.9 and 0.2 seconds lie on either side of the two-second delay: still running
    // at the first check, defused at the second.
    wait(1.9f);
    EXPECT_EQ(text("Display_2_text"), "\n       Smartass");
    EXPECT_EQ(r.lastOutcome, kRunning);
    EXPECT_FALSE(r.Pause);
    wait(0.2f);
    EXPECT_EQ(r.lastOutcome, kDefused);
    EXPECT_TRUE(r.Pause);
}

// A trap or a wire after the last answer sets the bomb off, and the defusal due two seconds later then
// does nothing: the level stays lost and level 20 stays shut.
TEST_F(QuestionBombsTest, Bomb19ExplodingAfterTheLastAnswerStaysLost) {
    open("Level_19");
    BombRig& r = rig();
    // Read before the bomb is played and compared afterwards, so the test does not depend on which
    // level the stored progress starts from.
    const int unlocked = world.prefs().getInt("lastUnlockedLevel");
    r.BombStage = 5;
    type(kAnswers[5]);
    // Cut while the delayed defusal is still pending, just after the last answer was accepted.
    cut(1);
    frame();
    EXPECT_EQ(r.lastOutcome, kExploded);
    // Long enough for the delayed defusal to have come due.
    wait(2.1f);
    EXPECT_EQ(r.lastOutcome, kExploded);
    EXPECT_STREQ(r.explodeCause(), "wrong_wire");
    EXPECT_EQ(world.prefs().getInt("lastUnlockedLevel"), unlocked);
}

TEST_F(QuestionBombsTest, Bomb19WiresAndTraps) {
    struct Row {
        const char* what;
        int wire;     // 0: none
        int element;  // 0: none
        bool explodes;
    };
    const std::vector<Row> rows = {
        {"wire 1", 1, 0, true},      {"wire 10", 10, 0, true},      {"wire 11", 11, 0, false},
        {"wire 14", 14, 0, false},   {"wire 15", 15, 0, false},     {"wire 21", 21, 0, false},
        {"trap 17", 0, 17, true},    {"trap 18", 0, 18, true},      {"trap 19", 0, 19, true},
        {"key 12", 0, 12, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        open("Level_19");
        // Neither branch steps a frame, so the single frame() below is the first pass to see the
        // cut or the press.
        if (row.wire) cut(row.wire);
        if (row.element) element(row.element)->use();
        frame();
        EXPECT_EQ(rig().lastOutcome, row.explodes ? kExploded : kRunning);
    }
}

TEST_F(QuestionBombsTest, Bomb19DisplayWireWhitensTheScreenAndTheQuestionsGoOn) {
    open("Level_19");
    BombRig& r = rig();
    cut(12);
    frame();
    // Here the screen turns white and only the label component is disabled, whereas bomb 17 turns
    // black and has its label's object switched off.
    const auto m = screenMaterial("Display_2", false);
    EXPECT_EQ(m->color(), fl::Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(m->isKeywordEnabled(fl::kEmissionKeyword));
    EXPECT_FALSE(label("Display_2_text").enabled());
    // This "#" leaves the prompt and the answer 8 then takes the bomb to stage 2. With the label
    // disabled, the stage is what shows progress.
    type({kHash});
    type(kAnswers[1]);
    EXPECT_EQ(r.BombStage, 2);
    EXPECT_EQ(r.lastOutcome, kRunning);
}

TEST_F(QuestionBombsTest, Bomb19KeypadWireCutLetsTheCountdownRunOut) {
    open("Level_19");
    BombRig& r = rig();
    cut(17);
    // No frame lies between the cut and this press, so the keypad has to be dead from the first
    // pass after the cut.
    type({kHash});
    EXPECT_EQ(r.BombStage, 0);
    EXPECT_TRUE(r.inputs.empty());
    while (r.lastOutcome == kRunning && r.CustumTimer < 16.0f) frame();
    // The loop's limit of 16 ends it even if nothing explodes. Reaching 15 shows that the
    // countdown set the bomb off, not the cut.
    EXPECT_EQ(r.lastOutcome, kExploded);
    EXPECT_GE(r.CustumTimer, 15.0f);
}

// ---- training tasks

class TrainingTasksTest : public QuestionBombsTest {
protected:
    // The training rigs' timeline stops at every task in its first moments.
    void SetUp() override {
        open("TrainingRigs");
        wait(0.3f);
        for (const char* name : kRigs) ASSERT_TRUE(rig(name).timelinePaused) << name;
    }
    // No training task ever ends its bomb.
    void TearDown() override {
        // TearDown also runs after a failed assertion, so each training test ends with this check
        // on all four rigs.
        for (const char* name : kRigs) {
            EXPECT_EQ(rig(name).lastOutcome, kRunning) << name;
            EXPECT_FALSE(rig(name).Pause) << name;
        }
    }
    std::vector<bool> leds(const char* rigObject) {
        // One entry per child, in the group's child order. Each child must carry a LedElement, as
        // the result is used unchecked.
        std::vector<bool> out;
        for (fl::GameObject* l : rig(rigObject).BombLedsGroup->children()) out.push_back(l->getComponent<LedElement>()->active);
        return out;
    }
    static constexpr const char* kRigs[] = {"Bomb1", "Bomb2", "Bomb3", "Bomb4"};
};

TEST_F(TrainingTasksTest, CuttingSixWiresDarkensTheirLedsAndReleasesTheTimeline) {
    // The state expected after this cut and all the earlier ones, as the rows run on one rig
    // without reloading.
    struct Row {
        int wire;
        std::vector<bool> leds;
        bool released;
    };
    // Wires 2, 3 and 6 each darken one LED, while 1, 4 and 5 change none. After wire 6 all the
    // LEDs are dark, yet the timeline waits for wire 5: it is the cuts that count, not the LEDs.
    const std::vector<Row> rows = {
        {2, {false, true, true}, false}, {3, {false, false, true}, false}, {1, {false, false, true}, false},
        {4, {false, false, true}, false}, {6, {false, false, false}, false}, {5, {false, false, false}, true},
    };
    EXPECT_EQ(leds("Bomb1"), (std::vector<bool>{true, true, true}));
    for (const Row& row : rows) {
        SCOPED_TRACE("wire " + std::to_string(row.wire));
        cut(row.wire, "Bomb1");
        frame();
        EXPECT_EQ(leds("Bomb1"), row.leds);
        EXPECT_EQ(!rig("Bomb1").timelinePaused, row.released);
    }
    // Finishing one rig's task leaves the timeline of another rig paused.
    EXPECT_TRUE(rig("Bomb3").timelinePaused);
}

TEST_F(TrainingTasksTest, TakingTheLidOffReleasesTheTimeline) {
    fl::GameObject* lid = rig("Bomb2").BombLidsGroup->child(0);
    // Loops over a copy of the child list, so that unscrewing cannot upset the iteration if it
    // changes the lid's children.
    for (fl::GameObject* screw : std::vector<fl::GameObject*>(lid->children()))
        screw->getComponent<LidComponent>()->ActionUnScrew(screw);
    frame();
    // Loose screws alone are not enough; the timeline waits until the lid itself is off.
    EXPECT_TRUE(rig("Bomb2").timelinePaused);
    lid->getComponent<LidContainer>()->RemoveLid();
    frame();
    EXPECT_FALSE(rig("Bomb2").HasLid());
    EXPECT_FALSE(rig("Bomb2").timelinePaused);
    EXPECT_TRUE(rig("Bomb1").timelinePaused);
}

TEST_F(TrainingTasksTest, MeasuringTheThreePairsInAnyOrderSetsTheirFlags) {
    struct Row {
        // Wire ids under the two probes. The first probe touches the segment named in the row, the
        // second touches Segment_2.
        int a, b;
        const char* aSegment;
        std::vector<bool> measured;  // first, second, third, after this pair
    };
    // The pairs that count are 1 with 2, 3 with 4 and 5 with 6. Wires 1 and 3, or two segments of
    // wire 1, set no flag, and repeating a pair changes nothing.
    const std::vector<Row> rows = {
        {1, 3, "Segment_2", {false, false, false}},
        {1, 1, "Segment_1", {false, false, false}},
        {2, 1, "Segment_2", {true, false, false}},
        {6, 5, "Segment_3", {true, false, true}},
        {2, 1, "Segment_2", {true, false, true}},
        {3, 4, "Segment_1", {true, true, true}},
    };
    BombRig& r = rig("Bomb3");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.a) + " against " + std::to_string(row.b));
        // Checked before each row, so the timeline is known to be still paused right up to the
        // last missing pair.
        EXPECT_TRUE(r.timelinePaused);
        r.multicet_mesure_one = segment(row.a, "Bomb3", row.aSegment);
        r.multicet_mesure_two = segment(row.b, "Bomb3");
        frame();
        EXPECT_EQ((std::vector<bool>{r.firstMeasured, r.secondMeasured, r.thirdMeasured}), row.measured);
        // One probe alone measures nothing.
        r.multicet_mesure_two.reset();
        frame();
    }
    EXPECT_FALSE(r.timelinePaused);
}

TEST_F(TrainingTasksTest, JammingTheBandsFollowsOnTheirLedsAndAllThreeRelease) {
    struct Row {
        // The bands being jammed, then the LEDs in the same order: an LED is dark while its band
        // is jammed and lit again when the jamming stops.
        bool gsm, wifi, radio;
        std::vector<bool> leds;
        bool released;
    };
    const std::vector<Row> rows = {
        {true, false, false, {false, true, true}, false},
        {false, false, false, {true, true, true}, false},
        {false, true, true, {true, false, false}, false},
        {true, true, true, {false, false, false}, true},
        // Released once is released for good; the LEDs still follow the bands.
        {true, false, true, {false, true, false}, true},
    };
    BombRig& r = rig("Bomb4");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.gsm ? "GSM " : "") + (row.wifi ? "WiFi " : "") + (row.radio ? "AM/FM" : ""));
        // The flags are written straight to the rig, without going through the jammer's controls.
        r.freq_gsm = row.gsm;
        r.freq_wifi = row.wifi;
        r.freq_radio = row.radio;
        frame();
        EXPECT_EQ(leds("Bomb4"), row.leds);
        EXPECT_EQ(!r.timelinePaused, row.released);
    }
}

} // namespace
