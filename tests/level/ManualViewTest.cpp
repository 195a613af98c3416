// The field manual in a level: the real Level_1 scene and level menu with fixture pages. Opened from the
// HUD and the pause view through the pointer path, it covers the bomb without pausing the clock or
// moving the framed bomb, scrolls by wheel and drag within its length on wide and upright screens,
// closes with its button and with Escape, greys its buttons out without a page, reports a broken page
// once, and after an explosion quotes the paragraph the lose cause points to.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "bomb/BombRig.h"
#include "level/BombFraming.h"
#include "level/InGameMenu.h"
#include "level/ManualView.h"
#include "platform/Engine.h"

namespace {

namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60.0f;

// The game's content folder with a manual folder of the test's own: everything else is linked.
class LinkedContent {
public:
    // The process id and the test's own name go into the folder name, so tests running side by
    // side do not share a folder. Anything left under that name is removed first, because creating
    // a link that already exists would throw.
    LinkedContent() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() /
                ("fuselab-manual-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "." + info->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "manual");
        // The manual folder is skipped because page() writes into it. If it were a link like the
        // rest, the fixture pages would land in the real content folder.
        for (const auto& entry : fs::directory_iterator(FUSELAB_CONTENT_DIR))
            if (entry.path().filename() != "manual") fs::create_symlink(entry.path(), root_ / entry.path().filename());
    }
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor. remove_all deletes the links themselves and does not follow them, so the real
    // content stays.
    ~LinkedContent() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Call it before load(), since the view has already read its page by the time load() returns.
    // The stream is a temporary, so the file is flushed and closed at the end of the statement.
    void page(const std::string& scene, const std::string& json) const {
        std::ofstream(root_ / "manual" / (scene + ".json"), std::ios::binary) << json;
    }
    fl::Content content() const { return fl::Content(root_); }

private:
    fs::path root_;
};

// A page whose paragraphs fill `count` screens' worth of lines or fewer, with a paragraph per cause.
std::string pageJson(int paragraphs, const std::string& sentence = "Cut the red wire and leave the others alone.") {
    std::string p;
    for (int i = 0; i < paragraphs; ++i) {
        std::string text;
        for (int k = 0; k < 6; ++k) text += sentence + " ";
        p += std::string(i ? "," : "") + R"({"id": "p)" + std::to_string(i) + R"(", "text": ")" + text + R"("})";
    }
    std::string causes;
    const char* names[] = {"time_up", "wrong_wire", "trap_element", "band_missed", "wrong_answer", "lid_opened"};
    // Causes go round the paragraphs in turn: with two, time_up points to p0, wrong_wire to p1 and
    // trap_element to p0 again, while with six each cause has a paragraph to itself.
    for (int i = 0; i < 6; ++i)
        causes += std::string(i ? "," : "") + "\"" + names[i] + "\": \"p" + std::to_string(i % paragraphs) + "\"";
    return R"({"title": "Level 1: one minute, one wire", "paragraphs": [)" + p + R"(], "solution": ["tool 0", "tap wire 1"],
               "causes": {)" + causes + "}}";
}

