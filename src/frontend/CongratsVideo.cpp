/*
 * Hands the scene over from a closing video to a looping one, a single time. awake resolves and
 * prepares both players, start hooks the closing video's end event and plays it, and the handler
 * goes through switchToLoop, which swaps the videos and shows the menu. The objects are looked up
 * through their references at each step, so a missing player skips only its own part of the
 * switch.
 */
#include "frontend/CongratsVideo.h"

void CongratsVideo::reflect(fl::ClassBuilder<CongratsVideo>& c) {
    c.field("startVideoObj", &CongratsVideo::startVideoObj)
        .field("loopVideoObj", &CongratsVideo::loopVideoObj)
        .field("menu", &CongratsVideo::menu)
        .field("startVideo", &CongratsVideo::startVideo)
        .field("loopVideo", &CongratsVideo::loopVideo);
}
FL_REGISTER_COMPONENT(CongratsVideo);

fl::VideoPlayer* CongratsVideo::playerOf(const fl::ObjectRef& object, const char* field) {
    fl::GameObject* o = object.get();
    if (!o) {
        world().reportError(fl::describe(*this) + ": " + field + ": no object set");
        return nullptr;
    }
    fl::VideoPlayer* player = o->getComponent<fl::VideoPlayer>();
    if (!player) world().reportError(fl::describe(*this) + ": " + field + ": \"" + o->path() + "\" has no VideoPlayer");
    return player;
}

void CongratsVideo::awake() {
    startVideo = playerOf(startVideoObj, "startVideoObj");
    loopVideo = playerOf(loopVideoObj, "loopVideoObj");
    if (!menu.get()) world().reportError(fl::describe(*this) + ": menu: no object set; the scene has no way out");
    if (fl::VideoPlayer* closing = startVideo.get()) closing->prepare();
    if (fl::VideoPlayer* looping = loopVideo.get()) {
        looping->prepare();
        looping->waitForFirstFrame = true;
    }
}

void CongratsVideo::start() {
    fl::VideoPlayer* player = startVideo.get();
    if (!player) {
        // Nothing would end a missing closing video: the loop and the menu come at once.
        switchToLoop();
        return;
    }
    // The handler keeps a reference instead of a bare this, so an end event arriving after the
    // component is gone finds it empty and does nothing. It is added before play, so the end
    // cannot come first.
    fl::Ref<CongratsVideo> self(this);
    player->onLoopPointReached.push_back([self](fl::VideoPlayer& p) {
        if (CongratsVideo* congrats = self.get()) congrats->changePlayers(p);
    });
    player->play();
}

void CongratsVideo::changePlayers(fl::VideoPlayer& /*player*/) { switchToLoop(); }

void CongratsVideo::switchToLoop() {
    // A closing video set to loop would raise its end event on every wrap; the switch happens once.
    if (switched_) return;
    // Set ahead of the calls below, so an end event raised while they run stops at the guard.
    switched_ = true;
    fl::Log::line("loop point reached");
    if (fl::VideoPlayer* closing = startVideo.get()) closing->stop();
    if (fl::GameObject* closing = startVideoObj.get()) closing->setActive(false);
    if (fl::VideoPlayer* looping = loopVideo.get()) looping->play();
    if (fl::GameObject* shown = menu.get()) shown->setActive(true);
}
