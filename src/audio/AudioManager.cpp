/*
 * Turns named game sounds into playback on two audio sources and carries the music from its intro
 * to its loop. awake() settles which manager survives, start() loads the volumes and readies the
 * intro, and update() waits for `introFinished` before it takes over the music source. The play
 * operations choose a clip field and hand it to playEffect(), which does the lookup and the
 * one-shot. Other components get there through the static play(), which takes an object reference
 * and a pointer to one of those operations.
 */
#include "audio/AudioManager.h"

#include "progression/Progression.h"

// Binds each string to a member. The names are spelled exactly as the members are,
// "playScrwdriverDraw" included, so renaming one side leaves the two out of step.
void AudioManager::reflect(fl::ClassBuilder<AudioManager>& c) {
    c.field("musicSource", &AudioManager::musicSource)
        .field("sfxSource", &AudioManager::sfxSource)
        .field("musicVolume", &AudioManager::musicVolume)
        .field("sfxVolume", &AudioManager::sfxVolume)
        .field("defaultMusicVolume", &AudioManager::defaultMusicVolume)
        .field("defaultSfxVolume", &AudioManager::defaultSfxVolume)
        .field("intro", &AudioManager::intro)
        .field("loop", &AudioManager::loop)
        .field("general_select", &AudioManager::general_select)
        .field("wire_cut_1", &AudioManager::wire_cut_1)
        .field("wire_cut_2", &AudioManager::wire_cut_2)
        .field("wire_cut_3", &AudioManager::wire_cut_3)
        .field("wire_cutter_draw", &AudioManager::wire_cutter_draw)
        .field("unscrew_1", &AudioManager::unscrew_1)
        .field("unscrew_2", &AudioManager::unscrew_2)
        .field("unscrew_3", &AudioManager::unscrew_3)
        .field("screwdriver_draw", &AudioManager::screwdriver_draw)
        .field("multimeter_draw_1", &AudioManager::multimeter_draw_1)
        .field("multimeter_draw_2", &AudioManager::multimeter_draw_2)
        .field("jammer_draw", &AudioManager::jammer_draw)
        .field("jammer_button_1", &AudioManager::jammer_button_1)
        .field("jammer_button_2", &AudioManager::jammer_button_2)
        .field("beep", &AudioManager::beep)
        .field("beepx2", &AudioManager::beepx2)
        .field("beepx4", &AudioManager::beepx4)
        .field("explosion", &AudioManager::explosion)
        .field("error", &AudioManager::error)
        .field("wire_spark", &AudioManager::wire_spark)
        .field("refuse", &AudioManager::refuse)
        .field("screw_drop", &AudioManager::screw_drop)
        .field("lid_lift", &AudioManager::lid_lift)
        .field("led_change", &AudioManager::led_change)
        .field("defused_chime", &AudioManager::defused_chime)
        .field("timer_blink", &AudioManager::timer_blink)
        .field("introFinished", &AudioManager::introFinished)
        .op("playWireSpark", &AudioManager::playWireSpark)
        .op("playRefuse", &AudioManager::playRefuse)
        .op("playScrewDrop", &AudioManager::playScrewDrop)
        .op("playLidLift", &AudioManager::playLidLift)
        .op("playLedChange", &AudioManager::playLedChange)
        .op("playDefusedChime", &AudioManager::playDefusedChime)
        .op("playTimerBlink", &AudioManager::playTimerBlink)
        .op("playGeneralSelect", &AudioManager::playGeneralSelect)
        .op("playWireCut", &AudioManager::playWireCut)
        .op("playUnscrew", &AudioManager::playUnscrew)
        .op("playError", &AudioManager::playError)
        .op("playWirecuttersDraw", &AudioManager::playWirecuttersDraw)
        .op("playScrwdriverDraw", &AudioManager::playScrwdriverDraw)
        .op("playMultimeterDraw", &AudioManager::playMultimeterDraw)
        .op("playJammerDraw", &AudioManager::playJammerDraw)
        .op("playJammerKnobOn", &AudioManager::playJammerKnobOn)
        .op("playJammerKnobOff", &AudioManager::playJammerKnobOff);
}
FL_REGISTER_COMPONENT(AudioManager);

AudioManager* AudioManager::Instance() { return instance_; }

// Resolves the reference at the moment of the call, so an object destroyed since it was found
// gives null and no sound. `sound` is a member pointer, called on the manager found on that object
// rather than on instance_.
void AudioManager::play(const fl::ObjectRef& object, Sound sound) {
    fl::GameObject* o = object.get();
    if (AudioManager* manager = o ? o->getComponent<AudioManager>() : nullptr) (manager->*sound)();
}

void AudioManager::awake() {
    // A manager of another world (a test's earlier game) is no rival.
    if (instance_ && instance_ != this && &instance_->world() == &world()) {
        // The whole object goes, with whatever else it carries. Returning here leaves instance_ on
        // the earlier manager.
        world().destroy(&gameObject());
        return;
    }
    // Reached when there is no manager yet, or when the known one belongs to another world; that
    // one is replaced here.
    instance_ = this;
    world().keepAcrossLoads(&gameObject());
}

void AudioManager::onDestroy() {
    // A rejected duplicate is destroyed too, and without this test it would clear the pointer to
    // the survivor.
    if (instance_ == this) instance_ = nullptr;
}

