#pragma once
// The runner's --render on the desktop backend: a hidden SDL window on the offscreen video driver
// (unless the caller chose another), the real renderer, and FFmpeg decoding videos in lockstep.

#include <memory>
#include <string>

#include "sim/Drawing.h"

namespace sim {

// An OpenDrawing (see sim/Drawing.h). A window that comes out another size than asked for (a window
// manager, a high-density display) is an error: the pictures would not be the size asked for.
std::unique_ptr<Drawing> openOffscreenDrawing(fl::World& world, int width, int height, float frameSeconds,
                                              std::string& error);

} // namespace sim
