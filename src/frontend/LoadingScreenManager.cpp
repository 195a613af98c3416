#include "frontend/LoadingScreenManager.h"

#include <algorithm>

#include "progression/Progression.h"
#include "progression/SceneChange.h"

void LoadingScreenManager::reflect(fl::ClassBuilder<LoadingScreenManager>& c) {
    c.field("fadeOverlay", &LoadingScreenManager::fadeOverlay)
        .field("video", &LoadingScreenManager::video)
        .field("waitOnLoadEnd", &LoadingScreenManager::waitOnLoadEnd)
        .field("fadeDuration", &LoadingScreenManager::fadeDuration)
        .field("errorText", &LoadingScreenManager::errorText)
        .op("LoadScene", &LoadingScreenManager::requestScene);
}
FL_REGISTER_COMPONENT(LoadingScreenManager);

void LoadingScreenManager::requestScene(const std::string& sceneName) { progression::loadScene(world(), sceneName); }

void LoadingScreenManager::start() {
    // Opened without a target: nothing to load, the scene just shows.
    const std::string& target = progression::sceneToLoad(world());
    if (target.empty()) return;
    loading_ = target;

    if (auto* own = gameObject().getComponent<fl::VideoPlayer>()) video = own;
    if (fl::VideoPlayer* player = video.get()) player->play();
    else world().reportError(fl::describe(*this) + ": video: no video player on its own object");

    if (fl::Image* overlay = fadeOverlay.get()) {
        overlay->gameObject().setActive(true);
        // Real time: a stopped game must not freeze the screen it is leaving through.
        overlay->crossFadeAlpha(0.0f, fadeDuration, true);
    } else {
        world().reportError(fl::describe(*this) + ": fadeOverlay: not set, the loading screen shows without fades");
    }

    world().app().backgroundLoadingPriority = fl::LoadingPriority::Low;
    startRoutine(LoadAsync());
}

// The waits keep to their schedule: each gives back how late the one before it ended, so the player waits
// their sum and not a frame more per wait.
fl::Routine LoadingScreenManager::LoadAsync() {
    co_await fl::waitSecondsOnSchedule(fadeDuration);
    co_await fl::nextFrame();
    co_await fl::waitSecondsOnSchedule(0.2f);
    beginLoad(loading_);
    for (;;) {
        if (load_->isDone()) co_return;
        if (load_->failed()) {
            if (!recover(loading_, load_->error())) co_return;
        } else if (load_->progress() >= 0.9f) {
            // The first pause counts from when the load got there, at the end of an earlier frame, not
            // from this pass that sees it; a repeat (activation not taken up yet) waits it in full.
            const double since = activations_ == 0 ? world().time().time - load_->readyAt() : 0.0;
            co_await fl::waitSecondsOnSchedule(std::max(0.0f, waitOnLoadEnd - static_cast<float>(since)));
            fl::Image* overlay = fadeOverlay.get();
            if (overlay) overlay->crossFadeAlpha(1.0f, fadeDuration, true);
            // Not on schedule: the fade started this frame, and the target must wait for all of it.
            co_await fl::waitSeconds(fadeDuration);
            // The wait counts game time and the fade real time; with a fast clock the fade lags behind.
            // The target must never appear under a half-covered screen.
            while ((overlay = fadeOverlay.get()) && overlay->isActiveAndEnabled() && overlay->fadeAlpha() < 0.999f)
                co_await fl::nextFrame();
            if (overlay) overlay->crossFadeAlpha(1.0f, 0.0f, true);
            load_->allowSceneActivation = true;
            ++activations_;
        }
        co_await fl::nextFrame();
    }
}

void LoadingScreenManager::beginLoad(const std::string& scene) {
    loading_ = scene;
    load_ = world().loadSceneAsync(scene);
    load_->allowSceneActivation = false;
}

bool LoadingScreenManager::recover(const std::string& failed, const std::string& reason) {
    // Without this the loading scene would stay on screen for good, with nothing to tell why.
    const std::string line = "Cannot load scene \"" + failed + "\": " + reason;
    shownError_ += (shownError_.empty() ? "" : "\n") + line;
    // The errors were reported in full already; the log gets one line, naming the first.
    const size_t eol = reason.find('\n');
    const std::string first = "Cannot load scene \"" + failed + "\": " +
                              (eol == std::string::npos ? reason : reason.substr(0, eol) + " (and more)");
    if (failed != progression::kMainMenu) {
        fl::Log::line("Loading screen: " + first + "; going to \"" + progression::kMainMenu + "\" instead");
        beginLoad(progression::kMainMenu);
        return true;
    }
    fl::Log::line("Loading screen: " + first + "; staying on the loading screen");
    if (fl::Text* text = errorText.get()) {
        text->gameObject().setActive(true);
        text->setText(shownError_);
    }
    return false;
}
