#include "platform/headless/HeadlessBackend.h"

#include "platform/World.h"

namespace fl {

bool HeadlessBackend::pollEvents(World& world) { return !world.app().quitRequested; }

long long runFrames(World& world, Backend& backend, long long maxFrames) {
    long long frames = 0;
    while (maxFrames < 0 || frames < maxFrames) {
        if (!backend.pollEvents(world) || world.app().quitRequested) break;
        world.step(backend.frameSeconds(world));
        backend.present(world);
        ++frames;
    }
    return frames;
}

} // namespace fl
