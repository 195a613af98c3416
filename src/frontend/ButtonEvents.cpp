/*
 * Runs the main menu: panel swaps, scene changes, volume sliders, sharing and quitting. An
 * optional video player and canvas on the same object are picked up in awake; start prepares the
 * video, writes the initial progress and matches the sliders to the audio sources, and update
 * keeps the canvas hidden until the video plays. Button handlers click first and then act, while
 * the two slider handlers share volumeChanged, which sets both the live source and the stored
 * preference.
 */
#include "frontend/ButtonEvents.h"

#include <optional>

#include "progression/Progression.h"
#include "progression/SceneChange.h"
#include "share/GameShare.h"

void buttonEvents::reflect(fl::ClassBuilder<buttonEvents>& c) {
    c.field("MainMenu", &buttonEvents::MainMenu)
        .field("SettingsMenu", &buttonEvents::SettingsMenu)
        .field("AboutMenu", &buttonEvents::AboutMenu)
        .field("musicSlider", &buttonEvents::musicSlider)
        .field("sfxSlider", &buttonEvents::sfxSlider)
        .field("audioManager", &buttonEvents::audioManager)
        .op("PlayButtonPressed", &buttonEvents::PlayButtonPressed)
        .op("OpenTraining", &buttonEvents::OpenTraining)
        .op("OpenMainMenu", &buttonEvents::OpenMainMenu)
        .op("OpenBombRange", &buttonEvents::OpenBombRange)
        .op("OpenGallery", &buttonEvents::OpenGallery)
        .op("OpenSettings", &buttonEvents::OpenSettings)
        .op("CloseSettings", &buttonEvents::CloseSettings)
        .op("OpenAbout", &buttonEvents::OpenAbout)
        .op("CloseAbout", &buttonEvents::CloseAbout)
        .op("MusicSliderValueChanged", &buttonEvents::MusicSliderValueChanged)
        .op("SFXSliderValueChanged", &buttonEvents::SFXSliderValueChanged)
        .op("ShowCanvas", &buttonEvents::ShowCanvas)
        .op("ExitGame", &buttonEvents::ExitGame)
        .op("ShareOnFacebook", &buttonEvents::ShareOnFacebook);
}
FL_REGISTER_COMPONENT(buttonEvents);

// Either may be absent. Without a video player, update returns at once and the canvas is never
// hidden.
void buttonEvents::awake() {
    video_ = gameObject().getComponent<fl::VideoPlayer>();
    canvas_ = gameObject().getComponent<fl::Canvas>();
}

void buttonEvents::start() {
    fl::World& w = world();
    if (fl::VideoPlayer* video = video_.get()) {
        video->prepare();
        if (!canvas_) w.reportError(fl::describe(*this) + ": no Canvas on its own object to hide behind the video");
    }
    struct Panel { const fl::ObjectRef& ref; const char* field; };
    // A missing panel is only reported; the rest of start still runs, so sound and sliders are set
    // up regardless.
    for (const Panel& p : {Panel{MainMenu, "MainMenu"}, Panel{SettingsMenu, "SettingsMenu"}, Panel{AboutMenu, "AboutMenu"}})
        if (!p.ref) w.reportError(fl::describe(*this) + ": " + p.field + ": no panel set; its buttons change nothing");

    fl::Preferences& prefs = w.prefs();
    // Comes before the stored music volume is read below and before a press of Play can read the
    // training value.
    progression::writeInitialProgress(prefs);

    // Optional: without the manager every click is silent and the sliders keep the designer's values.
    audioManager.reset();
    if (fl::GameObject* found = w.find("AudioManager")) audioManager = found->getComponent<AudioManager>();
    AudioManager* manager = audioManager.get();
    fl::AudioSource* music = manager ? manager->musicSource.get() : nullptr;
    fl::AudioSource* sfx = manager ? manager->sfxSource.get() : nullptr;
    // The training lowers the music without storing it; coming back restores the stored volume.
    if (music && prefs.hasKey(progression::kMusicVolume)) music->volume = prefs.getFloat(progression::kMusicVolume);
    // Without notifying: showing the volume in effect is no change by the player, so nothing is stored.
    if (fl::Slider* slider = musicSlider.get(); slider && music) slider->setValueWithoutNotify(music->volume);
    // The effects source keeps the volume it already has; here only the music volume is taken from
    // the preferences.
    if (fl::Slider* slider = sfxSlider.get(); slider && sfx) slider->setValueWithoutNotify(sfx->volume);
}

