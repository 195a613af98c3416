// The desktop backend on a hidden window: SDL's device events reach the input model in bottom-left
// pixels, focus and quit reach the world, F11 and Alt+Enter toggle fullscreen, shortcut keys click the
// bound on-screen control, the desktop services (clipboard included) are installed, and the frame can be
// read back.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wshadow"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "platform/Engine.h"
#include "platform/headless/HeadlessClipboard.h"
#include "platform/sdl/DesktopShare.h"
#include "platform/sdl/FfmpegVideoService.h"
#include "platform/sdl/SdlBackend.h"
#include "platform/sdl/Shortcuts.h"
#include "platform/sdl/VideoCodecs.h"
#include "support/ProcessMemory.h"
#include "support/TestContent.h"

namespace {

// What shortcut buttons call, and what the focus step tells.
class DeskProbe : public fl::Component {
public:
    // The names given here are what the call strings in the scenes and shortcut files refer to, so
    // "DeskProbe.Pick(1)" ends in Pick(1). Renaming one means changing those strings too.
    static void reflect(fl::ClassBuilder<DeskProbe>& c) { c.op("Pick", &DeskProbe::Pick).op("Ping", &DeskProbe::Ping); }
    void Pick(int n) { picks.push_back(n); }
    void Ping() { ++pings; }
    std::vector<int> picks;
    int pings = 0;
    // One entry for each focus notice, in order of arrival. Tests compare the whole list, so a
    // notice sent twice or at startup fails them as well.
    std::vector<bool> focus;

protected:
    void onApplicationFocus(bool focused) override { focus.push_back(focused); }
};
FL_REGISTER_COMPONENT(DeskProbe);

// A rectangle anchored at the canvas's bottom left: x, y, width, height in pixels.
std::string rectFields(float x, float y, float w, float h) {
    // Doubled braces are fmt's escape for a literal brace, and the four single pairs take the
    // numbers. With both anchors and the pivot at 0, anchoredPosition is the rectangle's lower
    // left corner and sizeDelta its plain size.
    return fmt::format(R"({{"type": "RectTransform", "fields": {{"anchorMin": [0, 0, 0], "anchorMax": [0, 0, 0],
        "pivot": [0, 0, 0], "anchoredPosition": [{}, {}, 0], "sizeDelta": [{}, {}, 0]}}}})", x, y, w, h);
}

// A 60 by 40 button whose click runs `call` on the object "Probe" that scene() puts in. At x = 10,
// y = 10 it covers 10 to 70 across and 10 to 50 up, so neighbours placed 70 apart do not overlap.
// Name and call are pasted into the JSON unescaped and must hold no quotes.
std::string button(const std::string& name, float x, float y, const std::string& call, bool interactable = true) {
    return fmt::format(R"({{"name": "{}", "components": [{}, {{"type": "Image"}}, {{"type": "Button", "fields": {{
        "interactable": {}, "onClickTargets": ["Probe"], "onClickCalls": ["{}"]}}}}]}})",
                       name, rectFields(x, y, 60, 40), interactable ? "true" : "false", call);
}

// `children` is a comma-separated list of objects, or empty for a canvas without any. The sorting
// order matters where canvases overlap: the one with the higher number lies on top and takes the
// click.
std::string canvas(const std::string& name, int order, const std::string& children) {
    return fmt::format(R"({{"name": "{}", "components": [{{"type": "Canvas", "fields": {{"sortingOrder": {}}}}},
        {{"type": "RectTransform"}}], "children": [{}]}})", name, order, children);
}

// Gives a scene that holds the probe, followed by the given canvases. The separating comma is
// added only when there are canvases, since a trailing one would be invalid JSON; several canvases
// must bring the commas between them.
std::string scene(const std::string& canvases = "") {
    return R"({"objects": [{"name": "Probe", "components": [{"type": "DeskProbe"}]})" +
           (canvases.empty() ? std::string() : ", " + canvases) + "]}";
}

constexpr int kWidth = 320, kHeight = 180;

