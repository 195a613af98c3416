/*
 * Stores the target name before switching to the loading scene, because outside a frame the switch
 * happens at once.
 */
#include "progression/SceneChange.h"

#include "progression/Progression.h"

namespace progression {

void loadScene(fl::World& world, const std::string& sceneName) {
    sceneToLoad(world) = sceneName;
    world.loadScene(kLoadingScreen);
}

std::string& sceneToLoad(fl::World& world) { return world.service<SceneChange>().sceneToLoad; }

} // namespace progression
