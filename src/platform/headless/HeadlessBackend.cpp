/*
 * Fills a world with its default services and runs the frame loop of any backend.
 */
#include "platform/headless/HeadlessBackend.h"

#include "platform/Audio.h"
#include "platform/Clipboard.h"
#include "platform/MediaProbe.h"
#include "platform/Share.h"
#include "platform/Video.h"
#include "platform/World.h"

namespace fl {

void HeadlessBackend::installServices(World& world) {
    world.setService<AudioDevice>(AudioDevice::makeDefault(world));
    world.setService<MediaProbe>(MediaProbe::makeDefault(world));
    world.setService<VideoService>(VideoService::makeDefault(world));
    world.setService<ShareService>(ShareService::makeDefault(world));
    world.setService<Clipboard>(Clipboard::makeDefault(world));
}

bool HeadlessBackend::pollEvents(World& world) { return !world.app().quitRequested; }

// Returns the frames that were both stepped and presented. A negative maxFrames runs until quit
// and 0 runs none. The quit flag is tested beside pollEvents, so the loop also ends for a backend
// whose pollEvents does not look at it.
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