// Holds one world and the backend that feeds and draws it. A test opens a scene, pushes SDL events
// into SDL's own queue, runs a frame so that the backend polls them, then looks at the input
// model, the probe or the backend. Nothing pushed has an effect until the next frame.
class SdlBackendTest : public ::testing::Test {
protected:
    // Files the test needs beside the scene, such as shortcuts.json or settings.json, have to be
    // written before this call, because the world and the backend are built from the content here.
    void open(const std::string& sceneJson, fl::WindowOptions options = {}) {
        content.scene("Desk", sceneJson);
        openScene(content.content(), "Desk", options);
    }
    // Size, visibility and vsync are overwritten whatever the caller passes; other options, such
    // as fixedFrameSeconds and desktopServices, go through as given. The world comes first because
    // the backend is created for it.
    void openScene(const fl::Content& from, const std::string& name, fl::WindowOptions options = {}) {
        world = std::make_unique<fl::World>(from);
        options.width = kWidth;
        options.height = kHeight;
        options.hidden = true;
        options.vsync = false;
        std::string error;
        backend = fl::SdlBackend::create(*world, options, error);
        ASSERT_TRUE(backend) << error;
        ASSERT_TRUE(world->loadSceneNow(name)) << world->lastLoadError();
        // Whatever the window system queued at creation is not part of the test.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // Lets the scene run once before the test acts, so an event pushed by the test is read in
        // the second frame at the earliest.
        frame();
    }
    // The backend lets go of the world while both exist, then the world goes, and the backend with
    // its window goes last. The backend is null when creating it failed. A second call does
    // nothing, which the dynamic resolution test relies on when it calls this by hand.
    void TearDown() override {
        if (backend) backend->detachWorld();
        world.reset();
        backend.reset();
    }
    // Events are polled before the step so that the step sees them in the same frame, and the
    // picture is drawn after it. A quit makes the result false, but that frame is still stepped
    // and presented.
    bool frame() {
        const bool going = backend->pollEvents(*world);
        world->step(backend->frameSeconds(*world));
        backend->present(*world);
        return going;
    }
    // SDL copies the event into its queue and returns 1 when it was added, 0 when a filter dropped
    // it. Events pushed between two calls of frame() all arrive in the same frame, in this order.
    void push(SDL_Event e) {
        e.common.timestamp = SDL_GetTicks();
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // The position is in window coordinates as SDL counts them, from the top left. `which` names
    // the mouse; SDL_TOUCH_MOUSEID marks an event that SDL made out of a touch.
    void mouseButton(bool down, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(backend->window());
        e.button.which = which;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }
    // Position and relative motion are separate fields and nothing derives one from the other, so
    // the caller keeps them in agreement. Both have y pointing down: moving up by 10 is a dy of
    // -10.
    void mouseMotion(int x, int y, int dx, int dy, Uint32 which = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(backend->window());
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        push(e);
    }
    // SDL gives finger positions as fractions of the window from 0 to 1, measured from the top
    // left, not in pixels.
    void finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        e.tfinger.windowID = SDL_GetWindowID(backend->window());
        push(e);
    }
    // Modifiers travel inside the event, so Alt+Enter needs no separate press of Alt. The keycode
    // is looked up in the current layout from the scancode, so the two agree as in a real event.
    void key(bool down, SDL_Scancode code, Uint16 mod = KMOD_NONE, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(backend->window());
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        e.key.keysym.mod = mod;
        push(e);
    }
    // Sends just the notice: the window itself is neither resized nor given or deprived of focus
    // by it.
    void windowEvent(SDL_WindowEventID id) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(backend->window());
        e.window.event = static_cast<Uint8>(id);
        push(e);
    }
    // Where the input model should see window point (x, y): drawable pixels, origin bottom left.
    fl::Vec2 expectedPixel(int x, int y) const {
        // The added half aims at the middle of the window point, and the flip turns y around. If
        // window and drawable are both 320 by 180, point (100, 50) becomes (100.5, 129.5); with a
        // drawable twice that size it becomes (201, 259). The window's size is asked for rather
        // than assumed, since the window system may choose another.
        int ww = 0, wh = 0;
        SDL_GetWindowSize(backend->window(), &ww, &wh);
        const float sx = static_cast<float>(backend->drawableWidth()) / static_cast<float>(ww);
        const float sy = static_cast<float>(backend->drawableHeight()) / static_cast<float>(wh);
        return {(static_cast<float>(x) + 0.5f) * sx, static_cast<float>(backend->drawableHeight()) - (static_cast<float>(y) + 0.5f) * sy};
    }
    // Looked up on each call because every open() builds a new world. It needs a scene made by
    // scene(); the game's own levels hold no probe.
    DeskProbe& probe() { return *world->find("Probe")->getComponent<DeskProbe>(); }
    const fl::Input& input() const { return world->input(); }

    fl::LogCapture log{true};
    fltest::TempContent content;
    std::unique_ptr<fl::World> world;
    std::unique_ptr<fl::SdlBackend> backend;
};

