#pragma once
// The backend of tests and the headless runner: no window, no device, a fixed frame time, the headless
// services (those a world without a backend has, see World.h). Input comes from whoever drives the
// world's input feed (a play script, a test).

#include "platform/Backend.h"

namespace fl {

class HeadlessBackend final : public Backend {
public:
    // `fps` frames per second of game time; each frame covers 1/fps seconds.
    explicit HeadlessBackend(int fps = 60) { setFps(fps); }
    void setFps(int fps) { fps_ = fps > 0 ? fps : 60; }
    int fps() const { return fps_; }

    // Fresh headless services: the audio device, media probe, video service, share fake and clipboard.
    void installServices(World& world) override;
    bool pollEvents(World& world) override;
    void present(World&) override { ++presented_; }
    float frameSeconds(World&) override { return 1.0f / static_cast<float>(fps_); }
    long long framesPresented() const { return presented_; }

private:
    int fps_ = 60;
    long long presented_ = 0;
};

} // namespace fl
