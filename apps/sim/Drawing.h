#pragma once
// What the runner's --render needs from a backend that draws: every frame drawn into a hidden window,
// videos decoded in step with game time, pictures of the window. The runner knows only this interface,
// so its library and the headless tests link no desktop library; fuselab-sim plugs in the desktop
// backend's (sim/desktop/OffscreenDrawing.h).

#include <functional>
#include <memory>
#include <string>

namespace fl {
class Backend;
class World;
} // namespace fl

namespace sim {

class Drawing {
public:
    virtual ~Drawing() = default;
    // The backend that runs the frames while drawing.
    virtual fl::Backend& backend() = 0;
    // Draws `world` from now on (the runner makes a fresh one per script); false with `error` set.
    virtual bool attach(fl::World& world, std::string& error) = 0;
    // Lets go of the attached world before it is destroyed.
    virtual void detach() = 0;
    // Every frame covers `seconds` of game time.
    virtual void setFrameSeconds(float seconds) = 0;
    // Writes the current picture as a PNG file; false with `error` naming the file and the reason.
    virtual bool screenshot(const std::string& pngPath, std::string& error) = 0;
};

// Opens a drawing of `width` x `height` pixels for `world`, each frame covering `frameSeconds`. When it
// cannot draw as asked `error` is set: nullptr when nothing opened, else a drawing only to be detached and
// destroyed. A drawing is destroyed after the worlds it drew.
using OpenDrawing = std::function<std::unique_ptr<Drawing>(fl::World& world, int width, int height, float frameSeconds,
                                                           std::string& error)>;

} // namespace sim
