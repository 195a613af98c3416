#pragma once
// The one way the game changes scene: through the loading scene, which loads the target in the
// background and lets it replace itself. The target is kept per world (a world service), so it goes
// with the game it belongs to: a test's earlier game or a second world never hands it on.

#include <memory>
#include <string>

#include "platform/World.h"

namespace progression {

// The scene change of one world.
class SceneChange : public fl::Service {
public:
    static std::unique_ptr<SceneChange> makeDefault(fl::World&) { return std::make_unique<SceneChange>(); }

    // Name of the scene the world's next loading screen loads; empty before the first change, never
    // cleared by the game.
    std::string sceneToLoad;
};

// Remembers `sceneName` as the target of `world`'s loading screen and switches `world` to the loading
// scene in single-scene mode (kept objects stay): at the end of the frame, or at once outside one.
void loadScene(fl::World& world, const std::string& sceneName);

// The target of `world`'s loading screen (empty before the first change).
std::string& sceneToLoad(fl::World& world);

} // namespace progression
