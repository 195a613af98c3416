#pragma once
// The main menu's set-up of the three persistent audio players ("AudioPlayerMusic", "AudioPlayerFX",
// "AudioPalayerAmbientSounds"): each is found by name, or made from its template beside the menu's
// object and kept across scene changes, so later visits find the players an earlier one made. Also the
// one-entry level list behind the direct level load ("Level01", without the loading screen).

#include <string>
#include <vector>

#include "platform/Engine.h"

class MainMenu : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<MainMenu>& c);

    // Scene names a control can load directly, filled when the menu starts.
    std::vector<std::string> Levels;

    // The audio sources of the three players, taken when the menu starts.
    fl::Ref<fl::AudioSource> Music;
    fl::Ref<fl::AudioSource> AudioFX;
    fl::Ref<fl::AudioSource> LevelAmbientSoundPalyer;
    // Template names (content/prefabs) of the players; each template's root carries the player's name.
    std::string musicPlayerTemplate;
    std::string effectsPlayerTemplate;
    std::string ambientPlayerTemplate;

    // Finds or makes the three players, in the order music, effects, ambient; then plays the music
    // player's clip, looping.
    void InitializeSounds();
    // Replaces Levels by the single entry "Level01".
    void EnumerateLevels();
    // Loads the scene of entry `id` of Levels at the end of the frame, in single-scene mode, without the
    // loading screen. An index outside the list is reported and loads nothing.
    void LoadLevel(int id);

protected:
    void start() override;

private:
    // The source of the player `name`, made from `prefab` when no such object is in the scene.
    fl::AudioSource* player(const char* name, const std::string& prefab, const char* templateField);
};