class ManualViewTest : public ::testing::Test {
protected:
    // Screen size and preferences are set before the scene loads, so its first frames already see
    // them. A second call in the same test fetches menu and view anew from the reloaded scene. A
    // failed assertion in here only leaves this helper, and the test itself carries on.
    void load(fl::Vec2 screen = {1280, 720}) {
        world.inputFeed().setScreenSize(screen);
        world.prefs().setInt("currentLevel", 1);
        world.prefs().setInt("lastUnlockedLevel", 1);
        ASSERT_TRUE(world.loadSceneNow("Level_1")) << world.lastLoadError();
        frames(2);
        menu = world.find("LevelMenu")->getComponent<InGameMenu>();
        ASSERT_NE(menu, nullptr);
        view = world.findPath("LevelMenu/FieldManual/ManualPage/ManualSheet")->getComponent<ManualView>();
        ASSERT_NE(view, nullptr);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(kFrame);
    }
    fl::UIEvents& ui() { return world.service<fl::UIEvents>(); }
    // A player's tap on the button bound to `operation`, through the pointer path.
    void press(const std::string& operation) {
        // A button that is covered or greyed out gives no point, so a test using press() also
        // proves that a player could have reached the button.
        const auto point = ui().buttonPoint(operation);
        ASSERT_TRUE(point.has_value()) << "no reachable button for " << operation;
        tapAt(*point);
    }
    // Press and release each get a frame of their own, so the interface sees the pointer go down
    // before it comes up. A tap therefore costs two frames of game time.
    void tapAt(fl::Vec2 p) {
        world.inputFeed().pointerPress(p);
        world.step(kFrame);
        world.inputFeed().pointerRelease(p);
        world.step(kFrame);
    }
    void drag(fl::Vec2 from, fl::Vec2 to, int steps = 10) {
        world.inputFeed().pointerPress(from);
        world.step(kFrame);
        for (int i = 1; i <= steps; ++i) {
            // Moves in equal parts of the way: with ten steps, i = 5 lies halfway and i = 10
            // exactly on the target. The count starts at 1 because the press already stands on the
            // starting point.
            world.inputFeed().pointerMove(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
            world.step(kFrame);
        }
        world.inputFeed().pointerRelease(to);
        world.step(kFrame);
    }
    // Negative amounts move towards the end of the page and positive ones back to its top.
    void wheel(float amount) {
        world.inputFeed().scroll({0.0f, amount});
        world.step(kFrame);
    }
    void key(const char* name) {
        world.inputFeed().keyPress(name);
        world.step(kFrame);
        world.inputFeed().keyRelease(name);
        world.step(kFrame);
    }
    BombRig& rig() { return *menu->rig(); }
    // Looks at the canvas, not at the view's isOpen, so that the tests can hold what is drawn
    // against what the view believes.
    bool pageShown() { return world.findPath("LevelMenu/FieldManual/ManualPage")->getComponent<fl::Canvas>()->enabled(); }
    bool hintShown() { return world.findPath("LevelMenu/FieldManual/ManualHint")->getComponent<fl::Canvas>()->enabled(); }
    fl::Button& button(const char* path) { return *world.findPath(path)->getComponent<fl::Button>(); }
    fl::RectTransform& rect(const char* path) {
        return *world.findPath(std::string("LevelMenu/FieldManual/ManualPage/ManualSheet/ManualColumn/") + path)
                    ->getComponent<fl::RectTransform>();
    }
    // The order is HUD, pause, win, lose, and kHud and kPause below rely on it.
    std::vector<bool> views() {
        return {menu->in_game_ui->enabled(), menu->pause_menu->enabled(), menu->winView->enabled(), menu->looseView->enabled()};
    }

    // Member order matters from here on: world is built from linked.content(), so the folder must
    // exist first, and reverse destruction takes the world down before its files and the log
    // capture go away.
    fl::LogCapture log{true};
    LinkedContent linked;
    fl::World world{linked.content()};
    InGameMenu* menu = nullptr;
    ManualView* view = nullptr;
};

const std::vector<bool> kHud{true, false, false, false};
const std::vector<bool> kPause{false, true, false, false};

TEST_F(ManualViewTest, WithoutAPageItsButtonsAreGreyedOutAndNothingOpens) {
    load();
    EXPECT_EQ(world.errorCount(), 0);
    EXPECT_EQ(view->page(), nullptr);
    EXPECT_FALSE(button("LevelMenu/InGameUI/ManualButton").interactable);
    EXPECT_FALSE(button("LevelMenu/PauseMenu/Panel/PauseManualButton").interactable);
    EXPECT_FALSE(ui().buttonPoint("OpenManual").has_value());
    // press() cannot serve here, as it fails on a button without a reachable point. The tap goes
    // to the middle of the button's rectangle instead, to show that touching the greyed button
    // does nothing.
    tapAt(world.findPath("LevelMenu/InGameUI/ManualButton")->getComponent<fl::RectTransform>()->rect().center());
    EXPECT_FALSE(pageShown());
    EXPECT_FALSE(view->isOpen);
}

TEST_F(ManualViewTest, ABrokenPageIsReportedOnceAndTheLevelPlaysOnWithoutIt) {
    // The solution is a string where a list is expected, and everything else is valid, so the
    // reported message can name that field alone.
    linked.page("Level_1", R"({"title": "T", "paragraphs": [{"id": "a", "text": "x"}], "solution": "tap wire 1"})");
    load();
    EXPECT_EQ(world.errorCount(), 1);
    EXPECT_TRUE(log.contains("manual/Level_1.json: solution: expected a list, got a string; the level goes on without its manual page"));
    EXPECT_EQ(view->page(), nullptr);
    EXPECT_FALSE(button("LevelMenu/InGameUI/ManualButton").interactable);
    frames(30);
    EXPECT_EQ(world.errorCount(), 1) << "said once";
    EXPECT_LT(rig().BombTimer, 60.0f);
}

TEST_F(ManualViewTest, OpensOverTheRunningGameWithoutMovingTheBombAndEscapeClosesIt) {
    linked.page("Level_1", pageJson(2));
    load();
    // These two are references and follow the live scene, whereas the three values taken below are
    // copies from before the page opens. Making the copies references would compare the scene with
    // itself.
    const BombFraming& framing = *menu->gameObject().getComponent<BombFraming>();
    const fl::Camera& camera = *rig().CameraObject.get();
    frames(30);  // past the first framing's glide
    const fl::Vec3 cameraAt = camera.transform().localPosition();
    const fl::Vec3 shift = camera.lensShift;
    const std::vector<fl::Rect> obstacles = framing.obstacles();

    press("OpenManual");
    ASSERT_TRUE(view->isOpen);
    EXPECT_TRUE(pageShown());
    EXPECT_EQ(views(), kHud);
    EXPECT_EQ(world.findPath("LevelMenu/FieldManual/ManualPage/ManualSheet/ManualColumn/ManualHeader/ManualTitle")
                  ->getComponent<fl::Text>()->text(),
              "Level 1: one minute, one wire");
    // The clock goes on.
    EXPECT_FALSE(rig().Pause);
    // Read after the page has opened, since the tap itself takes two frames. Sixty frames are then
    // one second, and the tolerance of 0.05 allows for three frames.
    const float before = rig().BombTimer;
    frames(60);
    EXPECT_NEAR(rig().BombTimer, before - 1.0f, 0.05f);
    // The bomb stays where it was framed.
    frames(30);
    // The page must not count as something the framing has to avoid, or the bomb would glide aside
    // behind it. The comparisons are exact because nothing should have moved at all.
    EXPECT_EQ(framing.obstacles(), obstacles);
    EXPECT_EQ(camera.transform().localPosition(), cameraAt);
    EXPECT_EQ(camera.lensShift, shift);
    // A press anywhere on the page belongs to the page, not to the bomb.
    const fl::Vec2 centre(640, 360);
    EXPECT_EQ(ui().hitTest(centre), &view->gameObject());
    world.inputFeed().pointerPress(centre);
    world.step(kFrame);
    // Checked while the pointer is still down, before the release below ends the press.
    EXPECT_TRUE(world.input().pointerClaimed());
    world.inputFeed().pointerRelease(centre);
    frames(2);
    EXPECT_FALSE(ui().buttonPoint("PauseGame").has_value()) << "the HUD's pause button lies under the page";

    // Escape has two possible uses here, closing the page and pausing. The open page takes it
    // first, so one key press must not do both.
    key("Escape");
    EXPECT_FALSE(view->isOpen);
    EXPECT_FALSE(pageShown());
    EXPECT_EQ(views(), kHud) << "Escape closed the page and did not pause";
    EXPECT_FALSE(rig().Pause);
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(ManualViewTest, FromThePauseViewItClosesBackToThePauseView) {
    linked.page("Level_1", pageJson(2));
    load();
    press("PauseGame");
    ASSERT_EQ(views(), kPause);
    press("OpenManual");
    EXPECT_TRUE(view->isOpen);
    EXPECT_EQ(views(), kPause);
    // The page neither sets nor clears the pause, which is why the clock runs on when it is opened
    // from the HUD and stands still when it is opened from here.
    EXPECT_TRUE(rig().Pause) << "the page leaves the pause as it was";
    press("CloseManual");
    EXPECT_FALSE(view->isOpen);
    EXPECT_EQ(views(), kPause);
    press("OpenManual");
    key("Escape");
    EXPECT_FALSE(view->isOpen);
    EXPECT_EQ(views(), kPause) << "Escape closed the page first";
}

TEST_F(ManualViewTest, ALongPageScrollsByWheelAndDragWithinItsLengthOnWideAndUprightScreens) {
    linked.page("Level_1", pageJson(12));
    // The second round reloads the level in the same world, so the scroll position and the
    // pointers of the first round do not carry over. The page file is written once and read by
    // both loads.
    for (const fl::Vec2 screen : {fl::Vec2(1280, 720), fl::Vec2(720, 1280)}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(screen.x)) + "x" + std::to_string(static_cast<int>(screen.y)));
        load(screen);
        press("OpenManual");
        ASSERT_TRUE(view->isOpen);
        const fl::Canvas& canvas = *world.findPath("LevelMenu/FieldManual/ManualPage")->getComponent<fl::Canvas>();
        const fl::Text& body = *view->bodyText.get();
        // Legible: at least 24 pixels high, every line within the column, the column on the screen.
        EXPECT_GE(static_cast<float>(body.fontSize) * canvas.scale(), 24.0f);
        const fl::Rect column = rect("ManualViewport").rect();
        EXPECT_GE(column.x, 0.0f);
        EXPECT_LE(column.x + column.width, screen.x);
        const fl::Rect header = rect("ManualHeader").rect();
        // Screen y grows upwards, so the top edge of a rectangle is y plus height.
        EXPECT_NEAR(header.y + header.height, screen.y, 0.5f) << "the title bar tops the screen";
        // The number of characters that fit is the column width divided by the width of one
        // character, which is charWidth as a share of the font size. For example, a width of 600
        // at size 20 and a share of 0.5 would give 60. Both sides are in canvas units, hence
        // localRect. Line lengths below are counted in bytes, which equals characters because the
        // fixture text is plain ASCII.
        const float columns = rect("ManualViewport/ManualBody").localRect().width / (static_cast<float>(body.fontSize) * view->charWidth);
        size_t longest = 0;
        for (const std::string& line : view->bodyLines()) longest = std::max(longest, line.size());
        EXPECT_LE(static_cast<float>(longest), columns);
        EXPECT_GT(longest, 30u) << "the lines use the column";
        const float maxScroll = view->maxScroll();
        ASSERT_GT(maxScroll, 0.0f) << "twelve paragraphs are longer than a screen";
        const float bodyTop = rect("ManualViewport/ManualBody").rect().y + rect("ManualViewport/ManualBody").rect().height;

        wheel(-1.0f);
        EXPECT_FLOAT_EQ(view->scroll, view->wheelStep);
        const float fov = rig().CameraFieldOfView;
        wheel(-2.0f);
        EXPECT_FLOAT_EQ(view->scroll, 3.0f * view->wheelStep);
        EXPECT_EQ(rig().CameraFieldOfView, fov) << "the wheel scrolls the page, not the bomb's zoom";
        // The scroll value is in canvas units and the rectangle in pixels, so three wheel steps
        // have to be scaled before they are compared with the movement on screen.
        EXPECT_NEAR(rect("ManualViewport/ManualBody").rect().y + rect("ManualViewport/ManualBody").rect().height,
                    bodyTop + 3.0f * view->wheelStep * canvas.scale(), 0.5f)
            << "the body moves up with the scroll";
        // A drag pulls the page the way the finger goes.
        const float at = view->scroll;
        drag({screen.x * 0.5f, screen.y * 0.3f}, {screen.x * 0.5f, screen.y * 0.3f + 200.0f});
        // A drag of 200 pixels at a canvas scale of 2 would scroll by 100 units. The page must be
        // long enough for three wheel steps plus this drag to stay below maxScroll, or the clamp
        // would cut the distance short.
        EXPECT_NEAR(view->scroll, at + 200.0f / canvas.scale(), 0.5f);
        EXPECT_TRUE(view->isOpen) << "a drag on the page is no click on anything";
        // Far more than the page holds, so the result shows the clamp at the end. The wheel back
        // by the same amount does so for the top.
        wheel(-1000.0f);
        EXPECT_FLOAT_EQ(view->scroll, maxScroll);
        drag({screen.x * 0.5f, screen.y * 0.1f}, {screen.x * 0.5f, screen.y * 0.7f});
        EXPECT_FLOAT_EQ(view->scroll, maxScroll) << "no further than the last line";
        wheel(1000.0f);
        EXPECT_FLOAT_EQ(view->scroll, 0.0f);
        press("CloseManual");
        EXPECT_FALSE(view->isOpen);
        // Opened again it starts at the top.
        wheel(-2.0f);
        press("OpenManual");
        EXPECT_FLOAT_EQ(view->scroll, 0.0f);
        EXPECT_EQ(world.errorCount(), 0);
    }
}