TEST_F(SdlBackendTest, MouseButtonsMotionAndWheelReachTheInputModelInBottomLeftPixels) {
    open(scene());
    ASSERT_GT(backend->drawableWidth(), 0);
    EXPECT_EQ(input().screenSize(), fl::Vec2(static_cast<float>(backend->drawableWidth()), static_cast<float>(backend->drawableHeight())));

    mouseButton(true, 100, 50);
    frame();
    EXPECT_TRUE(input().pointerDown());
    EXPECT_TRUE(input().pointerHeld());
    EXPECT_EQ(input().pointerPosition(), expectedPixel(100, 50));
    // Near the top of the window is near the top of the bottom-left-origin screen.
    EXPECT_GT(input().pointerPosition().y, static_cast<float>(backend->drawableHeight()) * 0.5f);

    // Relative motion is "Mouse X"/"Mouse Y" with y up; the right button is no pointer.
    mouseMotion(110, 40, 10, -10);
    // The left button is still down here, so the checks below tell the two apart: a counted right
    // press would show as a new pointerDown, while pointerHeld stays true from the left one.
    mouseButton(true, 110, 40, 0, SDL_BUTTON_RIGHT);
    frame();
    EXPECT_FALSE(input().pointerDown());
    EXPECT_TRUE(input().pointerHeld());
    EXPECT_EQ(input().pointerPosition(), expectedPixel(110, 40));
    // Motion is scaled from window units to drawable pixels like the position. With equal sizes
    // the 10 stays 10, and the yrel of -10 becomes +10 because y points up in the input model.
    EXPECT_FLOAT_EQ(input().axis("Mouse X"), 10.0f * static_cast<float>(backend->drawableWidth()) / kWidth);
    EXPECT_FLOAT_EQ(input().axis("Mouse Y"), 10.0f * static_cast<float>(backend->drawableHeight()) / kHeight);

    // No motion this frame: no mouse axis either.
    mouseButton(false, 110, 40);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = SDL_GetWindowID(backend->window());
    // The whole-step and the fractional field carry the same 2, so the expected scroll is the same
    // whichever of them is read.
    wheel.wheel.y = 2;
    wheel.wheel.preciseY = 2.0f;
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    push(wheel);
    frame();
    EXPECT_TRUE(input().pointerUp());
    EXPECT_FALSE(input().pointerHeld());
    EXPECT_EQ(input().pointerPosition(), expectedPixel(110, 40));
    EXPECT_EQ(input().scrollDelta(), fl::Vec2(0.0f, 2.0f));
    EXPECT_EQ(input().axis("Mouse X"), 0.0f);

    // SDL's mouse copies of finger events press nothing: the finger's own events do.
    mouseButton(true, 10, 10, SDL_TOUCH_MOUSEID);
    mouseMotion(20, 20, 10, 10, SDL_TOUCH_MOUSEID);
    frame();
    EXPECT_FALSE(input().pointerDown());
    // The position is still that of the real mouse, so the copied motion was dropped as well as
    // the copied press.
    EXPECT_EQ(input().pointerPosition(), expectedPixel(110, 40));
}

TEST_F(SdlBackendTest, FingersBecomeTouchesWithMovementAndTheFirstDrivesThePointer) {
    open(scene());
    const float w = static_cast<float>(backend->drawableWidth()), h = static_cast<float>(backend->drawableHeight());
    // SDL finger ids are arbitrary; the input model numbers fingers from 0.
    finger(SDL_FINGERDOWN, 9001, 0.25f, 0.5f);
    frame();
    ASSERT_EQ(input().touchCount(), 1);
    EXPECT_EQ(input().touch(0).fingerId, 0);
    EXPECT_EQ(input().touch(0).phase, fl::TouchPhase::Began);
    EXPECT_EQ(input().touch(0).position, fl::Vec2(0.25f * w, 0.5f * h));
    EXPECT_TRUE(input().pointerDown());
    EXPECT_EQ(input().pointerPosition(), fl::Vec2(0.25f * w, 0.5f * h));

    finger(SDL_FINGERMOTION, 9001, 0.5f, 0.25f);
    finger(SDL_FINGERDOWN, 4242, 0.75f, 0.75f);
    frame();
    ASSERT_EQ(input().touchCount(), 2);
    EXPECT_EQ(input().touch(0).phase, fl::TouchPhase::Moved);
    EXPECT_EQ(input().touch(0).deltaPosition, fl::Vec2(0.25f * w, 0.25f * h));  // y up: the finger went up
    EXPECT_EQ(input().touch(1).fingerId, 1);
    // The flip turns SDL's 0.75 from the top into 0.25 from the bottom. The first finger's 0.5 and
    // 0.25 become 0.5 and 0.75, hence its positive y movement above.
    EXPECT_EQ(input().touch(1).position, fl::Vec2(0.75f * w, 0.25f * h));
    EXPECT_EQ(input().pointerPosition(), fl::Vec2(0.5f * w, 0.75f * h));
    // The second finger landed in this frame, yet it is no pointer press: the pointer stays with
    // the first finger, which is merely held.
    EXPECT_FALSE(input().pointerDown());
    EXPECT_TRUE(input().pointerHeld());

    finger(SDL_FINGERUP, 9001, 0.5f, 0.25f);
    frame();
    EXPECT_TRUE(input().pointerUp());
    // A lifted finger stays in the list for the frame in which it ends, so the game can see the
    // Ended phase. By the next frame it is gone.
    ASSERT_EQ(input().touchCount(), 2);
    EXPECT_EQ(input().touch(0).phase, fl::TouchPhase::Ended);
    EXPECT_EQ(input().touch(1).phase, fl::TouchPhase::Stationary);

    // The freed index goes to the next finger down; the finger still down keeps its own.
    finger(SDL_FINGERDOWN, 777, 0.1f, 0.1f);
    frame();
    ASSERT_EQ(input().touchCount(), 2);
    // List position and fingerId are different things: the older finger is now first in the list
    // but keeps id 1, and the new one takes the free id 0. Code that follows a finger across
    // frames has to compare ids.
    EXPECT_EQ(input().touch(0).fingerId, 1);
    EXPECT_EQ(input().touch(1).fingerId, 0);
    EXPECT_EQ(input().touch(1).phase, fl::TouchPhase::Began);
}

