#include "frontend/Progression.h"

namespace progression {

std::string levelScene(int level) { return "Level_" + std::to_string(level); }

std::string playRule(fl::Preferences& prefs) {
    const int last = prefs.getInt(kLastUnlockedLevel);
    const int training = prefs.getInt(kTraining);
    // The training marks itself as entered when its timeline starts, so nothing is written here.
    if (training == 0) return kTrainingScene;
    // After the whole game, play starts again at the first level; the last one stays reachable through
    // the next-level button and the gallery.
    if (last == kLastLevel) {
        prefs.setInt(kCurrentLevel, 1);
        return levelScene(1);
    }
    prefs.setInt(kCurrentLevel, last);
    return levelScene(last);
}

Defusal defusalRule(fl::Preferences& prefs) {
    const int current = prefs.getInt(kCurrentLevel);
    if (current >= kLastLevel) return {kCongratulations, false};
    if (current >= prefs.getInt(kLastUnlockedLevel)) prefs.setInt(kLastUnlockedLevel, current + 1);
    return {"", true};
}

std::string nextLevelRule(fl::Preferences& prefs) {
    int current = prefs.getInt(kCurrentLevel);
    if (current <= kLastLevel - 1) {
        current += 1;
        prefs.setInt(kCurrentLevel, current);
    }
    return levelScene(current);
}

void writeInitialProgress(fl::Preferences& prefs) {
    if (!prefs.hasKey(kTraining)) prefs.setInt(kTraining, 0);
    if (!prefs.hasKey(kCurrentLevel)) prefs.setInt(kCurrentLevel, 1);
    if (!prefs.hasKey(kLastUnlockedLevel)) prefs.setInt(kLastUnlockedLevel, 1);
}

} // namespace progression
