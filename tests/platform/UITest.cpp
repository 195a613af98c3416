// The user interface: layout by anchors, clicks through bindings, canvas order, sliders, drags, and the
// pointer claim that keeps a press on a control away from the game.

#include <functional>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/UI.h"
#include "sim/Controls.h"
#include "support/TestContent.h"

namespace {

// What buttons and sliders call.
class UiTestProbe : public fl::Component {
public:
    // The names given to op are the ones scene files use in calls such as "UiTestProbe.Pick(1)".
    // Renaming one here means changing the JSON strings in the tests as well.
    static void reflect(fl::ClassBuilder<UiTestProbe>& c) {
        c.op("Pick", &UiTestProbe::Pick).op("Volume", &UiTestProbe::Volume).op("Ping", &UiTestProbe::Ping)
            .op("Say", &UiTestProbe::Say);
    }
    // These operations append or count rather than keep the last value, so a test can check the
    // order of calls and notice one made twice.
    void Pick(int n) { picks.push_back(n); }
    void Volume(float v) { volumes.push_back(v); }
    void Ping() { ++pings; }
    void Say(const std::string& s) { said.push_back(s); }
    std::vector<int> picks;
    std::vector<float> volumes;
    std::vector<std::string> said;
    int pings = 0;
};
FL_REGISTER_COMPONENT(UiTestProbe);

// A game component reading the pointer as the bomb rig does, in its per-frame step.
class UiTestWatcher : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<UiTestWatcher>&) {}
    // Running totals over the life of the component. Except for maxTouches, which is a peak, they
    // count frames: a press held for three frames can add three to helds.
    int downs = 0, helds = 0, ups = 0, claimedUps = 0, maxTouches = 0;

protected:
    // Runs inside world.step, so it sees the input as a game component would in that frame. A
    // press on a control has to be claimed before this point, or downs would already have counted
    // it.
    void update() override {
        const fl::Input& in = world().input();
        downs += in.pointerDown();
        helds += in.pointerHeld();
        ups += in.pointerUp();
        claimedUps += in.claimedPointerUp();
        // touchCount leaves out claimed fingers, so the peak tells whether two fingers were ever
        // visible to the game together, which it would read as a pinch.
        maxTouches = std::max(maxTouches, in.touchCount());
    }
};
FL_REGISTER_COMPONENT(UiTestWatcher);

// A draggable panel, as the tool panels are: it follows the pointer.
class UiTestPanel : public fl::Component, public fl::DragHandler {
public:
    static void reflect(fl::ClassBuilder<UiTestPanel>&) {}
    // kind is 'b', 'd' or 'e' for begin, drag and end. The event is stored by value, so positions
    // and deltas can be compared after the gesture is over.
    struct Event { char kind; fl::PointerEvent e; };
    std::vector<Event> events;
    void onBeginDrag(const fl::PointerEvent& e) override { events.push_back({'b', e}); }
    void onDrag(const fl::PointerEvent& e) override {
        events.push_back({'d', e});
        // Puts the pivot under the pointer without keeping the offset of the grab. With the zero
        // pivot from rectFields, the panel's bottom left corner jumps to the pointer, and its
        // children move with it.
        gameObject().getComponent<fl::RectTransform>()->setPosition(e.position);
    }
    void onEndDrag(const fl::PointerEvent& e) override { events.push_back({'e', e}); }
};
FL_REGISTER_COMPONENT(UiTestPanel);

// A rectangle anchored at the canvas's bottom left: x, y, width, height in pixels.
std::string rectFields(float x, float y, float w, float h) {
    // Doubled braces are fmt's escape for literal ones; the four single pairs take the numbers.
    // With both anchors and the pivot at zero, anchoredPosition is the bottom left corner measured
    // from the parent's bottom left corner.
    return fmt::format(R"({{"type": "RectTransform", "fields": {{"anchorMin": [0, 0, 0], "anchorMax": [0, 0, 0],
        "pivot": [0, 0, 0], "anchoredPosition": [{}, {}, 0], "sizeDelta": [{}, {}, 0]}}}})", x, y, w, h);
}

// Builds a 200 by 100 button with one binding on Target. x and y count from the parent's corner,
// so a child at 0, 0 covers the same corner as its parent. extra is pasted in after the components
// array and must bring its own leading comma, as in `, "children": [...]`.
std::string button(const std::string& name, float x, float y, const std::string& call, const std::string& extra = "") {
    return fmt::format(R"({{"name": "{}", "components": [{}, {{"type": "Image"}},
        {{"type": "Button", "fields": {{"onClickTargets": ["Target"], "onClickCalls": ["{}"]}}}}]{}}})",
                       name, rectFields(x, y, 200, 100), call, extra);
}

// The fixed part ends in a comma, so canvases must hold at least one JSON object, with commas
// between several. Target and Watcher are needed by probe() and watcher().
std::string scene(const std::string& canvases) {
    return R"({"objects": [{"name": "Target", "components": [{"type": "UiTestProbe"}]},
                           {"name": "Watcher", "components": [{"type": "UiTestWatcher"}]},)" +
           canvases + "]}";
}

// children is pasted between square brackets: a comma-separated list of objects without brackets
// of its own.
std::string canvas(const std::string& name, int order, const std::string& children) {
    return fmt::format(R"({{"name": "{}", "components": [{{"type": "Canvas", "fields": {{"sortingOrder": {}}}}},
        {{"type": "RectTransform"}}], "children": [{}]}})", name, order, children);
}