TEST_F(SdlBackendTest, KeysReadByTheirGameNamesAndDriveTheAxes) {
    open(scene());
    // The last two numbers are the axis values expected while this key alone is held. Each pass
    // releases its key again, so the next one starts with both axes at 0.
    struct Case { SDL_Scancode code; const char* name; float horizontal, vertical; };
    const Case cases[] = {
        {SDL_SCANCODE_W, "W", 0, 1}, {SDL_SCANCODE_S, "S", 0, -1}, {SDL_SCANCODE_A, "A", -1, 0},
        {SDL_SCANCODE_D, "D", 1, 0}, {SDL_SCANCODE_UP, "Up", 0, 1}, {SDL_SCANCODE_LEFT, "Left", -1, 0},
        {SDL_SCANCODE_RIGHT, "Right", 1, 0}, {SDL_SCANCODE_DOWN, "Down", 0, -1},
        {SDL_SCANCODE_F, "F", 0, 0}, {SDL_SCANCODE_ESCAPE, "Escape", 0, 0}, {SDL_SCANCODE_LSHIFT, "LeftShift", 0, 0},
        {SDL_SCANCODE_SPACE, "Space", 0, 0}, {SDL_SCANCODE_F1, "F1", 0, 0}, {SDL_SCANCODE_F12, "F12", 0, 0},
        {SDL_SCANCODE_1, "1", 0, 0}, {SDL_SCANCODE_0, "0", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fl::SdlInput::keyName(c.code), c.name);
        key(true, c.code);
        frame();
        EXPECT_TRUE(input().keyDown(c.name));
        EXPECT_TRUE(input().key(c.name));
        EXPECT_EQ(input().axis("Horizontal"), c.horizontal);
        EXPECT_EQ(input().axis("Vertical"), c.vertical);
        // Auto-repeat is no new press.
        key(true, c.code, KMOD_NONE, true);
        frame();
        EXPECT_FALSE(input().keyDown(c.name));
        EXPECT_TRUE(input().key(c.name));
        key(false, c.code);
        frame();
        EXPECT_TRUE(input().keyUp(c.name));
        EXPECT_FALSE(input().key(c.name));
        EXPECT_EQ(input().axis("Horizontal"), 0.0f);
    }
    // Opposite keys cancel.
    key(true, SDL_SCANCODE_A);
    // A gives -1 and the right arrow +1. Mixing a letter with an arrow shows that both sets of
    // keys feed the same axis and add up to 0.
    key(true, SDL_SCANCODE_RIGHT);
    frame();
    EXPECT_EQ(input().axis("Horizontal"), 0.0f);
}

TEST_F(SdlBackendTest, FocusChangesReachTheFocusStepAndLetGoOfAPressUnderWay) {
    open(scene());
    mouseButton(true, 50, 50);
    frame();
    ASSERT_TRUE(input().pointerHeld());
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    frame();
    EXPECT_FALSE(world->app().focused);
    // A single entry also proves that opening the scene told the component nothing: focus is
    // reported when it changes, not as a starting state.
    EXPECT_EQ(probe().focus, std::vector<bool>{false});
    // No release event was pushed. Losing focus itself ends the press, since a button let go over
    // another window might not be reported here and the pointer would stay held.
    EXPECT_TRUE(input().pointerUp());
    EXPECT_FALSE(input().pointerHeld());
    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    frame();
    EXPECT_TRUE(world->app().focused);
    EXPECT_EQ(probe().focus, (std::vector<bool>{false, true}));
}

