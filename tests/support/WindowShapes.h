#pragma once
// The window shapes the game is laid out for: wide desktop and phone screens held sideways, and phones
// held upright.

#include "platform/Math.h"

namespace fltest {

struct WindowShape {
    const char* name;
    fl::Vec2 size;  // pixels
};

inline constexpr WindowShape kWindowShapes[] = {
    {"16:9 1280x720", {1280, 720}}, {"4:3 1024x768", {1024, 768}},  {"20:9 1600x720", {1600, 720}},
    {"21:9 1680x720", {1680, 720}}, {"9:16 720x1280", {720, 1280}}, {"9:20 720x1600", {720, 1600}},
};

} // namespace fltest
