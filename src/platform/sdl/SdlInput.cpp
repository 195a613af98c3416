/*
 * Translates SDL mouse, touch and keyboard events into calls on the world's input feed. Sizes set
 * first fix the scale that turns window points into drawable pixels; each event then goes through
 * one switch, which feeds presses, moves and keys at once but sums relative mouse motion until the
 * batch ends. The held button, the last pointer position and the list of fingers down persist
 * between batches, so that a sudden release can lift exactly what is still pressed.
 */
#include "platform/sdl/SdlInput.h"

#include <algorithm>
#include <array>
#include <string>

#include <SDL2/SDL.h>

#include "platform/World.h"

namespace fl {

namespace {

// Keys by position (scancode), so WASD and the digit row stay where they are on any layout.
struct KeyNameEntry {
    SDL_Scancode code;
    const char* name;
};

// The single source for both lookups: the scancode table and the name check read these rows, so a
// new key needs one row here. If a scancode were listed twice, the later row would win in the
// table.
constexpr KeyNameEntry kKeyNames[] = {
    {SDL_SCANCODE_A, "A"}, {SDL_SCANCODE_B, "B"}, {SDL_SCANCODE_C, "C"}, {SDL_SCANCODE_D, "D"},
    {SDL_SCANCODE_E, "E"}, {SDL_SCANCODE_F, "F"}, {SDL_SCANCODE_G, "G"}, {SDL_SCANCODE_H, "H"},
    {SDL_SCANCODE_I, "I"}, {SDL_SCANCODE_J, "J"}, {SDL_SCANCODE_K, "K"}, {SDL_SCANCODE_L, "L"},
    {SDL_SCANCODE_M, "M"}, {SDL_SCANCODE_N, "N"}, {SDL_SCANCODE_O, "O"}, {SDL_SCANCODE_P, "P"},
    {SDL_SCANCODE_Q, "Q"}, {SDL_SCANCODE_R, "R"}, {SDL_SCANCODE_S, "S"}, {SDL_SCANCODE_T, "T"},
    {SDL_SCANCODE_U, "U"}, {SDL_SCANCODE_V, "V"}, {SDL_SCANCODE_W, "W"}, {SDL_SCANCODE_X, "X"},
    {SDL_SCANCODE_Y, "Y"}, {SDL_SCANCODE_Z, "Z"},
    {SDL_SCANCODE_1, "1"}, {SDL_SCANCODE_2, "2"}, {SDL_SCANCODE_3, "3"}, {SDL_SCANCODE_4, "4"},
    {SDL_SCANCODE_5, "5"}, {SDL_SCANCODE_6, "6"}, {SDL_SCANCODE_7, "7"}, {SDL_SCANCODE_8, "8"},
    {SDL_SCANCODE_9, "9"}, {SDL_SCANCODE_0, "0"},
    {SDL_SCANCODE_F1, "F1"}, {SDL_SCANCODE_F2, "F2"}, {SDL_SCANCODE_F3, "F3"}, {SDL_SCANCODE_F4, "F4"},
    {SDL_SCANCODE_F5, "F5"}, {SDL_SCANCODE_F6, "F6"}, {SDL_SCANCODE_F7, "F7"}, {SDL_SCANCODE_F8, "F8"},
    {SDL_SCANCODE_F9, "F9"}, {SDL_SCANCODE_F10, "F10"}, {SDL_SCANCODE_F11, "F11"}, {SDL_SCANCODE_F12, "F12"},
    {SDL_SCANCODE_ESCAPE, "Escape"}, {SDL_SCANCODE_SPACE, "Space"}, {SDL_SCANCODE_RETURN, "Return"},
    {SDL_SCANCODE_TAB, "Tab"}, {SDL_SCANCODE_BACKSPACE, "Backspace"}, {SDL_SCANCODE_DELETE, "Delete"},
    {SDL_SCANCODE_INSERT, "Insert"}, {SDL_SCANCODE_HOME, "Home"}, {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_PAGEUP, "PageUp"}, {SDL_SCANCODE_PAGEDOWN, "PageDown"},
    {SDL_SCANCODE_LEFT, "Left"}, {SDL_SCANCODE_RIGHT, "Right"}, {SDL_SCANCODE_UP, "Up"}, {SDL_SCANCODE_DOWN, "Down"},
    {SDL_SCANCODE_LSHIFT, "LeftShift"}, {SDL_SCANCODE_RSHIFT, "RightShift"},
    {SDL_SCANCODE_LCTRL, "LeftControl"}, {SDL_SCANCODE_RCTRL, "RightControl"},
    {SDL_SCANCODE_LALT, "LeftAlt"}, {SDL_SCANCODE_RALT, "RightAlt"},
    {SDL_SCANCODE_MINUS, "Minus"}, {SDL_SCANCODE_EQUALS, "Equals"}, {SDL_SCANCODE_COMMA, "Comma"},
    {SDL_SCANCODE_PERIOD, "Period"}, {SDL_SCANCODE_SLASH, "Slash"}, {SDL_SCANCODE_BACKSLASH, "Backslash"},
    {SDL_SCANCODE_SEMICOLON, "Semicolon"}, {SDL_SCANCODE_APOSTROPHE, "Quote"},
    {SDL_SCANCODE_LEFTBRACKET, "LeftBracket"}, {SDL_SCANCODE_RIGHTBRACKET, "RightBracket"},
    {SDL_SCANCODE_GRAVE, "BackQuote"},
    {SDL_SCANCODE_KP_0, "Keypad0"}, {SDL_SCANCODE_KP_1, "Keypad1"}, {SDL_SCANCODE_KP_2, "Keypad2"},
    {SDL_SCANCODE_KP_3, "Keypad3"}, {SDL_SCANCODE_KP_4, "Keypad4"}, {SDL_SCANCODE_KP_5, "Keypad5"},
    {SDL_SCANCODE_KP_6, "Keypad6"}, {SDL_SCANCODE_KP_7, "Keypad7"}, {SDL_SCANCODE_KP_8, "Keypad8"},
    {SDL_SCANCODE_KP_9, "Keypad9"}, {SDL_SCANCODE_KP_ENTER, "KeypadEnter"},
};

// Indexed by scancode once, so a key event costs no search.
const std::array<const char*, SDL_NUM_SCANCODES>& keyTable() {
    static const std::array<const char*, SDL_NUM_SCANCODES> table = [] {
        // Value-initialised, so scancodes without a row stay null, which keyName turns into an
        // empty name.
        std::array<const char*, SDL_NUM_SCANCODES> t{};
        for (const KeyNameEntry& e : kKeyNames) t[static_cast<size_t>(e.code)] = e.name;
        return t;
    }();
    return table;
}

} // namespace

std::string_view SdlInput::keyName(int scancode) {
    // The scancode indexes a fixed array, so both ends are checked; a negative one would become a
    // huge index after the cast.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return {};
    const char* name = keyTable()[static_cast<size_t>(scancode)];
    return name ? std::string_view(name) : std::string_view();
}

bool SdlInput::knownKey(std::string_view name) {
    // An exact, case-sensitive match: "Escape" is found, "escape" is not.
    return std::any_of(std::begin(kKeyNames), std::end(kKeyNames), [&](const KeyNameEntry& e) { return name == e.name; });
}

// Sizes below 1 count as 1, so the scales never divide by zero and no stored size is zero. A
// 1280x720 window with a 2560x1440 drawable gives a scale of 2 on both axes.
void SdlInput::setSizes(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight) {
    windowHeight_ = static_cast<float>(std::max(1, windowHeight));
    drawableWidth_ = static_cast<float>(std::max(1, drawableWidth));
    drawableHeight_ = static_cast<float>(std::max(1, drawableHeight));
    scaleX_ = drawableWidth_ / static_cast<float>(std::max(1, windowWidth));
    scaleY_ = drawableHeight_ / windowHeight_;
}

// With a 720-high window at scale 2, the top row y = 0 gives 1440 - 0.5 * 2 = 1439, and the bottom
// row y = 719 gives 1440 - 719.5 * 2 = 1.
Vec2 SdlInput::toPixels(float windowX, float windowY) const {
    // The centre of the pointed-at pixel, rows counted from the bottom.
    return {(windowX + 0.5f) * scaleX_, drawableHeight_ - (windowY + 0.5f) * scaleY_};
}

// A finger already listed keeps its index even when create is true, so a repeated down event adds
// no second entry. Returns -1 for an unlisted finger when create is false.
int SdlInput::fingerIndex(int64_t sdlFinger, bool create) {
    for (const Finger& f : fingers_)
        if (f.sdl == sdlFinger) return f.index;
    if (!create) return -1;
    // With indices 0 and 1 down, lifting 0 leaves the other finger at 1, and the next finger to
    // land gets 0.
    int index = 0;
    while (std::any_of(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.index == index; })) ++index;
    fingers_.push_back({sdlFinger, index, Vec2(0.0f)});
    return index;
}

