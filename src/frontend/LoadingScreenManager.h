#pragma once
// Scene changes go through the loading scene: the class-level entry point that any component calls.
// The loading scene's own component (fades, video, background load) arrives with the loading screen.

#include <string>

class LoadingScreenManager {
public:
    // Name of the scene the next loading screen will load. Never cleared.
    static inline std::string sceneToLoad;
    // Name of the transition scene.
    static inline std::string loadingSceneName = "LoadingScreen";

    // Remembers `sceneName` as the target and switches to the loading scene in single-scene mode (kept
    // objects stay). The one way the game changes scene.
    static void LoadScene(const std::string& sceneName);
};
