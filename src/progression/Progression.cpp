#include "progression/Progression.h"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "platform/Log.h"

namespace progression {

namespace {

// A stored level outside [lo, kLastLevel] (a hand-edited save) is read as the nearest one inside, so Play
// never asks for a level that does not exist; the store is left as it is, and each odd value is logged
// once.
int storedLevel(const fl::Preferences& prefs, const char* key, int lo) {
    const int value = prefs.getInt(key);
    const int level = std::clamp(value, lo, kLastLevel);
    if (level != value) {
        static std::set<std::pair<std::string, int>> logged;
        if (logged.emplace(key, value).second)
            fl::Log::line(fmt::format("stored {} {} is not a level from {} to {}: playing as {}", key, value, lo, kLastLevel, level));
    }
    return level;
}

} // namespace

std::string levelScene(int level) { return "Level_" + std::to_string(level); }

std::string playRule(fl::Preferences& prefs) {
    const int last = storedLevel(prefs, kLastUnlockedLevel, 1);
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
    // 0: a level started before the main menu ever wrote the key.
    const int current = storedLevel(prefs, kCurrentLevel, 0);
    if (current >= kLastLevel) return {kCongratulations, false};
    if (current >= prefs.getInt(kLastUnlockedLevel)) prefs.setInt(kLastUnlockedLevel, current + 1);
    return {"", true};
}

std::string nextLevelRule(fl::Preferences& prefs) {
    int current = storedLevel(prefs, kCurrentLevel, 0);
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

int graphicsTier(const fl::Preferences& prefs) {
    if (!prefs.hasKey(kGraphicTear)) return 1;
    const int tier = prefs.getInt(kGraphicTear);
    return tier >= 1 && tier <= 4 ? tier : 1;
}

float perTier(const std::vector<float>& list, int tier) {
    if (list.empty()) return 1.0f;
    const size_t at = static_cast<size_t>(std::max(1, tier) - 1);
    return list[std::min(at, list.size() - 1)];
}

} // namespace progression
