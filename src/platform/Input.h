#pragma once
// The input state the game reads each frame. A backend (SDL events, a play script) feeds it through
// InputFeed between frames; the world turns the feed into this frame's edges when a frame begins.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace fl {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position{0.0f};       // pixels, origin bottom left
    Vec2 deltaPosition{0.0f};  // pixels moved since the last frame
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    // Primary pointer (left mouse button, or the first finger), as the game sees it: a press the UI
    // claimed reads as no press at all, from its first frame through the frame it is released.
    bool pointerDown() const { return pointerDown_ && !claimed_; }  // went down this frame
    bool pointerUp() const { return pointerUp_ && !claimed_; }      // went up this frame
    bool pointerHeld() const { return pointerHeld_ && !claimed_; }  // is down (also in the frame it went down)
    Vec2 pointerPosition() const { return pointerPosition_; } // pixels, origin bottom left; claims do not hide it

    // Touches as the game sees them: the finger of a claimed press is left out (so a finger on a UI
    // control never makes a pinch with a finger on the bomb). Index 0.. touchCount()-1.
    int touchCount() const;
    const Touch& touch(int index) const;

    // ---- the UI's share of the pointer
    // A press that begins on an interactive UI control belongs to the UI until it is released. The UI
    // event service claims it in the press frame, before any component's step (World.h, frame step 2);
    // the claim ends by itself at the first frame after the release.
    void claimPointer();
    bool pointerClaimed() const { return claimed_; }
    // The frame in which a claimed press was released (the game saw neither its press nor its release).
    bool claimedPointerUp() const { return claimed_ && pointerUp_; }
    // What the device reported, claims ignored: for the UI itself.
    bool rawPointerDown() const { return pointerDown_; }
    bool rawPointerUp() const { return pointerUp_; }
    bool rawPointerHeld() const { return pointerHeld_; }
    int rawTouchCount() const { return static_cast<int>(touches_.size()); }
    const Touch& rawTouch(int index) const { return touches_.at(static_cast<size_t>(index)); }

    // Mouse-wheel scroll of this frame (y: up is positive).
    Vec2 scrollDelta() const { return scroll_; }

    bool keyDown(std::string_view key) const { return down_.count(std::string(key)) > 0; }
    bool keyUp(std::string_view key) const { return up_.count(std::string(key)) > 0; }
    bool key(std::string_view key) const { return held_.count(std::string(key)) > 0; }

    // "Mouse X", "Mouse Y" (pointer motion this frame), "Horizontal", "Vertical" (-1..1); 0 if unknown.
    float axis(std::string_view name) const;

    Vec2 screenSize() const { return screen_; } // pixels

private:
    friend class InputFeed;
    // True if touches_ holds the finger of the claimed press.
    bool hidesFinger() const;
    bool pointerDown_ = false, pointerUp_ = false, pointerHeld_ = false;
    Vec2 pointerPosition_{0.0f};
    // Which device drives the primary pointer: a finger (its id) or the mouse.
    bool pointerTouch_ = false;
    int pointerFinger_ = 0;
    bool claimed_ = false, claimedTouch_ = false;
    int claimedFinger_ = 0;
    std::vector<Touch> touches_;
    Vec2 scroll_{0.0f};
    std::set<std::string, std::less<>> down_, up_, held_;
    // The four named axes live in fields, so a frame's input costs no allocation; others in the map.
    float mouseX_ = 0.0f, mouseY_ = 0.0f, horizontal_ = 0.0f, vertical_ = 0.0f;
    std::map<std::string, float, std::less<>> axes_;
    Vec2 screen_{1280.0f, 720.0f};
};

// What a backend reports between frames. `beginFrame` moves it into the Input of the next frame.
class InputFeed {
public:
    void pointerPress(Vec2 position);
    void pointerMove(Vec2 position);
    void pointerRelease(Vec2 position);
    void scroll(Vec2 delta);
    // Touches by finger id; the first finger down is also the primary pointer.
    void touchDown(int finger, Vec2 position);
    void touchMove(int finger, Vec2 position);
    void touchUp(int finger, Vec2 position);
    void keyPress(std::string_view key);
    void keyRelease(std::string_view key);
    // Axis values that the backend computes itself ("Mouse X" from relative motion, say).
    void setAxis(std::string_view name, float value);
    void setScreenSize(Vec2 pixels);

    // Builds this frame's input state from what was fed since the last call.
    void beginFrame(Input& input);

private:
    struct Finger { int id; Vec2 position; Vec2 last; bool began; bool ended; };
    void press(Vec2 position);
    bool pressed_ = false, released_ = false, held_ = false;
    Vec2 position_{0.0f}, lastFramePosition_{0.0f};
    bool pointerTouch_ = false;
    int pointerFinger_ = 0;
    Vec2 scroll_{0.0f};
    std::vector<Finger> fingers_;
    int primaryFinger_ = -1;
    std::set<std::string, std::less<>> pressedKeys_, releasedKeys_, heldKeys_;
    std::map<std::string, float, std::less<>> axes_;
    std::optional<float> mouseX_, mouseY_, horizontal_, vertical_;
    Vec2 screen_{1280.0f, 720.0f};
};

} // namespace fl