// GoogleTest builds a new fixture for each test, so worlds, logs and content do not carry over
// from one test to the next. Within a test, load() may be called repeatedly on the same world.
class UITest : public ::testing::Test {
protected:
    // One step of a sixtieth of a second. Tests of timed effects count these, so 15 frames are a
    // quarter of a second.
    void frame() { world.step(1.0f / 60.0f); }
    // Press and release go into separate frames, so the watcher can see a down in the first and an
    // up in the second.
    void tap(fl::Vec2 p) {
        world.inputFeed().pointerPress(p);
        frame();
        world.inputFeed().pointerRelease(p);
        frame();
    }
    // Each load replaces the scene, giving a new probe with empty lists; references taken from the
    // earlier scene must not be used afterwards. The ASSERT leaves only this helper, not the
    // calling test, when loading fails.
    void load(const std::string& json) {
        content.scene("Ui", json);
        ASSERT_TRUE(world.loadSceneNow("Ui")) << world.lastLoadError();
        frame();
    }
    // Looked up anew on each call, so it stays right after a reload. The result is dereferenced
    // unchecked, so the scene must contain Target.
    UiTestProbe& probe() { return *world.find("Target")->getComponent<UiTestProbe>(); }
    UiTestWatcher& watcher() { return *world.find("Watcher")->getComponent<UiTestWatcher>(); }
    // The path names objects from the root down, such as "Hud/Panel/Tool". Both the object and its
    // component must exist, since neither pointer is checked.
    template <typename T>
    T& on(const std::string& path) { return *world.findPath(path)->getComponent<T>(); }

    // The order of these members matters. world is built from content, so content must be declared
    // first; members are destroyed in reverse, so world also goes before the content and the log.
    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
};

TEST_F(UITest, ATapOnAButtonCallsItsBindingsOnceWithTheirArguments) {
    // The second raw string uses the ~ delimiter because the Say call contains a parenthesis
    // followed by a quote, which would end a plain raw string early.
    load(scene(canvas("Hud", 0, R"({"name": "Tool", "components": [)" + rectFields(100, 100, 200, 100) +
                                    R"~(, {"type": "Image"}, {"type": "Button", "fields": {
        "onClickTargets": ["Target", "Target", "Target"],
        "onClickCalls": ["UiTestProbe.Pick(1)", "UiTestProbe.Ping", "UiTestProbe.Say(wire 3 (red))"]}}]})~")));
    EXPECT_EQ(world.errorCount(), 0);
    tap({150, 150});
    EXPECT_EQ(probe().picks, std::vector<int>{1});
    EXPECT_EQ(probe().pings, 1);
    // The argument runs to the outer closing parenthesis, so the inner pair around "red" is kept
    // as text.
    EXPECT_EQ(probe().said, std::vector<std::string>{"wire 3 (red)"});

    // Press on the button, release away from it: no click. Press away, release on it: none either.
    world.inputFeed().pointerPress({150, 150});
    frame();
    world.inputFeed().pointerRelease({600, 600});
    frame();
    world.inputFeed().pointerPress({600, 600});
    frame();
    world.inputFeed().pointerRelease({150, 150});
    frame();
    // Still the one pick from the tap: a click needs both its press and its release on the button.
    EXPECT_EQ(probe().picks.size(), 1u);

    // A press and release fed within one frame is a click too.
    world.inputFeed().pointerPress({299, 199});
    // The button spans 100 to 300 across and 100 to 200 up, so this point is also just inside its
    // far corner.
    world.inputFeed().pointerRelease({299, 199});
    frame();
    EXPECT_EQ(probe().picks.size(), 2u);
}

TEST_F(UITest, TheHigherCanvasAndTheLaterSiblingWin) {
    // "Back" comes later in the scene but has the lower sorting order; inside it, B2 is the later sibling
    // and C1's child sits over its parent.
    load(scene(canvas("Front", 5, button("F", 100, 100, "UiTestProbe.Pick(5)")) + "," +
               canvas("Back", 0,
                      button("B0", 150, 150, "UiTestProbe.Pick(0)") + "," + button("B1", 600, 100, "UiTestProbe.Pick(1)") +
                          "," + button("B2", 650, 150, "UiTestProbe.Pick(2)") + "," +
                          button("C1", 100, 400, "UiTestProbe.Pick(3)",
                                 ", \"children\": [" + button("C2", 0, 0, "UiTestProbe.Pick(4)") + "]"))));
    ASSERT_EQ(world.errorCount(), 0);
    // F spans 100 to 300 by 100 to 200 and B0 150 to 350 by 150 to 250, so both contain this
    // point. F wins with order 5 against 0, although its canvas comes first in the scene.
    tap({200, 180});  // F and B0 overlap
    tap({700, 180});  // B1 and B2 overlap
    tap({120, 420});  // C1 and its child C2 (at C1's bottom left, same size)
    // x 320 is past F's right edge at 300 but inside B0, which reaches 350. This shows that the
    // front canvas blocks presses just where it has a control.
    tap({320, 180});  // only B0
    EXPECT_EQ(probe().picks, (std::vector<int>{5, 2, 4, 0}));

    // Disabling the front canvas uncovers the button behind it.
    on<fl::Canvas>("Front").setEnabled(false);
    tap({200, 180});
    EXPECT_EQ(probe().picks.back(), 0);
}

