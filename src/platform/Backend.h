#pragma once
// What a backend does: put its device services into a world, and for the frame loop turn device events
// into the input feed and application state, present the frame, and tell the time. The headless backend
// (platform/headless) has no device; the desktop backend (platform/sdl) arrives with the window. A new
// platform is a new folder beside them that implements this and the device services' interfaces.

namespace fl {

class World;

class Backend {
public:
    virtual ~Backend() = default;
    // Puts this backend's device services (audio device, media probe, video, share, clipboard) into
    // `world`, before any scene starts (see "Services" in World.h).
    virtual void installServices(World& world) = 0;
    // Feeds this frame's device events into the world (input feed, focus, quit). False once the player quit.
    virtual bool pollEvents(World& world) = 0;
    // Draws and shows the frame.
    virtual void present(World& world) = 0;
    // Seconds the next frame should cover.
    virtual float frameSeconds(World& world) = 0;
};

// Runs frames until the backend reports a quit or the world asks to quit; `maxFrames` < 0 runs unbounded.
// Returns the number of frames run.
long long runFrames(World& world, Backend& backend, long long maxFrames = -1);

} // namespace fl
