#include "frontend/MainMenu.h"

void MainMenu::reflect(fl::ClassBuilder<MainMenu>& c) {
    c.field("Music", &MainMenu::Music)
        .field("AudioFX", &MainMenu::AudioFX)
        .field("LevelAmbientSoundPalyer", &MainMenu::LevelAmbientSoundPalyer)
        .field("musicPlayerTemplate", &MainMenu::musicPlayerTemplate)
        .field("effectsPlayerTemplate", &MainMenu::effectsPlayerTemplate)
        .field("ambientPlayerTemplate", &MainMenu::ambientPlayerTemplate)
        .field("Levels", &MainMenu::Levels)
        .op("InitializeSounds", &MainMenu::InitializeSounds)
        .op("EnumerateLevels", &MainMenu::EnumerateLevels)
        .op("LoadLevel", &MainMenu::LoadLevel);
}
FL_REGISTER_COMPONENT(MainMenu);

void MainMenu::start() {
    EnumerateLevels();
    InitializeSounds();
}

void MainMenu::EnumerateLevels() { Levels = {"Level01"}; }

void MainMenu::LoadLevel(int id) {
    if (id < 0 || static_cast<size_t>(id) >= Levels.size()) {
        world().reportError(fl::describe(*this) + ": LoadLevel(" + std::to_string(id) + "): no such entry in Levels (" +
                            std::to_string(Levels.size()) + " entries)");
        return;
    }
    world().loadScene(Levels[static_cast<size_t>(id)]);
}

fl::AudioSource* MainMenu::player(const char* name, const std::string& prefab, const char* templateField) {
    fl::World& w = world();
    fl::GameObject* found = w.find(name);
    if (!found) {
        if (prefab.empty()) {
            w.reportError(fl::describe(*this) + ": " + templateField + ": no template to make \"" + name + "\" from");
            return nullptr;
        }
        // The copy is named after its template's root, so the next visit finds it by that name.
        found = w.instantiate(prefab, gameObject().parent());
        if (!found) return nullptr;  // the template could not be read; already reported
        w.keepAcrossLoads(found);
    }
    auto* source = found->getComponent<fl::AudioSource>();
    if (!source) w.reportError(fl::describe(*this) + ": \"" + found->path() + "\" carries no AudioSource");
    return source;
}

void MainMenu::InitializeSounds() {
    Music = player("AudioPlayerMusic", musicPlayerTemplate, "musicPlayerTemplate");
    AudioFX = player("AudioPlayerFX", effectsPlayerTemplate, "effectsPlayerTemplate");
    LevelAmbientSoundPalyer = player("AudioPalayerAmbientSounds", ambientPlayerTemplate, "ambientPlayerTemplate");
    if (fl::AudioSource* music = Music.get()) {
        // The game's music plays through the audio manager; this player carries no clip of its own, and
        // playing nothing would only say so in the log on every visit.
        if (!music->clip.empty()) music->play();
        music->loop = true;
    }
}
