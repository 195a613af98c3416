#pragma once
// The main menu's controls: play, training, bomb range, gallery, the settings panel with the music and
// effects sliders, the about panel, share and exit. When it starts it writes the initial progress keys
// and shows the volumes in effect on the sliders. The menu canvas on its own object stays hidden until
// the background video on that object plays, and shows half a second after it starts.

#include "audio/AudioManager.h"
#include "platform/Engine.h"

class buttonEvents : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<buttonEvents>& c);

    // The panels: the main one with the menu buttons, settings with the sliders, about.
    fl::ObjectRef MainMenu;
    fl::ObjectRef SettingsMenu;
    fl::ObjectRef AboutMenu;
    // Volumes, 0..1.
    fl::Ref<fl::Slider> musicSlider;
    fl::Ref<fl::Slider> sfxSlider;
    // The "AudioManager" object's manager when the menu starts, or empty (the menu is then silent).
    fl::Ref<AudioManager> audioManager;

    // Training while it has never been entered, else the stored level ("Level_1" once all are open).
    void PlayButtonPressed();
    void OpenTraining();
    void OpenMainMenu();
    void OpenBombRange();
    void OpenGallery();
    void OpenSettings();
    void CloseSettings();
    void OpenAbout();
    void CloseAbout();
    // Apply the slider's value to the source at once and store it, on every change.
    void MusicSliderValueChanged();
    void SFXSliderValueChanged();
    // Enables the canvas on this object.
    void ShowCanvas();
    void ExitGame();
    // Shares the game's finish page.
    void ShareOnFacebook();

protected:
    void awake() override;
    void start() override;
    void update() override;

private:
    // Logs the outcome only, so it is safe when the dialog closes after the menu is gone.
    static void ShareCallback(const fl::ShareResult& result);
    void click() const;
    void goTo(const char* scene);
    // Hides `from` and shows `to`; an unset panel is skipped (reported once at start).
    static void swapPanels(const fl::ObjectRef& from, const fl::ObjectRef& to);
    // Sets `source` (the manager's music or effects source) to the slider's value and stores it under `key`.
    void volumeChanged(const fl::Ref<fl::Slider>& slider, fl::Ref<fl::AudioSource> AudioManager::*source,
                       const char* key, const char* sliderField);

    // This object's background video and canvas, taken once, so the per-frame step finds no one.
    fl::Ref<fl::VideoPlayer> video_;
    fl::Ref<fl::Canvas> canvas_;
};
