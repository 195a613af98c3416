#pragma once
// The component in the "LoadingScreen" scene: it fades in, plays the loading video, loads the target its
// world was given (progression::loadScene, the one way the game changes scene) in the background at the
// lowest priority, fades out and lets the target replace it.
//
// Timeline of the component, from its start step (waits count game time, fades real time):
//   fade in over `fadeDuration`, wait `fadeDuration`, one frame, 0.2 s; begin the load with activation
//   held (it stops at 0.9); once at 0.9: wait `waitOnLoadEnd`, fade out, wait `fadeDuration` (and for the
//   overlay to be opaque), allow activation, one frame; again while the load is not done.
// A target that cannot be loaded is logged and replaced by "MainMenu"; when "MainMenu" fails too, the
// reason is shown on `errorText` and the loading scene stays.

#include <memory>
#include <string>

#include "platform/Engine.h"

class LoadingScreenManager : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<LoadingScreenManager>& c);

    // Full-screen overlay whose opacity is faded; expected to start opaque.
    fl::Ref<fl::Image> fadeOverlay;
    // The loading animation; taken from this component's own object when it starts.
    fl::Ref<fl::VideoPlayer> video;
    // Seconds between the end of the background load and the fade-out.
    float waitOnLoadEnd = 0.1f;
    // Seconds of each fade, and of the wait that follows it.
    float fadeDuration = 0.25f;
    // Where the reason is shown when not even "MainMenu" can be loaded; optional.
    fl::Ref<fl::Text> errorText;

    // The load under way (nullptr before it begins).
    fl::AsyncLoad* currentLoad() const { return load_.get(); }
    // Times activation was allowed so far (more than once when the target was slow to take over).
    int activationsAllowed() const { return activations_; }

protected:
    void start() override;

private:
    fl::Routine LoadAsync();
    // Starts the held background load of `scene`.
    void beginLoad(const std::string& scene);
    // The load of `failed` ended in an error: logs it, and either begins "MainMenu" (true) or shows the
    // error and gives up (false).
    bool recover(const std::string& failed, const std::string& reason);
    // The registry's way to the scene change of this component's world (play scripts call it).
    void requestScene(const std::string& sceneName);

    std::shared_ptr<fl::AsyncLoad> load_;
    std::string loading_;  // the scene load_ is for
    std::string shownError_;
    int activations_ = 0;
};