TEST_F(UITest, InactiveDisabledOrNonInteractableButtonsAreNotClicked) {
    using Change = std::function<void(fl::World&)>;
    // Finds the button by path on each use, because every case loads the scene again and a stored
    // pointer would belong to the previous one.
    auto buttonOf = [](fl::World& w) { return w.findPath("Hud/Panel/Tool")->getComponent<fl::Button>(); };
    // clicked and caught are separate because a press can be kept from the game without clicking
    // anything, as the non-interactable case shows.
    struct Case {
        const char* what;
        Change change;
        bool clicked;
        bool caught;  // the press is kept from the game
    };
    // The first case changes nothing. It shows that the tap does reach the button, so a missing
    // click in the later cases comes from their change.
    const std::vector<Case> cases = {
        {"as built", [](fl::World&) {}, true, true},
        {"object inactive", [](fl::World& w) { w.findPath("Hud/Panel/Tool")->setActive(false); }, false, false},
        {"parent inactive", [](fl::World& w) { w.findPath("Hud/Panel")->setActive(false); }, false, false},
        {"canvas disabled", [](fl::World& w) { w.findPath("Hud")->getComponent<fl::Canvas>()->setEnabled(false); }, false, false},
        {"button disabled", [&](fl::World& w) { buttonOf(w)->setEnabled(false); }, false, false},
        // A greyed-out button still covers what is behind it.
        {"not interactable", [&](fl::World& w) { buttonOf(w)->interactable = false; }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Panel is stretched over the whole canvas, so Tool's coordinates are still screen pixels.
        // It has no Image, and a press on its bare area goes through to the game, which the
        // inactive-button case depends on.
        load(scene(canvas("Hud", 0, R"({"name": "Panel", "components": [{"type": "RectTransform", "fields": {
            "anchorMin": [0, 0, 0], "anchorMax": [1, 1, 0], "sizeDelta": [0, 0, 0]}}], "children": [)" +
                                        button("Tool", 100, 100, "UiTestProbe.Pick(1)") + "]}")));
        // Applied after load has already run a frame, so the cases test a change to a live scene,
        // not a starting state.
        c.change(world);
        tap({150, 150});
        EXPECT_EQ(probe().picks.size(), c.clicked ? 1u : 0u);
        EXPECT_EQ(watcher().downs, c.caught ? 0 : 1) << "presses the game saw";
        EXPECT_EQ(watcher().ups, c.caught ? 0 : 1);
    }
}