TEST_F(SdlBackendTest, F11AndAltEnterToggleFullscreenAndPlainEnterDoesNot) {
    open(scene());
    EXPECT_FALSE(backend->fullscreen());
    key(true, SDL_SCANCODE_F11);
    frame();
    EXPECT_TRUE(backend->fullscreen());
    // Desktop fullscreen, not a mode switch.
    EXPECT_EQ(SDL_GetWindowFlags(backend->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
    key(false, SDL_SCANCODE_F11);
    key(true, SDL_SCANCODE_RETURN, KMOD_LALT);
    frame();
    EXPECT_FALSE(backend->fullscreen());
    EXPECT_EQ(SDL_GetWindowFlags(backend->window()) & SDL_WINDOW_FULLSCREEN, 0u);
    key(false, SDL_SCANCODE_RETURN);
    key(true, SDL_SCANCODE_RETURN);
    frame();
    EXPECT_FALSE(backend->fullscreen());
    // Whatever the window does, the size the game sees is the drawable's.
    EXPECT_EQ(input().screenSize(), fl::Vec2(static_cast<float>(backend->drawableWidth()), static_cast<float>(backend->drawableHeight())));
}

TEST_F(SdlBackendTest, QuitEndsTheFrameLoopAndAScreenKeptAwakeIsApplied) {
    open(scene());
    world->app().neverSleep = true;
    frame();
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    world->app().neverSleep = false;
    frame();
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    // The result is the number of frames run. The quit is already waiting, so the loop ends before
    // the first of the 100 counts.
    EXPECT_EQ(fl::runFrames(*world, *backend, 100), 0);
}

TEST_F(SdlBackendTest, AFixedFrameTimeIgnoresDeviceInputButNotQuit) {
    fl::WindowOptions o;
    o.fixedFrameSeconds = 1.0f / 30.0f;
    o.desktopServices = false;
    // The raw string needs the ~ in its delimiter because the text contains a parenthesis followed
    // by a quote, which would end a plain one early.
    content.file("shortcuts.json", R"~({"shortcuts": [{"key": "1", "binding": "DeskProbe.Pick(1)"}]})~");
    open(scene(canvas("Hud", 0, button("One", 10, 10, "DeskProbe.Pick(1)"))), o);
    EXPECT_FLOAT_EQ(backend->frameSeconds(*world), 1.0f / 30.0f);
    mouseButton(true, 50, 50);
    // This key is bound to the button on screen, so the empty picks below show that shortcuts are
    // held back together with the plain key state.
    key(true, SDL_SCANCODE_1);
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_TRUE(frame());
    EXPECT_FALSE(input().pointerDown());
    EXPECT_FALSE(input().keyDown("1"));
    EXPECT_TRUE(world->app().focused);
    EXPECT_TRUE(probe().picks.empty());
    // The runner drives the feed itself, and the screen size still follows the window.
    world->inputFeed().pointerPress({5.0f, 5.0f});
    frame();
    EXPECT_TRUE(input().pointerDown());
    EXPECT_EQ(input().screenSize(), fl::Vec2(static_cast<float>(backend->drawableWidth()), static_cast<float>(backend->drawableHeight())));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_FALSE(frame());
}

TEST_F(SdlBackendTest, ScreenSizeFollowsTheDrawableWhenTheWindowChanges) {
    open(scene());
    SDL_SetWindowSize(backend->window(), 400, 240);
    // Pushed by hand so that the test does not depend on the window system reporting the resize in
    // time. The expected size is then asked of SDL instead of being taken as 400 by 240, which the
    // system may not grant.
    windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
    frame();
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(backend->window(), &dw, &dh);
    EXPECT_EQ(backend->drawableWidth(), dw);
    EXPECT_EQ(input().screenSize(), fl::Vec2(static_cast<float>(dw), static_cast<float>(dh)));
    std::vector<unsigned char> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(backend->readPixels(rgba, w, h));
    EXPECT_EQ(w, dw);
    EXPECT_EQ(h, dh);
    // Four bytes a pixel with no padding between rows: 400 by 240 would give 384000 bytes.
    EXPECT_EQ(rgba.size(), static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
}

TEST_F(SdlBackendTest, ShortcutKeysClickOnlyAControlAPlayerCouldClick) {
    content.file("shortcuts.json", R"~({"shortcuts": [
        {"key": "1", "binding": "DeskProbe.Pick(1)"}, {"key": "2", "binding": "DeskProbe.Pick(2)"},
        {"key": "3", "binding": "DeskProbe.Pick(3)"}, {"key": "4", "binding": "DeskProbe.Pick(4)"},
        {"key": "Escape", "binding": "DeskProbe.Ping"}]})~");
    // 1 and Escape: plain buttons. 2: a greyed-out one. 3: none at all. 4: covered by another control.
    open(scene(canvas("Hud", 0, button("One", 10, 10, "DeskProbe.Pick(1)") + "," + button("Two", 80, 10, "DeskProbe.Pick(2)", false) +
                                    "," + button("Four", 150, 10, "DeskProbe.Pick(4)") + "," + button("Pause", 220, 10, "DeskProbe.Ping")) +
               "," + canvas("Over", 1, button("Cover", 150, 10, "DeskProbe.Pick(9)"))));
    // Key 3 is bound to a call that no button in this scene makes, and that is no error: the
    // binding is valid because the component has the operation.
    ASSERT_EQ(world->errorCount(), 0);
    ASSERT_EQ(backend->shortcuts().entries().size(), 5u);
    // Expected picks and pings after one tap. For key 4 the list is empty rather than holding 9:
    // the click meant for the covered button must not land on the one above it either. Key 5 has
    // no binding at all.
    struct Case { SDL_Scancode code; std::vector<int> picks; int pings; };
    const Case cases[] = {
        {SDL_SCANCODE_1, {1}, 0}, {SDL_SCANCODE_2, {}, 0}, {SDL_SCANCODE_3, {}, 0}, {SDL_SCANCODE_4, {}, 0},
        {SDL_SCANCODE_ESCAPE, {}, 1}, {SDL_SCANCODE_5, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.code));
        probe().picks.clear();
        probe().pings = 0;
        key(true, c.code);
        frame();
        key(false, c.code);
        frame();
        EXPECT_EQ(probe().picks, c.picks);
        EXPECT_EQ(probe().pings, c.pings);
    }
    // Held down, a key clicks once.
    probe().picks.clear();
    // The press and its first repeat fall into one frame and the second repeat into the next, so
    // both ways of clicking twice are covered.
    key(true, SDL_SCANCODE_1);
    key(true, SDL_SCANCODE_1, KMOD_NONE, true);
    frame();
    key(true, SDL_SCANCODE_1, KMOD_NONE, true);
    frame();
    EXPECT_EQ(probe().picks, std::vector<int>{1});
}

