#include "frontend/LoadingScreenManager.h"

#include "platform/World.h"

void LoadingScreenManager::LoadScene(const std::string& sceneName) {
    sceneToLoad = sceneName;
    if (fl::World* world = fl::World::current()) world->loadScene(loadingSceneName);
}
