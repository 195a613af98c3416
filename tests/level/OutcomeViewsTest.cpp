// What the level's views say on the real level scenes: the lose view names why the bomb went off, the
// win view shows the countdown left at the defusal, and the multimeter's big display and the rig's small
// readout show the reading of the rig the player holds the multimeter on, and only then.

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bomb/BombRig.h"
#include "components/ActiveElement.h"
#include "components/WireComponent.h"
#include "components/WireContainer.h"
#include "level/InGameMenu.h"
#include "platform/Engine.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class OutcomeViewsTest : public ::testing::Test {
public:  // the table rows act on the fixture
    void open(const std::string& scene) {
        ASSERT_TRUE(world.loadSceneNow(scene)) << world.lastLoadError();
        frame();
        ASSERT_EQ(world.errorCount(), 0);
    }
    void frame() { world.step(kFrame); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    BombRig& rig(const char* name = "LevelRig") { return *world.find(name)->getComponent<BombRig>(); }
    InGameMenu& menu() { return *world.find("LevelMenu")->getComponent<InGameMenu>(); }
    fl::GameObject& object(const std::string& path) {
        fl::GameObject* o = world.findPath(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    std::string text(const std::string& path) { return object(path).getComponent<fl::Text>()->text(); }

    // A segment of wire `id` that the cutters may cut.
    WireComponent* cuttable(int id, const char* rigName = "LevelRig") {
        for (fl::GameObject* w : rig(rigName).BombWiresGroup->children()) {
            const auto* c = w->getComponent<WireContainer>();
            if (!c || c->id != id) continue;
            for (fl::GameObject* s : w->children())
                if (auto* seg = s->getComponent<WireComponent>(); seg && seg->endSegmentRuleAllows()) return seg;
        }
        ADD_FAILURE() << "no cuttable segment on wire " << id;
        return nullptr;
    }
    void cut(int id) {
        WireComponent* s = cuttable(id);
        ASSERT_NE(s, nullptr);
        s->ActionCut(&s->gameObject());
    }
    void use(int id) {
        for (fl::GameObject* e : rig().BombInteractableObjectsGroup->children())
            if (auto* a = e->getComponent<ActiveElement>(); a && a->id == id) return a->use();
        FAIL() << "no element " << id;
    }

    fl::LogCapture log{true};
    fl::World world{fl::Content(FUSELAB_CONTENT_DIR)};
};

const char* kCause = "LevelMenu/LooseView/LooseUI/Cause";
const char* kTimeLeft = "LevelMenu/WinView/TimeLeft";

TEST_F(OutcomeViewsTest, TheLoseViewNamesWhyTheBombWentOff) {
    struct Row {
        const char* scene;
        std::function<void(OutcomeViewsTest&)> act;
        const char* line;
    };
    const std::vector<Row> rows = {
        {"Level_1", [](OutcomeViewsTest& t) { t.rig().BombTimer = 0.001f; }, "The timer ran out."},
        {"Level_5", [](OutcomeViewsTest& t) { t.cut(5); }, "A wrong wire was cut."},
        {"Level_4", [](OutcomeViewsTest& t) { t.use(1); }, "A trap was triggered."},
        {"Level_2", [](OutcomeViewsTest& t) { t.rig().JammerActivationWindow = 0.001f; },
         "A radio band was not jammed in time."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scene);
        open(row.scene);
        EXPECT_FALSE(object(kCause).activeSelf()) << "no line before an explosion";
        row.act(*this);
        frame();
        ASSERT_EQ(rig().lastOutcome, 2);
        EXPECT_TRUE(object(kCause).activeSelf());
        EXPECT_EQ(text(kCause), row.line);
        // The line comes with the lose view's controls.
        EXPECT_FALSE(object(kCause).activeInHierarchy());
        frames(130);
        EXPECT_TRUE(object(kCause).activeInHierarchy());
        EXPECT_EQ(text(kCause), row.line);
        EXPECT_EQ(world.errorCount(), 0);
    }
}

TEST_F(OutcomeViewsTest, TheWinViewShowsTheTimeLeftAtTheDefusal) {
    struct Row {
        const char* scene;
        int wire;
        float timer;
        const char* line;  // nullptr: no line, the bomb has no timer
    };
    const std::vector<Row> rows = {
        {"Level_1", 1, 42.7f, "Time left: 0:42"},
        {"Level_1", 1, 125.2f, "Time left: 2:05"},
        {"Level_1", 1, 0.9f, "Time left: 0:00"},
        {"Level_16", 1, 42.7f, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.scene) + " at " + std::to_string(row.timer));
        open(row.scene);
        EXPECT_FALSE(object(kTimeLeft).activeSelf());
        // One frame's time comes off before the pass sees the cut.
        rig().BombTimer = row.timer + kFrame;
        cut(row.wire);
        frame();
        ASSERT_EQ(rig().lastOutcome, 1);
        ASSERT_TRUE(object("LevelMenu/WinView").getComponent<fl::Canvas>()->enabled());
        if (!row.line) {
            EXPECT_FALSE(object(kTimeLeft).activeSelf());
            continue;
        }
        EXPECT_TRUE(object(kTimeLeft).activeSelf());
        EXPECT_EQ(text(kTimeLeft), row.line);
        // The stopped rig's countdown stands still, and the line with it.
        frames(120);
        EXPECT_EQ(text(kTimeLeft), row.line);
    }
}

// The reading on the big display: a blank for readings below ten, two decimals, a flicker of 0.01 at most.
float shownVolts(const std::string& shown) {
    EXPECT_FALSE(shown.empty());
    return std::strtof(shown.c_str(), nullptr);
}

TEST_F(OutcomeViewsTest, TheMultimetersDisplayShowsTheRigsReadingAndTheReadoutOnlyWithTheMultimeter) {
    open("Level_1");
    const std::string display = "LevelMenu/MultiMeterCanvas/MultimeterPanel/Display";
    const std::string readout = "LevelMenu/MultimeterReadout/Reading";
    ASSERT_EQ(rig().MulticetOutputElement.get(), &object(readout));
    menu().ChangeTool(1);
    frames(2);
    EXPECT_EQ(text(display), " 0.00");
    EXPECT_EQ(text(readout), "0V");
    // The probes on two wires' segments.
    WireComponent* a = cuttable(1);
    WireComponent* b = cuttable(2);
    ASSERT_TRUE(a && b);
    a->potential = 1.5f;
    b->potential = 3.25f;
    rig().multicet_mesure_one = &a->gameObject();
    rig().multicet_mesure_two = &b->gameObject();
    frames(2);
    EXPECT_FLOAT_EQ(rig().multicet_result, 4.75f);
    EXPECT_EQ(text(readout), "4.75V");
    EXPECT_NEAR(shownVolts(text(display)), 4.75f, 0.0101f) << text(display);
    EXPECT_EQ(text(display)[0], ' ');
    // A new reading reaches the display within its refresh second.
    b->potential = 10.5f;
    frames(65);
    EXPECT_NEAR(shownVolts(text(display)), 12.0f, 0.0101f) << text(display);
    // Another tool: the small readout goes blank, and comes back with the multimeter.
    menu().ChangeTool(0);
    frame();
    EXPECT_EQ(text(readout), "");
    frames(30);
    EXPECT_EQ(text(readout), "");
    menu().ChangeTool(1);
    frame();
    EXPECT_EQ(text(readout), "12V");
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(OutcomeViewsTest, InTheTrainingOnlyTheHeldRigsReadoutReads) {
    // Bomb 3 starts with the multimeter in its own hand, but the player holds the cutters on bomb 4.
    open("TrainingRigs");
    frames(3);
    ASSERT_EQ(menu().GameControllerRig.get(), world.find("Bomb4"));
    ASSERT_EQ(rig("Bomb4").ToolsMode, 0);
    ASSERT_EQ(rig("Bomb3").ToolsMode, 1);
    EXPECT_EQ(text("LevelMenu/MultimeterReadout/Probes"), "");
    EXPECT_EQ(text("LevelMenu/MultimeterReadout/Reading"), "");
    // The menu hands over to bomb 3: its readout reads.
    menu().bomb3 = true;
    frames(2);
    EXPECT_EQ(text("LevelMenu/MultimeterReadout/Probes"), "0V");
    EXPECT_EQ(text("LevelMenu/MultimeterReadout/Reading"), "");
}

} // namespace