TEST_F(SdlBackendTest, TheGamesShortcutKeysPickToolsAndPauseInTheFirstLevel) {
    openScene(fl::Content(FUSELAB_CONTENT_DIR), "Level_1");
    ASSERT_EQ(world->errorCount(), 0);
    // The components are reached through the registry by class and field name. Renaming ToolsMode
    // or paused, or changing its type, breaks this test at run time and not when it is built.
    const fl::ComponentClass& rigClass = *fl::Registry::global().find("BombRig");
    const fl::ComponentClass& menuClass = *fl::Registry::global().find("InGameMenu");
    fl::Component* rig = world->findComponent(rigClass);
    fl::Component* menu = world->findComponent(menuClass);
    ASSERT_TRUE(rig && menu);
    auto tool = [&] { return std::get<int>(rigClass.field("ToolsMode")->get(*rig)); };
    auto paused = [&] { return std::get<bool>(menuClass.field("paused")->get(*menu)); };
    auto tap = [&](SDL_Scancode code) {
        key(true, code);
        frame();
        key(false, code);
        frame();
    };
    // Key n picks tool n - 1. Key 1 comes last, so its 0 has to be reached from 2 and cannot be a
    // starting value that no key touched.
    for (auto [code, wanted] : {std::pair{SDL_SCANCODE_2, 1}, {SDL_SCANCODE_4, 3}, {SDL_SCANCODE_3, 2}, {SDL_SCANCODE_1, 0}}) {
        tap(code);
        EXPECT_EQ(tool(), wanted) << SDL_GetScancodeName(code);
    }
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(paused());
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(paused());
    EXPECT_EQ(world->errorCount(), 0);
}