TEST_F(UITest, ASliderFollowsThePointerAndCallsItsBindingsOnlyWhenTheValueChanges) {
    // The track is 400 pixels wide and starts at x 100, so a pointer at x stands for (x - 100) /
    // 400 of the range.
    auto slider = [](const std::string& name, const std::string& fields) {
        return R"({"name": ")" + name + R"(", "components": [)" + rectFields(100, 300, 400, 40) +
               R"(, {"type": "Image"}, {"type": "Slider", "fields": {)" + fields + "}}]}";
    };
    load(scene(canvas("Menu", 0,
                      slider("Music", R"("value": 0.5, "onValueChangedTargets": ["Target", "Target"],
                                         "onValueChangedCalls": ["UiTestProbe.Volume", "UiTestProbe.Ping"])") +
                          R"(, {"name": "Settings", "active": false, "children": [)" +
                          slider("Sfx", R"("maxValue": 10, "wholeNumbers": true, "onValueChangedTargets": ["Target"],
                                           "onValueChangedCalls": ["UiTestProbe.Volume"])") + "]}")));
    ASSERT_EQ(world.errorCount(), 0);
    auto& music = on<fl::Slider>("Menu/Music");
    auto& feed = world.inputFeed();
    feed.pointerPress({200, 320});  // a quarter along the track
    frame();
    // The press alone moves the slider; no pointer movement is needed first: (200 - 100) / 400 =
    // 0.25.
    EXPECT_FLOAT_EQ(music.value(), 0.25f);
    // 400 gives 300 / 400 = 0.75. 900 is past the track's end at 500 and clamps to 1, and 950
    // clamps to 1 again, which is no change and so makes no call. The slider keeps following
    // although the pointer has left its rectangle.
    for (float x : {400.0f, 900.0f, 950.0f}) {
        feed.pointerMove({x, 330});
        frame();
    }
    feed.pointerRelease({950, 330});
    frame();
    EXPECT_EQ(probe().volumes, (std::vector<float>{0.25f, 0.75f, 1.0f})) << "clamped at the end, once";
    // Ping takes no argument and sits second in the list, so one change runs both bindings and
    // only Volume receives the value.
    EXPECT_EQ(probe().pings, 3);
    EXPECT_EQ(watcher().helds, 0) << "the game never saw the slider's press";

    // Code moves it as a player would: clamped, and heard only on a change.
    music.setValue(1.0f);
    music.setValue(0.5f);
    music.setValue(-3.0f);
    music.setValueWithoutNotify(0.3f);
    // Setting 1 again was silent, 0.5 was heard, and -3 was heard as its clamped value 0. The last
    // call changed the value to 0.3 without running the bindings, so no sixth entry follows.
    EXPECT_EQ(probe().volumes, (std::vector<float>{0.25f, 0.75f, 1.0f, 0.5f, 0.0f}));
    EXPECT_FLOAT_EQ(music.value(), 0.3f);

    // A slider on a panel that has never been shown still calls its bindings (a menu sets it at start).
    auto& sfx = *world.findAny("Sfx")->getComponent<fl::Slider>();
    // The value is rounded to 3 before the bindings run, so they hear 3 and not 3.4. Settings was
    // loaded inactive, so bindings must not depend on the object having been active.
    sfx.setValue(3.4f);
    EXPECT_FLOAT_EQ(sfx.value(), 3.0f) << "whole numbers";
    EXPECT_FLOAT_EQ(probe().volumes.back(), 3.0f);
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(UITest, ADragHandlerGetsBeginMoveAndEndAndItsButtonsGiveUpTheClick) {
    // Panel spans 100 to 400 by 100 to 300, and Knob fills its lower left part up to 300 by 200.
    // The first press, at y 250, is above the knob and so lands on the panel itself.
    load(scene(canvas("Tools", 0, R"({"name": "Panel", "components": [)" + rectFields(100, 100, 300, 200) +
                                      R"(, {"type": "Image"}, {"type": "UiTestPanel"}], "children": [)" +
                                      button("Knob", 0, 0, "UiTestProbe.Pick(7)") + "]}")));
    auto& panel = on<UiTestPanel>("Tools/Panel");
    auto& feed = world.inputFeed();
    feed.pointerPress({300, 250});
    frame();
    feed.pointerMove({305, 250});  // within the drag threshold
    frame();
    EXPECT_TRUE(panel.events.empty());
    feed.pointerMove({330, 250});
    frame();
    feed.pointerMove({340, 260});
    frame();
    frame();  // holding still sends nothing
    feed.pointerRelease({340, 260});
    frame();
    // An ASSERT, because the lines below index the four events and would read past the end if
    // fewer had arrived.
    ASSERT_EQ(panel.events.size(), 4u);
    const std::string kinds{panel.events[0].kind, panel.events[1].kind, panel.events[2].kind, panel.events[3].kind};
    // The move that passes the threshold sends both begin and a first drag in its frame; the
    // second move sends one more drag, and the release sends end.
    EXPECT_EQ(kinds, "bdde");
    EXPECT_EQ(panel.events[0].e.position, fl::Vec2(330, 250));
    // The delta runs from the previous pointer position, not from the press: 330 - 305 = 25,
    // although the pointer is 30 pixels from where it went down.
    EXPECT_EQ(panel.events[0].e.delta, fl::Vec2(25, 0));
    EXPECT_EQ(panel.events[2].e.delta, fl::Vec2(10, 10));
    EXPECT_EQ(panel.events[3].e.position, fl::Vec2(340, 260));
    for (auto& ev : panel.events) EXPECT_EQ(ev.e.pressPosition, fl::Vec2(300, 250));
    EXPECT_EQ(on<fl::RectTransform>("Tools/Panel").position(), fl::Vec2(340, 260)) << "the panel follows the finger";

    // Dragging by the knob drags the panel and is no click; a tap on the knob is.
    panel.events.clear();
    // The panel's corner is now at 340, 260, so Knob spans 340 to 540 by 260 to 360 and this press
    // is on it. The numbers here follow from where the first drag ended.
    feed.pointerPress({350, 270});
    frame();
    feed.pointerMove({400, 300});
    frame();
    feed.pointerRelease({400, 300});
    frame();
    // One begin, one drag and one end, sent to the panel although the press was on its child,
    // which has no drag handler.
    EXPECT_EQ(panel.events.size(), 3u);
    EXPECT_TRUE(probe().picks.empty());
    // The second drag left the panel's corner at 400, 300, so the tap has to aim at the knob's new
    // place.
    tap({420, 310});
    EXPECT_EQ(probe().picks, std::vector<int>{7});
    EXPECT_EQ(watcher().downs + watcher().helds + watcher().ups, 0) << "no panel press reached the game";
}

TEST_F(UITest, APressOnAControlIsInvisibleToTheGameFromItsFirstFrameThroughRelease) {
    load(scene(canvas("Hud", 0, button("Pause", 100, 100, "UiTestProbe.Ping"))));
    auto& feed = world.inputFeed();
    // A reference to the world's live input, so the checks below read the state left by the latest
    // frame.
    const fl::Input& in = world.input();

    // The finger on the button is hidden; a second finger on the bomb is seen alone (no pinch).
    feed.touchDown(0, {150, 150});
    frame();
    // The raw queries still report the claimed finger, while the plain ones used by the game leave
    // it out.
    EXPECT_TRUE(in.rawPointerDown());
    EXPECT_TRUE(in.pointerClaimed());
    EXPECT_EQ(watcher().downs + watcher().helds, 0) << "not even in the press frame";
    EXPECT_EQ(in.touchCount(), 0);
    feed.touchDown(1, {800, 400});
    frame();
    EXPECT_EQ(in.touchCount(), 1);
    // Indexes count only the touches the game may see, so index 0 is finger 1 here. Game code must
    // go by fingerId and not take index 0 for the first finger.
    EXPECT_EQ(in.touch(0).fingerId, 1);
    EXPECT_EQ(in.rawTouchCount(), 2);
    feed.touchMove(0, {160, 150});
    feed.touchMove(1, {820, 420});
    frame();
    feed.touchUp(0, {160, 150});
    frame();
    // A claimed release shows up in claimedPointerUp instead of pointerUp, so a component can
    // still learn that the press has ended.
    EXPECT_EQ(watcher().claimedUps, 1);
    feed.touchUp(1, {820, 420});
    frame();
    EXPECT_EQ(probe().pings, 1);
    // Finger 1 was visible as a touch, yet it did not become the game's pointer, even after the
    // claimed finger had lifted.
    EXPECT_EQ(watcher().downs + watcher().helds + watcher().ups, 0);
    EXPECT_EQ(watcher().maxTouches, 1);

    // The claim ends with its press: the next tap, away from the button, is the game's.
    tap({800, 400});
    EXPECT_FALSE(in.pointerClaimed());
    EXPECT_EQ(watcher().downs, 1);
    EXPECT_EQ(watcher().ups, 1);
    EXPECT_EQ(probe().pings, 1);
}

// Two fingers on the controls at once (a pinch over the pause view) click nothing, whichever lifts last;
// one finger alone on the same button still clicks.
TEST_F(UITest, AGestureOfTwoFingersOnTheControlsClicksNothing) {
    load(scene(canvas("Hud", 0, button("Replay", 100, 100, "UiTestProbe.Ping") + "," +
                                    button("Menu", 400, 100, "UiTestProbe.Ping"))));
    auto& feed = world.inputFeed();
    // Both rounds use the same scene, so pings must stay at 0 across the two and a click left over
    // from the first would fail the second.
    for (bool firstLiftsFirst : {true, false}) {
        SCOPED_TRACE(firstLiftsFirst ? "the first finger lifts first" : "the second finger lifts first");
        feed.touchDown(0, {150, 150});
        feed.touchDown(1, {450, 150});
        frame();
        // Each finger moves 10 pixels but stays on its button, so the missing click is not due to
        // a release off the control.
        feed.touchMove(0, {140, 150});
        feed.touchMove(1, {460, 150});
        frame();
        feed.touchUp(firstLiftsFirst ? 0 : 1, firstLiftsFirst ? fl::Vec2(140, 150) : fl::Vec2(460, 150));
        frame();
        feed.touchUp(firstLiftsFirst ? 1 : 0, firstLiftsFirst ? fl::Vec2(460, 150) : fl::Vec2(140, 150));
        frame();
        // One frame more after both fingers are up, so that a click delivered late would be caught
        // too.
        frame();
        EXPECT_EQ(probe().pings, 0);
    }
    // The two-finger state must end with its gesture: a single finger afterwards clicks as usual.
    feed.touchDown(0, {150, 150});
    frame();
    feed.touchUp(0, {150, 150});
    frame();
    EXPECT_EQ(probe().pings, 1);
}

TEST_F(UITest, RectanglesFollowAnchorsPivotAndSizeInsideTheirParent) {
    fl::GameObject* root = world.createObject("Canvas");
    auto* canvasC = root->addComponent<fl::Canvas>();
    root->addComponent<fl::RectTransform>();
    fl::GameObject* parent = world.createObject("Parent", root);
    auto* pr = parent->addComponent<fl::RectTransform>();
    pr->setAnchorMin({0.25f, 0.5f});
    pr->setAnchorMax({0.75f, 1.0f});
    pr->setSizeDelta({0, 0});
    // Anchors are fractions of the parent, here the 1280 by 720 screen: x is 0.25 * 1280 = 320, y
    // is 0.5 * 720 = 360, and the size is half the screen each way. sizeDelta 0 adds nothing to
    // that.
    EXPECT_EQ(pr->rect(), (fl::Rect{320, 360, 640, 360}));

    struct Case {
        const char* what;
        fl::Vec2 anchorMin, anchorMax, pivot, position, size;
        fl::Rect expected;
    };
    // The parent spans 320 to 960 by 360 to 720. Where the anchors meet, sizeDelta is the size:
    // centred, 640 - 50 = 590 and 540 - 25 = 515. Where they are apart, it is added to the span:
    // 640 - 20 = 620, with half the margin on each side. For the top right corner the pivot is at
    // 950, 710, and the box reaches 50 back from it.
    const std::vector<Case> cases = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {590, 515, 100, 50}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {330, 380, 620, 320}},
        {"top right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {50, 50}, {900, 660, 50, 50}},
        {"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 5}, {0, 30}, {320, 365, 640, 30}},
    };
    fl::GameObject* child = world.createObject("Child", parent);
    auto* rt = child->addComponent<fl::RectTransform>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt->setAnchorMin(c.anchorMin);
        rt->setAnchorMax(c.anchorMax);
        rt->setPivot(c.pivot);
        rt->setAnchoredPosition(c.position);
        rt->setSizeDelta(c.size);
        EXPECT_EQ(rt->rect(), c.expected);
    }
    EXPECT_EQ(rt->position(), fl::Vec2(640, 365)) << "the pivot, in screen pixels";
    // Moves the pivot and keeps the size. The pivot is halfway along the 640 width, so the left
    // edge is 100 - 320 = -220; the result is not clamped to the parent or the screen.
    rt->setPosition({100, 100});
    EXPECT_EQ(rt->rect(), (fl::Rect{-220, 100, 640, 30}));

    // Canvas units are pixels over the scale factor; anchors keep the parent where it was.
    canvasC->scaleFactor = 2.0f;
    rt->setAnchorMin({0.5f, 0.5f});
    rt->setAnchorMax({0.5f, 0.5f});
    rt->setPivot({0.5f, 0.5f});
    rt->setAnchoredPosition({0, 0});
    rt->setSizeDelta({100, 50});
    EXPECT_EQ(pr->rect(), (fl::Rect{320, 360, 640, 360}));
    // Sizes in units are doubled to 200 by 100 around the parent's centre at 640, 540. The parent
    // itself did not change, because its anchors are fractions and its sizeDelta is 0.
    EXPECT_EQ(rt->rect(), (fl::Rect{540, 490, 200, 100}));

    // The canvas is the screen, whatever size it has now.
    world.inputFeed().setScreenSize({800, 400});
    frame();
    EXPECT_EQ(canvasC->pixelRect(), (fl::Rect{0, 0, 800, 400}));
    EXPECT_EQ(pr->rect(), (fl::Rect{200, 200, 400, 200}));

    // A canvas laid out for a reference height follows the screen's height instead of its factor.
    canvasC->referenceHeight = 800.0f;
    // 400 / 800 = 0.5. The scaleFactor of 2 set above is still there but no longer counts once
    // referenceHeight is set.
    EXPECT_FLOAT_EQ(canvasC->scale(), 0.5f);
    EXPECT_EQ(rt->rect(), (fl::Rect{375, 287.5f, 50, 25}));
    world.inputFeed().setScreenSize({1600, 1600});
    frame();
    EXPECT_FLOAT_EQ(canvasC->scale(), 2.0f);
}

TEST_F(UITest, BadBindingsAreClearErrorsAndLeftOut) {
    struct Case {
        const char* targets;
        // targets and calls are JSON arrays pasted into the scene as they stand, and error is a
        // part of the expected message, not the whole of it.
        const char* calls;
        const char* error;
    };
    const std::vector<Case> cases = {
        {R"~(["Target"])~", R"~(["UiTestProbe.Missing"])~", "onClickCalls[0] \"UiTestProbe.Missing\": UiTestProbe has no operation Missing"},
        {R"~(["Target"])~", R"~(["NoSuchClass.Pick(1)"])~", "no component class NoSuchClass"},
        {R"~(["Target"])~", R"~(["UiTestWatcher.Pick(1)"])~", "object \"Target\" has no UiTestWatcher"},
        {R"~(["Target"])~", R"~(["UiTestProbe.Pick(x)"])~", "argument: expected an integer, got \"x\" (UiTestProbe.Pick takes int)"},
        {R"~(["Target"])~", R"~(["UiTestProbe.Pick"])~", "UiTestProbe.Pick takes an argument (int)"},
        {R"~(["Target"])~", R"~(["UiTestProbe.Ping(3)"])~", "argument: expected no argument, got \"3\" (UiTestProbe.Ping takes no argument)"},
        {R"~(["Target"])~", R"~(["Pick(1)"])~", "expected Class.Operation or Class.Operation(argument)"},
        {R"~([null])~", R"~(["UiTestProbe.Ping"])~", "onClickTargets[0] is empty"},
        {R"~(["Target"])~", R"~(["UiTestProbe.Ping", "UiTestProbe.Pick(2)"])~", "onClickTargets has 1 entries but onClickCalls has 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        log.clear();
        // The world's error count keeps growing over the loads, so each case compares with the
        // count before it. The log is cleared instead, so its first line belongs to this case.
        const int before = world.errorCount();
        load(scene(canvas("Hud", 0, R"({"name": "Tool", "components": [)" + rectFields(100, 100, 200, 100) +
                                        R"(, {"type": "Button", "fields": {"onClickTargets": )" + c.targets +
                                        R"(, "onClickCalls": )" + c.calls + "}}]}")));
        EXPECT_EQ(world.errorCount(), before + 1);
        ASSERT_EQ(log.lines().size(), 1u);
        // The message must name the scene, the object's path and the component, so that whoever
        // wrote the scene can find the bad entry.
        EXPECT_NE(log.lines()[0].find("scene \"Ui\": Hud/Tool:Button: "), std::string::npos) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find(c.error), std::string::npos) << log.lines()[0];
        tap({150, 150});
        // The scene still loads and the button can still be tapped; the faulty binding is dropped
        // and does not call Pick with some default number.
        EXPECT_TRUE(probe().picks.empty());
    }
}

TEST_F(UITest, TheRunnerFindsControlsByTheirBindingsAndPointsWhereAPressReachesThem) {
    // Over spans 750 to 950 on the front canvas and Cover 700 to 900 behind it, so only Cover's
    // strip from 700 to 750 can be pressed.
    load(scene(canvas("Hud", 0,
                      button("Tool1", 100, 100, "UiTestProbe.Pick(1)") + "," + button("Tool2", 400, 100, "UiTestProbe.Pick(2)") +
                          "," + button("Cover", 700, 100, "UiTestProbe.Ping") + R"(, {"name": "Vol", "components": [)" +
                          rectFields(100, 300, 400, 40) +
                          R"(, {"type": "Slider", "fields": {"onValueChangedTargets": ["Target"], "onValueChangedCalls": ["UiTestProbe.Volume"]}}]})") +
               "," + canvas("Front", 1, button("Over", 750, 100, "UiTestProbe.Pick(9)"))));
    auto& ui = world.service<fl::UIEvents>();
    EXPECT_EQ(ui.buttonPoint("Pick", "2"), fl::Vec2(500, 150));
    EXPECT_EQ(ui.buttonPoint("Pick", " 2"), fl::Vec2(500, 150)) << "compared as the operation reads it";
    EXPECT_EQ(ui.buttonPoint("Pick", "3"), std::nullopt);
    // Without an argument, Tool1, Tool2 and Over all match Pick. Over is on the canvas with the
    // highest order, and its centre is 750 + 100 = 850.
    EXPECT_EQ(ui.buttonPoint("Pick"), fl::Vec2(850, 150)) << "the topmost first";
    EXPECT_EQ(ui.findButton("Ping"), &on<fl::Button>("Hud/Cover"));

    const auto ping = ui.buttonPoint("Ping");
    ASSERT_TRUE(ping.has_value());
    // Cover's centre, at x 800, would press Over instead, so the point returned has to be moved
    // into the free strip.
    EXPECT_LT(ping->x, 750.0f) << "off the part the front canvas covers";
    // Tapping the returned points proves them: a press there must reach the control that was asked
    // for.
    tap(*ping);
    tap(*ui.buttonPoint("Pick", "2"));
    EXPECT_EQ(probe().pings, 1);
    EXPECT_EQ(probe().picks, std::vector<int>{2});

    // 0.75 of the 400 pixel track from x 100 gives 400, and 320 is the middle of its height.
    const auto vol = sim::sliderPoint(world, "Volume", 0.75f);
    ASSERT_EQ(vol, fl::Vec2(400, 320));
    tap(*vol);
    EXPECT_FLOAT_EQ(on<fl::Slider>("Hud/Vol").value(), 0.75f);

    // A button that could not be clicked is reported as not found, so a caller has to check for an
    // empty result before using the point.
    on<fl::Button>("Hud/Tool2").interactable = false;
    EXPECT_EQ(ui.buttonPoint("Pick", "2"), std::nullopt);
    EXPECT_EQ(sim::sliderPoint(world, "Missing", 0.5f), std::nullopt);
}

TEST_F(UITest, ImagesSwapPicturesAndFadeTextKeepsItsLayout) {
    // Only this picture is created, and its content is plain text: the override is checked for the
    // file's existence, not decoded. The missing off.png raises no error because it is assigned to
    // the field directly.
    content.file("sprites/on.png", "png");
    fl::GameObject* root = world.createObject("Overlay");
    root->addComponent<fl::Canvas>();
    auto* img = world.createObject("Fade", root)->addComponent<fl::Image>();
    img->sprite = {"sprites/off.png"};
    img->setOverrideSprite({"sprites/on.png"});
    EXPECT_EQ(img->activeSprite().path, "sprites/on.png");
    img->setOverrideSprite({"sprites/gone.png"});
    EXPECT_EQ(world.errorCount(), 1);
    EXPECT_TRUE(log.contains("Overlay/Fade:Image: override sprite sprites/gone.png: no such file"));
    // A failed override leaves the previous one in place instead of falling back to the base
    // sprite.
    EXPECT_EQ(img->activeSprite().path, "sprites/on.png");
    // An empty path removes the override and brings the base sprite back.
    img->setOverrideSprite({});
    EXPECT_EQ(img->activeSprite().path, "sprites/off.png");

    // A fade in real time runs while the game is paused; one in game time waits.
    world.time().timeScale = 0.0f;
    img->color.a = 0.5f;
    // The arguments are the target alpha, the duration in seconds, and whether to run in real
    // time. 15 frames are 0.25 of the 0.5 seconds, so the fade is halfway.
    img->crossFadeAlpha(0.0f, 0.5f, true);
    for (int i = 0; i < 15; ++i) frame();
    EXPECT_NEAR(img->fadeAlpha(), 0.5f, 1e-4f);
    // The fade multiplies the colour's own alpha and does not overwrite it: 0.5 * 0.5 = 0.25.
    EXPECT_NEAR(img->drawnAlpha(), 0.25f, 1e-4f);
    // 35 frames in all, past the 30 the fade needs; it must stop at exactly 0.
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(img->fadeAlpha(), 0.0f);
    img->crossFadeAlpha(1.0f, 0.5f, false);
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(img->fadeAlpha(), 0.0f);
    world.time().timeScale = 1.0f;
    // Half a second is 30 frames; one more leaves room for rounding in the summed steps. The 60
    // paused frames before did not count towards it.
    for (int i = 0; i < 31; ++i) frame();
    EXPECT_EQ(img->fadeAlpha(), 1.0f);

    auto* text = world.createObject("Label", root)->addComponent<fl::Text>();
    text->fontSize = 20;
    const unsigned version = text->layoutVersion();
    // The é takes two bytes in UTF-8, so a width of four characters shows that the layout counts
    // characters and not bytes.
    text->setText("ab\ncdéf");
    EXPECT_EQ(text->text(), "ab\ncdéf");
    EXPECT_EQ(text->preferredSize(), fl::Vec2(40, 48)) << "four characters wide, two lines";
    text->fontSize = 10;
    // fontSize is a plain field, so the layout is refreshed explicitly before the new size is
    // read. Half the font size gives half the width and height.
    text->refreshLayout();
    EXPECT_EQ(text->preferredSize(), fl::Vec2(20, 24));
    EXPECT_GT(text->layoutVersion(), version);
}

} // namespace