// Polls the video each frame. It does nothing while the video plays, gives up if it has failed,
// and otherwise hides the canvas and starts playback as soon as preparation is done.
void buttonEvents::update() {
    fl::VideoPlayer* video = video_.get();
    if (!video || video->isPlaying()) return;
    if (video->failed()) {
        // A background that cannot play must not leave the menu hidden for good: show it without one.
        ShowCanvas();
        // Forgetting the player makes update return at its first check from now on, so nothing
        // hides the canvas again.
        video_.reset();
        return;
    }
    // Reached on every frame in which the video neither plays nor has failed, so the canvas stays
    // hidden through the whole preparation.
    if (fl::Canvas* canvas = canvas_.get()) canvas->setEnabled(false);
    if (video->isPrepared()) {
        video->play();
        // The menu returns half a second after playback is requested, not in the same frame.
        invoke("ShowCanvas", 0.5f);
    }
}

void buttonEvents::click() const {
    if (AudioManager* manager = audioManager.get()) manager->playGeneralSelect();
}

void buttonEvents::goTo(const char* scene) { progression::loadScene(world(), scene); }

// Hiding comes first, so the two panels are not both active during the swap. Each reference is
// checked separately because either may be empty or its object gone.
void buttonEvents::swapPanels(const fl::ObjectRef& from, const fl::ObjectRef& to) {
    if (fl::GameObject* hide = from.get()) hide->setActive(false);
    if (fl::GameObject* show = to.get()) show->setActive(true);
}

// While the stored training value is 0, Play leads to the training; with any other value
// progression::playRule picks the scene from the preferences.
void buttonEvents::PlayButtonPressed() {
    click();
    fl::Preferences& prefs = world().prefs();
    // The training clicks again on its own way there.
    if (prefs.getInt(progression::kTraining) == 0) {
        OpenTraining();
        return;
    }
    progression::loadScene(world(), progression::playRule(prefs));
}

void buttonEvents::OpenTraining() {
    click();
    goTo(progression::kTrainingScene);
}

void buttonEvents::OpenMainMenu() {
    click();
    goTo(progression::kMainMenu);
}

void buttonEvents::OpenBombRange() {
    click();
    goTo(progression::kBombRange);
}

void buttonEvents::OpenGallery() {
    click();
    goTo(progression::kBombGallery);
}

void buttonEvents::OpenSettings() {
    click();
    swapPanels(MainMenu, SettingsMenu);
}

void buttonEvents::CloseSettings() {
    click();
    swapPanels(SettingsMenu, MainMenu);
}

void buttonEvents::OpenAbout() {
    click();
    swapPanels(MainMenu, AboutMenu);
}

void buttonEvents::CloseAbout() {
    click();
    swapPanels(AboutMenu, MainMenu);
}

// `source` is a pointer to member that picks which of the manager's audio sources to change, so
// one body serves both sliders. `sliderField` is used only to name the setting in the error
// message.
void buttonEvents::volumeChanged(const fl::Ref<fl::Slider>& slider, fl::Ref<fl::AudioSource> AudioManager::*source,
                                 const char* key, const char* sliderField) {
    const fl::Slider* s = slider.get();
    if (!s) {
        world().reportError(fl::describe(*this) + ": " + sliderField + ": no slider set; the volume is not changed");
        return;
    }
    // The value is read from the slider itself, since the handlers receive no argument. Without a
    // slider neither the source nor the preference is touched.
    const float value = s->value();
    if (AudioManager* manager = audioManager.get())
        if (fl::AudioSource* target = (manager->*source).get()) target->volume = value;
    // Stored even when there is no manager or source, so the player's choice is kept although
    // nothing audible changes.
    world().prefs().setFloat(key, value);
}

void buttonEvents::MusicSliderValueChanged() {
    volumeChanged(musicSlider, &AudioManager::musicSource, progression::kMusicVolume, "musicSlider");
}

void buttonEvents::SFXSliderValueChanged() {
    volumeChanged(sfxSlider, &AudioManager::sfxSource, progression::kSfxVolume, "sfxSlider");
}

// Called both by the delayed call after playback starts and directly when the video has failed.
void buttonEvents::ShowCanvas() {
    if (fl::Canvas* canvas = canvas_.get()) canvas->setEnabled(true);
}

void buttonEvents::ExitGame() {
    click();
    world().app().quitRequested = true;
}

void buttonEvents::ShareOnFacebook() {
    // The finish page carries no number, and unlike the level links it is not logged.
    gameshare::shareLink(world(), fl::shareLinkFromSettings(world(), "index.php/bombshare_finish", std::nullopt),
                         &buttonEvents::ShareCallback);
}

// Receives no reference to the menu that started the share, so it works from `result` alone.
void buttonEvents::ShareCallback(const fl::ShareResult& result) {
    gameshare::logResult(result);
}
