#include "frontend/MainMenuLoop.h"

void MainMenuLoop::reflect(fl::ClassBuilder<MainMenuLoop>& c) {
    c.field("otherClip", &MainMenuLoop::otherClip).field("audioSource", &MainMenuLoop::audioSource);
}
FL_REGISTER_COMPONENT(MainMenuLoop);

void MainMenuLoop::start() {
    audioSource = gameObject().getComponent<fl::AudioSource>();
    if (!audioSource) world().reportError(fl::describe(*this) + ": audioSource: no AudioSource on its own object");
    // Nothing to follow with: without it the source would be restarted on every frame.
    else if (otherClip.empty()) world().reportError(fl::describe(*this) + ": otherClip: no clip set");
    if (!audioSource || otherClip.empty()) setEnabled(false);
}

void MainMenuLoop::update() {
    fl::AudioSource* source = audioSource.get();
    // A paused source is held on purpose (the game paused it); starting it over would lose its place.
    if (!source || source->isPlaying() || source->isPaused()) return;
    // Set once: after this the source loops and stays playing, so the step does no work.
    source->clip = otherClip;
    source->play();
    source->loop = true;
}
