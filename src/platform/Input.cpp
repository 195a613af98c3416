/*
 * Turns device events that arrive between frames into one steady snapshot per frame. The feed
 * gathers presses, fingers, keys and axis values; beginFrame copies them into an Input, then
 * clears what may last a single frame only. The Input's queries read that snapshot and leave out
 * the finger of a press the UI has claimed. A claim belongs after beginFrame, because it copies
 * the device that drives the pointer in that frame.
 */
#include "platform/Input.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace fl {

// The four fixed names are tested before the map because setAxis never stores them there; a name
// moved to a field has to change in both methods.
float Input::axis(std::string_view name) const {
    if (name == "Mouse X") return mouseX_;
    if (name == "Mouse Y") return mouseY_;
    if (name == "Horizontal") return horizontal_;
    if (name == "Vertical") return vertical_;
    auto it = axes_.find(name);
    return it == axes_.end() ? 0.0f : it->second;
}

int Input::touchCount() const {
    return static_cast<int>(touches_.size()) - (hidesFinger() ? 1 : 0);
}

// `index` counts visible touches only: with fingers 4, 7 and 9 down and 7 claimed, index 1 gives
// finger 9. An index out of range throws on both paths.
const Touch& Input::touch(int index) const {
    if (!hidesFinger()) return touches_.at(static_cast<size_t>(index));
    int seen = 0;
    for (const Touch& t : touches_) {
        if (t.fingerId == claimedFinger_) continue;
        if (seen++ == index) return t;
    }
    throw std::out_of_range("Input::touch: no touch " + std::to_string(index));
}

bool Input::hidesFinger() const {
    if (!claimed_ || !claimedTouch_) return false;
    for (const Touch& t : touches_)
        if (t.fingerId == claimedFinger_) return true;
    return false;
}

// Keeps its own copy of the device, because beginFrame overwrites pointerTouch_ and pointerFinger_
// while the claim must go on naming the same finger.
void Input::claimPointer() {
    claimed_ = true;
    claimedTouch_ = pointerTouch_;
    claimedFinger_ = pointerFinger_;
}

void InputFeed::press(Vec2 position) {
    pressed_ = true;
    held_ = true;
    position_ = position;
}

void InputFeed::pointerPress(Vec2 position) {
    press(position);
    pointerTouch_ = false;
}

void InputFeed::pointerMove(Vec2 position) { position_ = position; }

// Leaves pressed_ set, so a click that starts and ends between two frames still reports both
// edges.
void InputFeed::pointerRelease(Vec2 position) {
    released_ = true;
    held_ = false;
    position_ = position;
}

void InputFeed::scroll(Vec2 delta) { scroll_ += delta; }

void InputFeed::touchDown(int finger, Vec2 position) {
    fingers_.push_back({finger, position, position, true, false});
    // -1 means no finger is primary. A finger that lands while another is primary never inherits
    // the pointer; after the primary one lifts, the next finger to land takes it.
    if (primaryFinger_ < 0) {
        primaryFinger_ = finger;
        press(position);
        pointerTouch_ = true;
        pointerFinger_ = finger;
    }
}

void InputFeed::touchMove(int finger, Vec2 position) {
    for (auto& f : fingers_)
        if (f.id == finger && !f.ended) f.position = position;
    if (finger == primaryFinger_) pointerMove(position);
}

// An ended entry stays listed until beginFrame, so an id that returns early can appear twice;
// skipping ended entries keeps the first one's final position.
void InputFeed::touchUp(int finger, Vec2 position) {
    for (auto& f : fingers_)
        if (f.id == finger && !f.ended) {
            f.position = position;
            f.ended = true;
        }
    if (finger == primaryFinger_) {
        pointerRelease(position);
        primaryFinger_ = -1;
    }
}

void InputFeed::keyPress(std::string_view key) {
    pressedKeys_.emplace(key);
    heldKeys_.emplace(key);
}

void InputFeed::keyRelease(std::string_view key) {
    releasedKeys_.emplace(key);
    heldKeys_.erase(std::string(key));
}

void InputFeed::setAxis(std::string_view name, float value) {
    if (name == "Mouse X") mouseX_ = value;
    else if (name == "Mouse Y") mouseY_ = value;
    else if (name == "Horizontal") horizontal_ = value;
    else if (name == "Vertical") vertical_ = value;
    else axes_[std::string(name)] = value;
}

void InputFeed::setScreenSize(Vec2 pixels) { screen_ = pixels; }

// The claim check has to come first, as it reads the previous frame's flags: a press released in
// frame 3 stays claimed through frame 3 and is freed at the start of frame 4.
void InputFeed::beginFrame(Input& in) {
    // A claim lasts through the frame its press was released in (or to any frame without a press).
    if (in.claimed_ && (in.pointerUp_ || !in.pointerHeld_)) in.claimed_ = false;
    in.pointerTouch_ = pointerTouch_;
    in.pointerFinger_ = pointerFinger_;
    in.pointerDown_ = pressed_;
    in.pointerUp_ = released_;
    // A press and release fed in one frame still counts as held for that frame.
    in.pointerHeld_ = held_ || pressed_;
    in.pointerPosition_ = position_;
    in.scroll_ = scroll_;
    in.screen_ = screen_;
    in.down_ = pressedKeys_;
    in.up_ = releasedKeys_;
    in.held_ = heldKeys_;
    // A key tapped between two frames is already gone from heldKeys_; adding the pressed keys lets
    // it count as held, and move the key axes below, for one frame.
    in.held_.insert(pressedKeys_.begin(), pressedKeys_.end());

    in.axes_ = axes_;
    const Vec2 motion = position_ - lastFramePosition_;
    in.mouseX_ = mouseX_.value_or(motion.x);
    in.mouseY_ = mouseY_.value_or(motion.y);
    // Opposite keys cancel to 0, and two keys for the same side still give 1.
    auto keyAxis = [&](const char* neg1, const char* neg2, const char* pos1, const char* pos2) {
        float v = 0.0f;
        if (in.held_.count(pos1) || in.held_.count(pos2)) v += 1.0f;
        if (in.held_.count(neg1) || in.held_.count(neg2)) v -= 1.0f;
        return v;
    };
    in.horizontal_ = horizontal_.value_or(keyAxis("A", "Left", "D", "Right"));
    in.vertical_ = vertical_.value_or(keyAxis("S", "Down", "W", "Up"));

    in.touches_.clear();
    for (auto& f : fingers_) {
        Touch t;
        t.fingerId = f.id;
        t.position = f.position;
        // `last` is the position at the end of the previous frame, which a new finger does not
        // have, so its delta is zero.
        t.deltaPosition = f.began ? Vec2(0.0f) : f.position - f.last;
        if (f.began) t.phase = TouchPhase::Began;
        else if (f.ended) t.phase = TouchPhase::Ended;
        else t.phase = t.deltaPosition == Vec2(0.0f) ? TouchPhase::Stationary : TouchPhase::Moved;
        in.touches_.push_back(t);
    }

    // Edges last one frame; lifted fingers leave after the frame that reported them ended.
    pressed_ = released_ = false;
    scroll_ = Vec2(0.0f);
    pressedKeys_.clear();
    releasedKeys_.clear();
    // Motion is per frame; a backend reports it anew each frame.
    mouseX_.reset();
    mouseY_.reset();
    lastFramePosition_ = position_;
    std::erase_if(fingers_, [](const Finger& f) { return f.ended; });
    for (auto& f : fingers_) {
        f.began = false;
        f.last = f.position;
    }
}

} // namespace fl
