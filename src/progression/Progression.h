#pragma once
// What the game keeps between runs and how the player moves from level to level: the stored keys, the
// scene names, and the play, defusal and next-level rules. The components that own the moments (the
// main menu's play button, the rig's defusal, the win view's next level) call these.

#include <string>
#include <vector>

#include "platform/Preferences.h"

namespace progression {

// Stored keys: the complete set the game uses.
inline constexpr const char* kCurrentLevel = "currentLevel";
inline constexpr const char* kLastUnlockedLevel = "lastUnlockedLevel";
inline constexpr const char* kTraining = "training";
inline constexpr const char* kMusicVolume = "musicVolume";
inline constexpr const char* kSfxVolume = "sfxVolume";
inline constexpr const char* kGraphicTear = "GraphicTear";

// Scene names.
inline constexpr const char* kSplashScreen = "SplashScreen";
inline constexpr const char* kLoadingScreen = "LoadingScreen";
inline constexpr const char* kBenchmark = "Benchmark";
inline constexpr const char* kMainMenu = "MainMenu";
inline constexpr const char* kTrainingScene = "Training";
inline constexpr const char* kBombRange = "BombRange";
inline constexpr const char* kBombGallery = "BombGallery";
inline constexpr const char* kCongratulations = "Congratulations";

// The last numbered level.
inline constexpr int kLastLevel = 20;

// "Level_" + n in decimal without leading zeros.
std::string levelScene(int level);

// The play button: the scene to go to. Writes "currentLevel" when it starts a numbered level.
std::string playRule(fl::Preferences& prefs);

struct Defusal {
    // Go to this scene instead of showing the win view ("Congratulations" after the last level), or empty.
    std::string scene;
    bool showWinView = false;
};
// A bomb was defused: raises "lastUnlockedLevel" when the level played was the highest open one.
Defusal defusalRule(fl::Preferences& prefs);

// The win view's next-level button: raises "currentLevel" while below the last level; the scene to load.
std::string nextLevelRule(fl::Preferences& prefs);

// Writes 1 under "currentLevel", "lastUnlockedLevel" and 0 under "training" where absent (the main menu
// when it starts; the gallery writes only "lastUnlockedLevel").
void writeInitialProgress(fl::Preferences& prefs);

// The graphics tier in effect, 1 (best looking) to 4 (cheapest): the stored "GraphicTear", or 1 when none
// is stored yet or the stored value is out of range. Effects use it to thin out their particles.
int graphicsTier(const fl::Preferences& prefs);
// The entry of a per-tier list (tier 1 first) for `tier`; the last entry for tiers past its end, 1 for
// an empty list.
float perTier(const std::vector<float>& list, int tier);

} // namespace progression
