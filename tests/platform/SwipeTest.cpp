// Horizontal swipes as the gallery reads them: in its per-frame step, in the frame the finger lifts.

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Swipe.h"
#include "platform/UI.h"

namespace {

// Feeds pointer and finger movements into a world, steps it frame by frame and counts the swipes
// that a component sees. The reader asks the swipe detector in its own update and adds up the
// answers, so a swipe reported in two frames would count twice. One test varies direction, slope,
// length, speed and starting place; the other stops game time to show which clock the limit uses.
class SwipeTestReader : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<SwipeTestReader>&) {}
    int lefts = 0, rights = 0;
    long long lastFrame = -1;

protected:
    void update() override {
        const auto& swipe = world().service<fl::SwipeDetector>();
        lefts += swipe.swipedLeft();
        rights += swipe.swipedRight();
        if (swipe.swipedLeft() || swipe.swipedRight()) lastFrame = world().time().frameCount;
    }
};
FL_REGISTER_COMPONENT(SwipeTestReader);

TEST(Swipe, HorizontalQuickMovesAreSwipesAndOthersAreNot) {
    struct Case {
        const char* what;
        fl::Vec2 from, to;
        int frames;  // of movement, at 60 per second
        bool touch;
        int lefts, rights;
    };
    // The refused rows each miss on one point. "Too steep" goes 100 across and 80 up or down, "too
    // short" covers 40 where the shortest swipe here covers 150, and "slow drag" goes far enough
    // but takes 60 frames, a full second, against 0.1 seconds or less for the swipes.
    const std::vector<Case> cases = {
        {"left", {800, 400}, {600, 410}, 6, false, 1, 0},
        {"right", {300, 400}, {500, 390}, 6, false, 0, 1},
        {"left with a finger", {800, 400}, {650, 400}, 3, true, 1, 0},
        {"vertical", {500, 200}, {520, 500}, 6, false, 0, 0},
        {"too steep", {500, 300}, {600, 380}, 6, false, 0, 0},
        {"too short", {500, 300}, {540, 300}, 6, false, 0, 0},
        {"slow drag", {800, 400}, {500, 400}, 60, false, 0, 0},
        {"begun on a button", {150, 50}, {400, 50}, 6, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fl::World world;
        // A button at the bottom left: a press there belongs to the UI, so it is no swipe.
        fl::GameObject* canvas = world.createObject("Canvas");
        canvas->addComponent<fl::Canvas>();
        auto* rt = world.createObject("Next", canvas)->addComponent<fl::RectTransform>();
        rt->gameObject().addComponent<fl::Button>();
        rt->setAnchorMin({0, 0});
        rt->setAnchorMax({0, 0});
        rt->setPivot({0, 0});
        rt->setAnchoredPosition({0, 0});
        rt->setSizeDelta({200, 100});
        auto* reader = world.createObject("Gallery")->addComponent<SwipeTestReader>();
        auto& feed = world.inputFeed();
        auto frame = [&] { world.step(1.0f / 60.0f); };

        if (c.touch) feed.touchDown(3, c.from);
        else feed.pointerPress(c.from);
        frame();
        for (int i = 1; i <= c.frames; ++i) {
            // Moves in even steps and lands on the end point in the last frame: from 800 to 600 in
            // 6 frames, x is 766.7, then 733.3, and at last 600.
            const fl::Vec2 p = c.from + (c.to - c.from) * (static_cast<float>(i) / static_cast<float>(c.frames));
            if (c.touch) feed.touchMove(3, p);
            else feed.pointerMove(p);
            frame();
        }
        EXPECT_EQ(reader->lefts + reader->rights, 0) << "nothing before the release";
        if (c.touch) feed.touchUp(3, c.to);
        else feed.pointerRelease(c.to);
        frame();
        // Read before the extra frame below, which would raise the count if the swipe were still
        // being reported.
        const long long releaseFrame = world.time().frameCount;
        frame();
        EXPECT_EQ(reader->lefts, c.lefts);
        EXPECT_EQ(reader->rights, c.rights);
        if (c.lefts + c.rights > 0) {
            EXPECT_EQ(reader->lastFrame, releaseFrame) << "reported in the release frame only";
        }
    }
}

// With a time scale of 0, game time stands still. The first gesture is quick in real time and
// counts. The second is held for two steps of 0.4 seconds and must not; measured in game time it
// would take no time at all and pass.
TEST(Swipe, TheTimeLimitIsRealTime) {
    fl::World world;
    auto* reader = world.createObject("Gallery")->addComponent<SwipeTestReader>();
    world.time().timeScale = 0.0f;
    world.inputFeed().pointerPress({300, 300});
    world.step(0.1f);
    world.inputFeed().pointerMove({500, 300});
    world.step(0.1f);
    world.inputFeed().pointerRelease({500, 300});
    world.step(0.1f);
    EXPECT_EQ(reader->rights, 1) << "a paused game still swipes";
    world.inputFeed().pointerPress({500, 300});
    world.step(0.4f);
    world.step(0.4f);
    world.inputFeed().pointerRelease({300, 300});
    world.step(0.4f);
    EXPECT_EQ(reader->lefts, 0) << "0.8 real seconds is too slow";
}

} // namespace
