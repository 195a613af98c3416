#pragma once
// The game's one audio manager: a music source and an effects source with the clips played on them, the
// stored volumes, and one play operation per game sound. It lives on the scene object "AudioManager",
// present when the splash starts, and survives every later scene change; a manager that arrives with a
// later scene destroys its own object at once.
//
// Music: the intro clip is readied (silent) when the manager starts; the splash plays it and sets
// `introFinished`; on the first frame after that on which the music source is silent the manager
// loops `loop` for good. Effects are one-shots on `sfxSource`, so they overlap and never stop the music.
//
// Components do not use Instance(): they look up the object "AudioManager" when they start and call
// the play operations through play(), guarded, so a scene without a manager is silent and nothing else.

#include "platform/Engine.h"

class AudioManager : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<AudioManager>& c);

    // The single manager of this run, or nullptr before one has been created (and after it is gone).
    static AudioManager* Instance();

    // A game sound: one of the play operations below (&AudioManager::playWireCut).
    using Sound = void (AudioManager::*)();
    // Plays `sound` on the manager carried by `object` (the "AudioManager" object a component found when
    // it started); nothing when the object or its manager is gone.
    static void play(const fl::ObjectRef& object, Sound sound);

    fl::Ref<fl::AudioSource> musicSource;
    fl::Ref<fl::AudioSource> sfxSource;
    // Volumes in effect (0..1), from the store or the defaults when the manager starts.
    float musicVolume = 0.0f;
    float sfxVolume = 0.0f;
    float defaultMusicVolume = 0.5f;
    float defaultSfxVolume = 0.5f;
    fl::AssetPath intro;
    fl::AssetPath loop;
    fl::AssetPath general_select;
    fl::AssetPath wire_cut_1, wire_cut_2, wire_cut_3;
    fl::AssetPath wire_cutter_draw;
    fl::AssetPath unscrew_1, unscrew_2, unscrew_3;
    fl::AssetPath screwdriver_draw;
    fl::AssetPath multimeter_draw_1, multimeter_draw_2;
    fl::AssetPath jammer_draw;
    fl::AssetPath jammer_button_1;  // switched on
    fl::AssetPath jammer_button_2;  // switched off
    // Held for the designer; no operation plays them.
    fl::AssetPath beep, beepx2, beepx4;
    fl::AssetPath explosion;
    fl::AssetPath error;
    // What a player feels an action by: the spark of a cut, a refused cut, a screw dropping, a lid
    // lifting, an LED changing, the defusal chime and the frozen timer's blink.
    fl::AssetPath wire_spark;
    fl::AssetPath refuse;
    fl::AssetPath screw_drop;
    fl::AssetPath lid_lift;
    fl::AssetPath led_change;
    fl::AssetPath defused_chime;
    fl::AssetPath timer_blink;
    // Set by the splash once it has started the intro; arms the switch to the looping music.
    bool introFinished = false;

    void playGeneralSelect();
    void playWireCut();
    void playUnscrew();
    void playError();
    void playWirecuttersDraw();
    void playScrwdriverDraw();
    // Also logs "mm num" with the variant chosen (1 or 2).
    void playMultimeterDraw();
    void playJammerDraw();
    void playJammerKnobOn();
    void playJammerKnobOff();
    void playWireSpark();
    void playRefuse();
    void playScrewDrop();
    void playLidLift();
    void playLedChange();
    void playDefusedChime();
    void playTimerBlink();

protected:
    // Keeps the first manager and destroys any later one, before any component starts.
    void awake() override;
    // Frame rate, screen sleep, the share SDK, the volumes, the intro.
    void start() override;
    // The switch from the intro to the looping music.
    void update() override;
    void onDestroy() override;

private:
    // `clip` (the field `field`) as a one-shot on the effects source; a clip that cannot be read is
    // reported once, naming this manager and the field.
    void playEffect(const fl::AssetPath& clip, const char* field);
    // Reads the stored volume under `key`, or stores `fallback` there; logs which it was.
    float storedVolume(const char* key, float fallback, const char* savedLabel, const char* defaultLabel);

    static inline AudioManager* instance_ = nullptr;
};