TEST(SdlBackendShortcuts, ABrokenFileNamesFileEntryAndFieldAndKeepsNoShortcut) {
    // `message` has to occur somewhere in the error, so a case may leave out the file name or the
    // end of the sentence.
    struct Case { const char* text; const char* message; };
    const Case cases[] = {
        {R"~({"shortcuts": [{"key": "1", "binding": "DeskProbe.Pick(1)"},)~", "keys.json:1:"},
        {R"([])", "keys.json: expected an object with a list \"shortcuts\""},
        {R"({"shortcuts": [3]})", "keys.json: shortcuts[0]: expected an object"},
        {R"({"shortcuts": [{"binding": "DeskProbe.Ping"}]})", "keys.json: shortcuts[0].key: expected a key name"},
        {R"({"shortcuts": [{"key": "1", "binding": "DeskProbe.Ping"}, {"key": "Hyper", "binding": "DeskProbe.Ping"}]})",
         "keys.json: shortcuts[1].key: unknown key \"Hyper\""},
        {R"({"shortcuts": [{"key": "1"}]})", "keys.json: shortcuts[0].binding: expected"},
        {R"({"shortcuts": [{"key": "1", "binding": "Ping"}]})", "keys.json: shortcuts[0].binding: \"Ping\" is not"},
        {R"({"shortcuts": [{"key": "1", "binding": "NoSuchClass.Ping"}]})", "shortcuts[0].binding: unknown component class \"NoSuchClass\""},
        {R"({"shortcuts": [{"key": "1", "binding": "DeskProbe.Jump"}]})", "shortcuts[0].binding: DeskProbe has no operation \"Jump\""},
        {R"({"shortcuts": [{"key": "1", "binding": "DeskProbe.Pick"}]})", "shortcuts[0].binding: DeskProbe.Pick takes"},
        {R"~({"shortcuts": [{"key": "1", "binding": "DeskProbe.Ping(2)"}]})~", "shortcuts[0].binding: DeskProbe.Ping takes"},
        {R"({"shortcuts": [{"key": "1", "binding": "DeskProbe.Ping", "when": "always"}]})", "shortcuts[0].when: unknown field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fl::Shortcuts s;
        std::string error;
        EXPECT_FALSE(s.loadText(c.text, "keys.json", error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // Loading is all or nothing. In the "Hyper" case the first entry is valid, and it must not
        // survive the failure of the second.
        EXPECT_TRUE(s.entries().empty());
    }
    fl::Shortcuts game;
    std::string error;
    EXPECT_TRUE(game.load(std::filesystem::path(FUSELAB_CONTENT_DIR) / "shortcuts.json", error)) << error;
    // The number of shortcuts the game's own file holds; adding or removing one there means
    // changing it here.
    EXPECT_EQ(game.entries().size(), 6u);
    // A missing file counts as success with no shortcuts. The object still held six from the load
    // before, so this also shows that a load replaces the old entries instead of adding to them.
    EXPECT_TRUE(game.load("/nonexistent/shortcuts.json", error));
    EXPECT_TRUE(game.entries().empty());
}

TEST_F(SdlBackendTest, ABrokenShortcutsFileIsReportedAndTheGameRunsWithoutShortcuts) {
    content.file("shortcuts.json", R"~({"shortcuts": [{"key": "1", "binding": "DeskProbe.Pick(1)"}, {"key": "1"}]})~");
    open(scene(canvas("Hud", 0, button("One", 10, 10, "DeskProbe.Pick(1)"))));
    // Only the second entry is broken, but the first is dropped with it. Key 1 therefore clicks
    // nothing, while the input model still reports it as pressed.
    EXPECT_EQ(world->errorCount(), 1);
    EXPECT_TRUE(log.contains("shortcuts.json: shortcuts[1].binding"));
    key(true, SDL_SCANCODE_1);
    frame();
    EXPECT_TRUE(probe().picks.empty());
    EXPECT_TRUE(input().keyDown("1"));
}

// The settings file's dynamicResolution is "on" or "off"; anything else is one error naming the file,
// the key and the value, and the window keeps the default.
TEST_F(SdlBackendTest, AnUnknownDynamicResolutionValueIsReported) {
    struct Case { const char* value; int errors; };
    // The doubled backslash leaves the escape for the JSON parser, which turns it into the control
    // character 7. The message has to show that as \x07 instead of writing the raw character to
    // the log.
    for (const Case& c : {Case{"on", 0}, Case{"off", 0}, Case{"maybe\\u0007", 1}}) {
        SCOPED_TRACE(c.value);
        // The log belongs to the fixture and lives through all three passes, unlike the world,
        // whose error count starts anew with each open().
        log.clear();
        content.file("settings.json", std::string(R"({"dynamicResolution": ")") + c.value + "\"}");
        open(scene(canvas("Hud", 0, "")));
        EXPECT_EQ(world->errorCount(), c.errors);
        if (c.errors) {
            EXPECT_TRUE(log.contains("settings.json: dynamicResolution: expected \"on\" or \"off\", got \"maybe\\x07\"; "
                                     "dynamic resolution stays on"))
                << (log.lines().empty() ? std::string() : log.lines().back());
        }
        TearDown();
    }
}

// Whether a library whose file name starts with `name` is mapped into this process.
bool libraryLoaded(const std::string& name) {
    // Linux lists a process's mappings here, each mapped file with its full path, so a slash
    // before the name ties the match to the start of a path component. If the file cannot be
    // opened the loop does not run and the answer is false.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/" + name) != std::string::npos) return true;
    return false;
}

// FFmpeg and what it brings are over half the libraries a launch would load: a level with its sounds and
// frames goes without them, and the first video brings them in without holding up a frame.
TEST_F(SdlBackendTest, TheGameRunsWithoutFfmpegUntilAVideoPlays) {
    if (fl::videoCodecsBuiltIn()) GTEST_SKIP() << "built with FUSELAB_VIDEO_MODULE=OFF: FFmpeg is part of the program";
    const fl::Content game(FUSELAB_CONTENT_DIR);
    openScene(game, "Level_1");
    for (int i = 0; i < 10; ++i) frame();
    for (const char* lib : {"libavcodec", "libavformat", "libswscale", "libfuselab_video"})
        EXPECT_FALSE(libraryLoaded(lib)) << lib << " is loaded before any video plays";

    auto* player = world->createObject("Screen")->addComponent<fl::VideoPlayer>();
    player->file.path = "video/splash_intro.webm";
    player->play();
    ASSERT_TRUE(player->isPrepared()) << player->error();
    // The bound is there to give up, not to measure: up to 2000 frames with at least a millisecond
    // between them, which leaves the decoding time to deliver its first picture.
    for (int i = 0; i < 2000 && player->time() == 0.0; ++i) {
        frame();
        SDL_Delay(1);
    }
    EXPECT_GT(player->time(), 0.0) << "the first picture came";
    EXPECT_TRUE(libraryLoaded("libfuselab_video"));
    EXPECT_TRUE(libraryLoaded("libavcodec"));
    EXPECT_EQ(world->errorCount(), 0);
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's heap keeps freed memory aside on purpose

// Memory freed in the middle of the heap (a scene's objects and assets, with newer allocations after
// them) stays resident until the C library is told to give it back: the frame that builds the next scene
// does, and a frame without a scene change does not.
TEST_F(SdlBackendTest, TheFrameThatBuildsASceneGivesFreedHeapPagesBack) {
    open(scene());
    // 64 MiB in blocks small enough to come from the heap itself, one in 16 kept so it cannot just shrink.
    constexpr size_t kBlock = 64 << 10, kBlocks = 1024;
    std::vector<std::unique_ptr<char[]>> blocks;
    for (size_t i = 0; i < kBlocks; ++i) {
        blocks.emplace_back(new char[kBlock]);
        // Writing to the block makes its pages resident; memory merely allocated might not count
        // yet.
        std::memset(blocks.back().get(), 1, kBlock);
    }
    // Frees 960 of the 1024 blocks, 60 MiB, and keeps 4 MiB. The last block, 1023, is among those
    // kept, so the heap's end stays in use. The limits below leave room for noise: a plain frame
    // may lose less than 16 MiB, the scene's frame must give back more than 40.
    for (size_t i = 0; i < kBlocks; ++i)
        if (i % 16 != 15) blocks[i].reset();
    const long freed = fltest::residentBytes();
    frame();
    EXPECT_GT(fltest::residentBytes(), freed - (16l << 20)) << "a plain frame leaves the heap as it is";

    world->loadSceneAsync("Desk");  // built at the end of the next frame but one, as the game loads
    frame();
    frame();
    EXPECT_LT(fltest::residentBytes(), freed - (40l << 20)) << "the freed blocks stayed resident";
}
#endif

TEST_F(SdlBackendTest, TheGameGetsTheDesktopServicesAndAScreenshotIsAPngOfTheDrawable) {
    open(scene());
    EXPECT_NE(dynamic_cast<fl::FfmpegVideoService*>(&world->service<fl::VideoService>()), nullptr);
    EXPECT_NE(dynamic_cast<fl::DesktopShare*>(&world->service<fl::ShareService>()), nullptr);
    // The clipboard is the system's: what the game copies is what other programs paste.
    fl::Clipboard& clipboard = world->service<fl::Clipboard>();
    // The cast to the headless clipboard must fail: that one would pass a round trip through the
    // game's own interface without reaching the system, which is why the text is read back through
    // SDL below.
    EXPECT_EQ(dynamic_cast<fl::HeadlessClipboard*>(&clipboard), nullptr);
    ASSERT_TRUE(clipboard.setText("https://fuselab.example/index.php/bombshare4"));
    char* pasted = SDL_GetClipboardText();
    EXPECT_STREQ(pasted, "https://fuselab.example/index.php/bombshare4");
    SDL_free(pasted);
    const std::string png = (content.root() / "shot.png").string();
    std::string error;
    ASSERT_TRUE(backend->screenshot(png, error)) << error;
    int w = 0, h = 0, channels = 0;
    // Reads the size from the file's header without decoding the picture.
    ASSERT_EQ(stbi_info(png.c_str(), &w, &h, &channels), 1);
    EXPECT_EQ(w, backend->drawableWidth());
    EXPECT_EQ(h, backend->drawableHeight());
    // The folder is not created on the way: the call fails, and the error has to name the path
    // that could not be written.
    EXPECT_FALSE(backend->screenshot((content.root() / "no-such-folder" / "shot.png").string(), error));
    EXPECT_NE(error.find("no-such-folder/shot.png"), std::string::npos) << error;
}

} // namespace