namespace {

// A tool button laid out as the level HUD lays one: down the right edge on a wide screen, along the
// bottom on an upright one.
const char* kSwitchingButton = R"({"objects": [
  {"name": "Target", "components": [{"type": "UiTestProbe"}]},
  {"name": "Hud", "components": [{"type": "Canvas", "fields": {"referenceHeight": 720, "matchShortSide": true}}],
   "children": [
    {"name": "Tool", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [1, 1, 0], "anchorMax": [1, 1, 0], "pivot": [0.5, 0.5, 0],
        "anchoredPosition": [-90, -90, 0], "sizeDelta": [180, 180, 0]}},
      {"type": "PortraitLayout", "fields": {"anchorMin": [0, 0, 0], "anchorMax": [0, 0, 0], "pivot": [0.5, 0.5, 0],
        "anchoredPosition": [270, 190, 0], "sizeDelta": [180, 180, 0]}},
      {"type": "Image"},
      {"type": "Button", "fields": {"onClickTargets": ["Target"], "onClickCalls": ["UiTestProbe.Ping"]}}]}]}]})";

// Compares with a tolerance because scales such as 768 / 720 are not exact in floating point. The
// four separate checks show which side is off.
void expectNear(const fl::Rect& a, const fl::Rect& b) {
    EXPECT_NEAR(a.x, b.x, 0.01f);
    EXPECT_NEAR(a.y, b.y, 0.01f);
    EXPECT_NEAR(a.width, b.width, 0.01f);
    EXPECT_NEAR(a.height, b.height, 0.01f);
}

} // namespace

