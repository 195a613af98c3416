/*
 * Leads from the intro video into the game. start() subscribes to the player's loop-point event
 * before playing, and that event, or a missing player, ends in splashEnded(). From there the music
 * starts and decideTier() settles where to go: a true result leaves the main menu to be loaded by
 * splashEnded(), a false one means BenchMarkTheDevice() has already requested a scene. So each run
 * asks for one scene load.
 */
#include "frontend/VideoFinishHandler.h"

#include "presentation/PerformenceScaler.h"
#include "progression/Progression.h"
#include "progression/SceneChange.h"

void VideoFinishHandler::reflect(fl::ClassBuilder<VideoFinishHandler>& c) {
    c.field("PerformanceMonnitor", &VideoFinishHandler::PerformanceMonnitor)
        .field("vp", &VideoFinishHandler::vp)
        .field("audioManager", &VideoFinishHandler::audioManager)
        .field("is_android", &VideoFinishHandler::is_android);
}
FL_REGISTER_COMPONENT(VideoFinishHandler);

void VideoFinishHandler::start() {
    vp = gameObject().getComponent<fl::VideoPlayer>();
    if (fl::GameObject* manager = world().find("AudioManager")) audioManager = manager->getComponent<AudioManager>();
    // Set before the early exit below, because splashEnded() reads it on that path too.
    is_android = true;

    fl::VideoPlayer* player = vp.get();
    if (!player) {
        // Without a video nothing would ever end the splash: go on as if it had ended.
        world().reportError(fl::describe(*this) + ": vp: no video player on its own object; the splash ends at once");
        splashEnded();
        return;
    }
    // The callback holds a Ref and tests it on each event, so an event that finds this component
    // gone is ignored.
    fl::Ref<VideoFinishHandler> self(this);
    player->onLoopPointReached.push_back([self](fl::VideoPlayer& p) {
        if (VideoFinishHandler* handler = self.get()) handler->LoadScene(p);
    });
    player->play();
}

void VideoFinishHandler::LoadScene(fl::VideoPlayer& /*player*/) { splashEnded(); }

void VideoFinishHandler::splashEnded() {
    // A looping splash video raises the event on every wrap; the splash ends once.
    if (finished_) return;
    // Set before the work starts, so an event raised in the meantime stops at the guard above.
    finished_ = true;

    if (AudioManager* manager = audioManager.get()) {
        if (fl::AudioSource* music = manager->musicSource.get()) {
            music->play();
            music->loop = false;
        }
        // Set even when the manager has no music source.
        manager->introFinished = true;
    }
    // False means a scene is already on its way; loading the menu as well would compete with it.
    if (is_android && !decideTier()) return;
    progression::loadScene(world(), progression::kMainMenu);
}

bool VideoFinishHandler::decideTier() {
    fl::GameObject* copy = nullptr;
    if (PerformanceMonnitor.empty()) {
        world().reportError(fl::describe(*this) + ": PerformanceMonnitor: no template set; no graphics tier is applied");
    } else {
        copy = world().instantiate(PerformanceMonnitor);
        if (!copy)
            world().reportError(fl::describe(*this) + ": PerformanceMonnitor: template \"" + PerformanceMonnitor +
                                "\" could not be made; no graphics tier is applied");
    }
    PerformenceScaler* scaler = copy ? copy->getComponent<PerformenceScaler>() : nullptr;
    // Needs a copy, so a template that could not be made is not reported a second time.
    if (copy && !scaler)
        world().reportError(fl::describe(*this) + ": PerformanceMonnitor: template \"" + PerformanceMonnitor +
                            "\" has no PerformenceScaler; no graphics tier is applied");
    // The menu still opens, at the scene's own camera settings.
    if (!scaler) return true;

    scaler->Benchmarcked = false;
    fl::Preferences& prefs = world().prefs();
    const int stored = prefs.getInt(progression::kGraphicTear);
    // Only 1 to 4 count as a stored tier: a stored 3 is applied below, while 0, 5 or an absent key
    // leads to the benchmark.
    if (!prefs.hasKey(progression::kGraphicTear) || stored < 1 || stored > 4) {
        BenchMarkTheDevice(copy);
        return false;
    }
    scaler->render_tear = stored;
    scaler->Benchmarcked = true;
    return true;
}

void VideoFinishHandler::BenchMarkTheDevice(fl::GameObject* pm) {
    // Looked up again because this method is public and may be given another object, or none.
    PerformenceScaler* scaler = pm ? pm->getComponent<PerformenceScaler>() : nullptr;
    if (!scaler) {
        world().reportError(fl::describe(*this) + ": BenchMarkTheDevice: " +
                            (pm ? "\"" + pm->path() + "\" has no PerformenceScaler" : std::string("no object")) +
                            "; going to \"" + progression::kMainMenu + "\" without a benchmark");
        progression::loadScene(world(), progression::kMainMenu);
        return;
    }
    scaler->BenchmarkStarted = true;
    scaler->render_tear = 4;
    progression::loadScene(world(), progression::kBenchmark);
}
