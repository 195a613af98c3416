#pragma once
// What the audio manager was heard playing: the plays the headless audio device recorded, each named
// by the manager's clip field that holds its clip ("general_select"), so tests read like the sound table.

#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "platform/Engine.h"
#include "platform/headless/HeadlessAudioDevice.h"

namespace fltest {

class HeardSounds {
public:
    explicit HeardSounds(fl::World& world) : world_(world) {}

    fl::HeadlessAudioDevice& device() const {
        return dynamic_cast<fl::HeadlessAudioDevice&>(world_.service<fl::AudioDevice>());
    }
    // Counts from now on.
    void mark() { mark_ = device().mark(); }
    // The clip fields played since the mark, in order (a clip no field holds is named by its path); marks.
    std::vector<std::string> take() {
        std::vector<std::string> names;
        const auto& plays = device().plays();
        for (size_t i = mark_; i < plays.size(); ++i) names.push_back(fieldOf(plays[i].clip));
        mark_ = plays.size();
        return names;
    }
    // As take(), with the random variants folded into their family ("wire_cut_2" -> "wire_cut").
    std::vector<std::string> takeFamilies() {
        std::vector<std::string> names = take();
        for (auto& n : names) n = family(n);
        return names;
    }
    static std::string family(const std::string& name) {
        for (const char* f : {"wire_cut", "unscrew", "multimeter_draw"})
            if (name.rfind(std::string(f) + "_", 0) == 0) return f;
        return name;
    }

    // The manager's clip field holding `clipPath`.
    static std::string fieldOf(const std::string& clipPath) {
        const AudioManager* manager = AudioManager::Instance();
        const fl::ComponentClass* cls = fl::Registry::global().find<AudioManager>();
        if (manager && cls)
            for (const auto& f : cls->fields) {
                if (f.type != fl::FieldType::Asset) continue;
                const fl::Value v = f.get(*manager);
                if (const auto* p = std::get_if<fl::AssetPath>(&v); p && p->path == clipPath) return f.name;
            }
        return clipPath;
    }

private:
    fl::World& world_;
    size_t mark_ = 0;
};

} // namespace fltest
