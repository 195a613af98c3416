#pragma once
// Turns SDL's device events into the world's input feed: the mouse (left button is the primary
// pointer, the wheel scrolls), touch fingers (the first one is also the primary pointer, as on a
// phone), the keyboard by the key names the game reads, and "Mouse X"/"Mouse Y" from relative motion.
// Positions are drawable pixels, origin bottom left, so a high-DPI window reads in real pixels.
// Internal to platform/sdl.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Math.h"

union SDL_Event;

namespace fl {

class World;

class SdlInput {
public:
    // Window size (SDL's window coordinates) and drawable size (pixels); call before each batch of events.
    void setSizes(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight);
    // Feeds one event; true when it was a device input event (mouse, finger, key).
    bool handle(const SDL_Event& event, World& world);
    // Ends a batch: hands this batch's relative mouse motion to the feed ("Mouse X", "Mouse Y", pixels,
    // y up) when the mouse moved.
    void endBatch(World& world);
    // Lets go of the pointer and every finger (the window lost focus in the middle of a press).
    void releaseAll(World& world);

    // The game's name of an SDL scancode ("A", "1", "Escape", "LeftShift", "F11", "Up", ...); empty
    // when the game has no name for that key.
    static std::string_view keyName(int scancode);
    // True when `name` is a key name keyName can give.
    static bool knownKey(std::string_view name);

    // A window point (SDL window coordinates, origin top left) in drawable pixels, origin bottom left.
    Vec2 toPixels(float windowX, float windowY) const;

private:
    // A finger's small stable index for the feed: the lowest index free when it went down.
    int fingerIndex(int64_t sdlFinger, bool create);
    void dropFinger(int64_t sdlFinger);

    float windowHeight_ = 720.0f;
    float drawableWidth_ = 1280.0f, drawableHeight_ = 720.0f;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    bool mouseHeld_ = false;
    Vec2 mousePosition_{0.0f};
    bool mouseMoved_ = false;
    Vec2 mouseMotion_{0.0f};
    struct Finger { int64_t sdl = 0; int index = 0; Vec2 position{0.0f}; };
    std::vector<Finger> fingers_;
};

} // namespace fl
