#pragma once
// Navigation buttons for any scene: the main menu, bomb range, training, gallery, the splash and exit,
// each with the menu click. No panels and no sliders.

#include "audio/AudioManager.h"
#include "platform/Engine.h"

class BasicNavigation : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<BasicNavigation>& c);

    // The "AudioManager" object's manager when this starts, or empty (the buttons are then silent).
    fl::Ref<AudioManager> audioManager;

    void OpenMainMenu();
    void OpenBombRange();
    void OpenTraining();
    void OpenGallery();
    void ShowSplashScreen();
    void ExitGame();
    // Kept for buttons wired like the main menu's; does nothing here.
    void PlayButtonPressed();

protected:
    void start() override;

private:
    // The click, then the loading screen towards `scene`.
    void goTo(const char* scene) const;
};