TEST_F(ManualViewTest, AnExplosionClosesThePageAndTheLoseViewQuotesTheParagraphOfItsCause) {
    // With six paragraphs each cause has its own, and time_up points to the first.
    linked.page("Level_1", pageJson(6));
    load();
    press("OpenManual");
    ASSERT_TRUE(view->isOpen);
    // The clock runs out while the player reads.
    for (int i = 0; i < 62 * 60 && rig().lastOutcome == 0; ++i) world.step(kFrame);
    // The loop above stops as soon as an outcome is set and gives up after 62 * 60 frames, 62
    // seconds, which leaves two seconds beyond the minute on the clock. Outcome 2 is the
    // explosion, and 0 means the level is still undecided.
    ASSERT_EQ(rig().lastOutcome, 2);
    frames(2);
    EXPECT_FALSE(view->isOpen);
    EXPECT_FALSE(pageShown());
    EXPECT_TRUE(menu->looseView->enabled());
    EXPECT_FALSE(hintShown()) << "not before the lose view's controls";
    // These 150 frames are two and a half seconds, time for the lose view to bring up its
    // controls. The hint appears with them, so it is expected hidden before this wait and shown
    // after it.
    frames(150);
    ASSERT_TRUE(menu->LooseUI.get()->activeInHierarchy());
    const std::string cause = rig().explodeCause();
    const fl::Text& hint = *view->hintText.get();
    if (cause.empty()) {
        // No cause known: nothing to point to.
        EXPECT_FALSE(hintShown());
    } else {
        EXPECT_EQ(cause, "time_up");
        EXPECT_TRUE(hintShown());
        EXPECT_EQ(hint.text(), "From the manual: " + view->page()->paragraphForCause("time_up")->text);
    }
    EXPECT_EQ(world.errorCount(), 0);
}

} // namespace