void SdlInput::dropFinger(int64_t sdlFinger) {
    std::erase_if(fingers_, [&](const Finger& f) { return f.sdl == sdlFinger; });
}

bool SdlInput::handle(const SDL_Event& e, World& world) {
    InputFeed& feed = world.inputFeed();
    switch (e.type) {
    case SDL_MOUSEMOTION: {
        // A finger's own events drive touches; SDL's mouse copy of them would press twice.
        if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
        mousePosition_ = toPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        feed.pointerMove(mousePosition_);
        mouseMoved_ = true;
        // Summed, since one batch can hold several motion events; y is negated because SDL counts
        // it downwards. Steps of 3 and -1 in yrel at scale 2 add up to -4.
        mouseMotion_ += Vec2(static_cast<float>(e.motion.xrel) * scaleX_, -static_cast<float>(e.motion.yrel) * scaleY_);
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) return true;
        if (e.button.button != SDL_BUTTON_LEFT) return true;
        mousePosition_ = toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        if (e.type == SDL_MOUSEBUTTONDOWN) {
            feed.pointerPress(mousePosition_);
            mouseHeld_ = true;
        } else if (mouseHeld_) {
            feed.pointerRelease(mousePosition_);
            mouseHeld_ = false;
        }
        return true;
    }
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) return true;
        // SDL reports reversed values for a flipped wheel; the factor turns them back.
        const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        feed.scroll(Vec2(e.wheel.preciseX, e.wheel.preciseY) * flip);
        return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // SDL's touch copy of the mouse: the mouse events already count.
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return true;
        // Finger coordinates are fractions of the window, origin top left.
        const Vec2 p(e.tfinger.x * drawableWidth_, (1.0f - e.tfinger.y) * drawableHeight_);
        if (e.type == SDL_FINGERDOWN) {
            const int index = fingerIndex(e.tfinger.fingerId, true);
            feed.touchDown(index, p);
        } else {
            const int index = fingerIndex(e.tfinger.fingerId, false);
            // A finger that releaseAll has cleared may still move or lift; those events are
            // consumed without reaching the feed.
            if (index < 0) return true;
            if (e.type == SDL_FINGERMOTION) {
                feed.touchMove(index, p);
            } else {
                feed.touchUp(index, p);
                // Dropped only after touchUp has used the index, which is then free for the next
                // finger.
                dropFinger(e.tfinger.fingerId);
            }
        }
        // Remembers where the finger is, so releaseAll can lift it there. After a finger-up the
        // entry is gone and nothing matches.
        for (Finger& f : fingers_)
            if (f.sdl == e.tfinger.fingerId) f.position = p;
        return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Auto-repeat is not a new press.
        if (e.key.repeat) return true;
        const std::string_view name = keyName(static_cast<int>(e.key.keysym.scancode));
        if (name.empty()) return true;
        if (e.type == SDL_KEYDOWN) feed.keyPress(name);
        else feed.keyRelease(name);
        return true;
    }
    default: return false;
    }
}

void SdlInput::endBatch(World& world) {
    if (mouseMoved_) {
        world.inputFeed().setAxis("Mouse X", mouseMotion_.x);
        world.inputFeed().setAxis("Mouse Y", mouseMotion_.y);
    }
    mouseMoved_ = false;
    // Cleared for every batch, so motion is not counted again in the next one.
    mouseMotion_ = Vec2(0.0f);
}

// No event supplies a position here, so the last known ones are used. Clearing the held flag and
// the finger list makes a second call feed nothing.
void SdlInput::releaseAll(World& world) {
    InputFeed& feed = world.inputFeed();
    if (mouseHeld_) feed.pointerRelease(mousePosition_);
    mouseHeld_ = false;
    for (const Finger& f : fingers_) feed.touchUp(f.index, f.position);
    fingers_.clear();
}

} // namespace fl