TEST_F(UITest, APortraitLayoutTakesOverOnScreensNarrowerThanItsAspect) {
    struct Case {
        const char* what;
        fl::Vec2 screen;
        fl::Rect expected;  // screen pixels
    };
    // The canvas follows the shorter side: 720 pixels of it are 720 units, whichever way the screen is held.
    const std::vector<Case> cases = {
        {"16:9 wide", {1280, 720}, {1100, 540, 180, 180}},
        {"4:3 wide", {1024, 768}, {1024 - 192, 768 - 192, 192, 192}},
        {"21:9 wide", {1680, 720}, {1500, 540, 180, 180}},
        {"square counts as wide", {900, 900}, {900 - 225, 900 - 225, 225, 225}},
        {"9:16 upright", {720, 1280}, {180, 100, 180, 180}},
        {"9:20 upright, twice the pixels", {1440, 3200}, {360, 200, 360, 360}},
    };
    world.inputFeed().setScreenSize({1280, 720});
    load(kSwitchingButton);
    // Stays valid for the whole test because the scene is loaded once and only the screen size
    // changes.
    fl::RectTransform& rt = on<fl::RectTransform>("Hud/Tool");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.inputFeed().setScreenSize(c.screen);
        frame();
        expectNear(rt.rect(), c.expected);
        // The button is hit where it is drawn.
        const int before = probe().pings;
        tap(c.expected.center());
        EXPECT_EQ(probe().pings, before + 1);
    }

    // A drag on an upright screen moves the upright place only; the wide place is kept for the next turn.
    world.inputFeed().setScreenSize({720, 1280});
    frame();
    // While the portrait layout applies, setPosition writes to its placement. The scale is 1 and
    // the anchors are at the corner, so the stored numbers equal the screen pixels.
    rt.setPosition({400, 500});
    EXPECT_EQ(rt.anchoredPosition(), fl::Vec2(400, 500));
    EXPECT_EQ(on<fl::PortraitLayout>("Hud/Tool").placement.anchoredPosition, fl::Vec3(400, 500, 0));
    world.inputFeed().setScreenSize({1280, 720});
    frame();
    EXPECT_EQ(rt.anchoredPosition(), fl::Vec2(-90, -90));
    EXPECT_EQ(rt.rect(), (fl::Rect{1100, 540, 180, 180}));

    // Disabled, or with a lower threshold, the layout leaves the rectangle as the RectTransform says.
    world.inputFeed().setScreenSize({720, 1280});
    frame();
    auto& portrait = on<fl::PortraitLayout>("Hud/Tool");
    portrait.setEnabled(false);
    // The wide placement on an upright screen: the pivot is at 720 - 90 = 630 and 1280 - 90 =
    // 1190, and half the size is taken off each. No frame is stepped in between, so rect() must
    // work from the current settings.
    EXPECT_EQ(rt.rect(), (fl::Rect{540, 1100, 180, 180}));
    portrait.setEnabled(true);
    // The screen's aspect is 720 / 1280 = 0.5625. That is not below 0.5, so the wide place stays;
    // with 0.6 the portrait one applies again.
    portrait.belowAspect = 0.5f;
    EXPECT_EQ(rt.rect(), (fl::Rect{540, 1100, 180, 180}));
    portrait.belowAspect = 0.6f;
    // The place left by the drag to 400, 500, less half the size, and not the one from the scene:
    // it outlasted the turn to wide and back.
    EXPECT_EQ(rt.rect(), (fl::Rect{310, 410, 180, 180}));
}

