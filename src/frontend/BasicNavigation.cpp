/*
 * Turns button presses into scene changes or a request to quit. The audio manager is looked up
 * once in start; the scene buttons then share goTo, which plays the click if there is a manager
 * and passes the scene name to progression::loadScene.
 */
#include "frontend/BasicNavigation.h"

#include "progression/Progression.h"
#include "progression/SceneChange.h"

void BasicNavigation::reflect(fl::ClassBuilder<BasicNavigation>& c) {
    c.field("audioManager", &BasicNavigation::audioManager)
        .op("OpenMainMenu", &BasicNavigation::OpenMainMenu)
        .op("OpenBombRange", &BasicNavigation::OpenBombRange)
        .op("OpenTraining", &BasicNavigation::OpenTraining)
        .op("OpenGallery", &BasicNavigation::OpenGallery)
        .op("ShowSplashScreen", &BasicNavigation::ShowSplashScreen)
        .op("ExitGame", &BasicNavigation::ExitGame)
        .op("PlayButtonPressed", &BasicNavigation::PlayButtonPressed);
}
FL_REGISTER_COMPONENT(BasicNavigation);

void BasicNavigation::start() {
    // Any reference already in the field is dropped first, so when the object or its component is
    // missing the field ends up empty.
    audioManager.reset();
    if (fl::GameObject* found = world().find("AudioManager")) audioManager = found->getComponent<AudioManager>();
}

void BasicNavigation::goTo(const char* scene) const {
    if (AudioManager* manager = audioManager.get()) manager->playGeneralSelect();
    progression::loadScene(world(), scene);
}

void BasicNavigation::OpenMainMenu() { goTo(progression::kMainMenu); }
void BasicNavigation::OpenBombRange() { goTo(progression::kBombRange); }
void BasicNavigation::OpenTraining() { goTo(progression::kTrainingScene); }
void BasicNavigation::OpenGallery() { goTo(progression::kBombGallery); }
void BasicNavigation::ShowSplashScreen() { goTo(progression::kSplashScreen); }

void BasicNavigation::ExitGame() {
    if (AudioManager* manager = audioManager.get()) manager->playGeneralSelect();
    // Only raises a flag, so the call returns normally to the button that made it.
    world().app().quitRequested = true;
}

void BasicNavigation::PlayButtonPressed() {}
