#pragma once
// The main menu's set-up of the three persistent audio players ("AudioPlayerMusic", "AudioPlayerFX",
// "AudioPalayerAmbientSounds"): each is found by name, or made from its template beside the menu's
// object and kept across scene changes, so later visits find the players an earlier one made.

#include <string>

#include "platform/Engine.h"

class MainMenu : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<MainMenu>& c);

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

protected:
    void start() override;

private:
    // The source of the player `name`, made from `prefab` when no such object is in the scene.
    fl::AudioSource* player(const char* name, const std::string& prefab, const char* templateField);
};