TEST_F(UITest, AScaledCanvasCanFollowTheShorterSideOfTheScreen) {
    fl::GameObject* root = world.createObject("Canvas");
    auto* canvas = root->addComponent<fl::Canvas>();
    canvas->referenceHeight = 720.0f;
    struct Case {
        fl::Vec2 screen;
        float byHeight, byShortSide;
    };
    // On wide screens the height is the shorter side, so both modes agree. On 360 by 800 they
    // differ: 800 / 720 by height, but 360 / 720 = 0.5 by the shorter side.
    const std::vector<Case> cases = {
        {{1280, 720}, 1.0f, 1.0f}, {{1024, 768}, 768.0f / 720.0f, 768.0f / 720.0f},
        {{720, 1280}, 1280.0f / 720.0f, 1.0f}, {{360, 800}, 800.0f / 720.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}x{}", c.screen.x, c.screen.y));
        world.inputFeed().setScreenSize(c.screen);
        frame();
        canvas->matchShortSide = false;
        EXPECT_FLOAT_EQ(canvas->scale(), c.byHeight);
        canvas->matchShortSide = true;
        EXPECT_FLOAT_EQ(canvas->scale(), c.byShortSide);
        // Depends on matchShortSide still being true from the lines above. At 360 by 800 the
        // canvas is 720 by 1600 units: the shorter side is pinned to the reference and the longer
        // one grows.
        EXPECT_EQ(canvas->unitRect().size(), c.screen / c.byShortSide);
    }
}