// Looks at the raw entry first and accepts it only if it holds a float. A missing or differently
// typed entry is overwritten with `fallback`, so the next start finds a usable value: with no
// entry and a fallback of 0.5, 0.5 is stored, logged under `defaultLabel` and returned. A stored
// float is returned as it is, with no range check.
float AudioManager::storedVolume(const char* key, float fallback, const char* savedLabel, const char* defaultLabel) {
    fl::Preferences& prefs = world().prefs();
    // A volume stored as another type reads as 0 and would silence the game for good; take the default.
    auto it = prefs.values().find(key);
    if (it != prefs.values().end() && std::holds_alternative<float>(it->second)) {
        const float stored = prefs.getFloat(key);
        fl::Log::value(savedLabel, stored);
        return stored;
    }
    prefs.setFloat(key, fallback);
    fl::Log::value(defaultLabel, fallback);
    return fallback;
}

void AudioManager::start() {
    fl::Application& app = world().app();
    app.targetFrameRate = 60;
    world().service<fl::ShareService>().init();
    app.neverSleep = true;

    // Both volumes have to be settled before they are copied to the sources further down.
    musicVolume = storedVolume(progression::kMusicVolume, defaultMusicVolume, "Setting saved music volume:",
                               "Setting default music volume:");
    sfxVolume = storedVolume(progression::kSfxVolume, defaultSfxVolume, "Setting saved sfx volume:",
                             "Setting default sfx volume:");

    // Without its sources the manager stays silent; say so once, naming the field.
    fl::AudioSource* music = musicSource.get();
    // Either source may be missing on its own; each is reported and then skipped, and the other
    // still works.
    fl::AudioSource* sfx = sfxSource.get();
    if (!music) world().reportError(fl::describe(*this) + ": musicSource: no audio source set; the music stays silent");
    if (!sfx) world().reportError(fl::describe(*this) + ": sfxSource: no audio source set; the effects stay silent");
    // This copies the value, so a later change to `musicVolume` does not by itself reach the
    // source.
    if (music) music->volume = musicVolume;
    if (sfx) {
        sfx->volume = sfxVolume;
        sfx->loop = false;
    }
    // Readied, not played: the splash starts it when its video ends.
    if (music) music->clip = intro;
    // Keeps update() idle until the flag is set, even if it was true before.
    introFinished = false;
}

// Runs every frame but acts only when the flag is set and the source is silent. While the intro
// plays it returns early; on the first silent frame it starts the loop, after which isPlaying()
// makes it return again. If the music is stopped later while the flag is still set, the next frame
// starts the loop again from here.
void AudioManager::update() {
    if (!introFinished) return;
    fl::AudioSource* music = musicSource.get();
    if (!music || music->isPlaying()) return;
    music->clip = loop;
    // Looping before it starts, so the device plays it as a loop from its first pass (no gap where
    // the first pass ends and the loop is started over).
    music->loop = true;
    music->play();
}

// A missing source or an empty path means silence without a report here, since start() has already
// named a missing source. `this` and `field` go along with the path so that a failed load can say
// where it came from.
void AudioManager::playEffect(const fl::AssetPath& clip, const char* field) {
    fl::AudioSource* sfx = sfxSource.get();
    if (!sfx || clip.empty()) return;
    sfx->playOneShot(world().service<fl::AudioLibrary>().clip(clip.path, this, field));
}

void AudioManager::playGeneralSelect() { playEffect(general_select, "general_select"); }

void AudioManager::playWireCut() {
    // The upper bound is exclusive, so this draws 1, 2 or 3, and `default` stands for 3.
    switch (world().random().range(1, 4)) {
    case 1: playEffect(wire_cut_1, "wire_cut_1"); break;
    case 2: playEffect(wire_cut_2, "wire_cut_2"); break;
    default: playEffect(wire_cut_3, "wire_cut_3"); break;
    }
}

void AudioManager::playUnscrew() {
    // Draws 1 to 3 in the same way as playWireCut().
    switch (world().random().range(1, 4)) {
    case 1: playEffect(unscrew_1, "unscrew_1"); break;
    case 2: playEffect(unscrew_2, "unscrew_2"); break;
    default: playEffect(unscrew_3, "unscrew_3"); break;
    }
}

void AudioManager::playError() { playEffect(error, "error"); }

void AudioManager::playWirecuttersDraw() { playEffect(wire_cutter_draw, "wire_cutter_draw"); }

void AudioManager::playScrwdriverDraw() { playEffect(screwdriver_draw, "screwdriver_draw"); }

void AudioManager::playMultimeterDraw() {
    // Draws 1 or 2. The value is kept in a variable because it is both logged and used for the
    // choice.
    const int variant = world().random().range(1, 3);
    fl::Log::value("mm num", variant);
    if (variant == 1) playEffect(multimeter_draw_1, "multimeter_draw_1");
    else playEffect(multimeter_draw_2, "multimeter_draw_2");
}

void AudioManager::playJammerDraw() { playEffect(jammer_draw, "jammer_draw"); }

// On and off have a clip each, so these two are fixed and not drawn at random.
void AudioManager::playJammerKnobOn() { playEffect(jammer_button_1, "jammer_button_1"); }

void AudioManager::playJammerKnobOff() { playEffect(jammer_button_2, "jammer_button_2"); }
void AudioManager::playWireSpark() { playEffect(wire_spark, "wire_spark"); }
void AudioManager::playRefuse() { playEffect(refuse, "refuse"); }
void AudioManager::playScrewDrop() { playEffect(screw_drop, "screw_drop"); }
void AudioManager::playLidLift() { playEffect(lid_lift, "lid_lift"); }
void AudioManager::playLedChange() { playEffect(led_change, "led_change"); }
void AudioManager::playDefusedChime() { playEffect(defused_chime, "defused_chime"); }
void AudioManager::playTimerBlink() { playEffect(timer_blink, "timer_blink"); }
