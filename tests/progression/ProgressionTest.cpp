// The stored progress and the rules that move the player between levels, on a real preference file.

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "progression/Progression.h"
#include "progression/SceneChange.h"
#include "support/TestContent.h"

namespace {

namespace pg = progression;

class ProgressionTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("fuselab-progression-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        prefs = std::make_unique<fl::Preferences>(dir / "preferences.json");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Reopens the file, as the next launch would.
    fl::Preferences& reopened() {
        prefs = std::make_unique<fl::Preferences>(dir / "preferences.json");
        return *prefs;
    }
    fl::LogCapture log{true};
    std::filesystem::path dir;
    std::unique_ptr<fl::Preferences> prefs;
};

TEST_F(ProgressionTest, LevelScenesHaveNoLeadingZeros) {
    EXPECT_EQ(pg::levelScene(1), "Level_1");
    EXPECT_EQ(pg::levelScene(20), "Level_20");
}

TEST_F(ProgressionTest, FirstMenuWritesOnlyWhatIsAbsent) {
    prefs->setInt(pg::kLastUnlockedLevel, 7);
    pg::writeInitialProgress(*prefs);
    auto& p = reopened();
    EXPECT_EQ(p.getInt(pg::kTraining), 0);
    EXPECT_TRUE(p.hasKey(pg::kTraining));
    EXPECT_EQ(p.getInt(pg::kCurrentLevel), 1);
    EXPECT_EQ(p.getInt(pg::kLastUnlockedLevel), 7);
}

TEST_F(ProgressionTest, PlayRule) {
    struct Case { int training; int last; int current; const char* scene; int currentAfter; };
    const Case cases[] = {
        {0, 12, 3, "Training", 3},   // training never entered: always the training, nothing written
        {1, 1, 0, "Level_1", 1},
        {1, 12, 3, "Level_12", 12},
        {1, 20, 20, "Level_1", 1},   // after the whole game play starts again at the first level
        {1, 19, 5, "Level_19", 19},
        // A hand-edited save: the nearest level there is.
        {1, 99, 5, "Level_1", 1},  // past the last level: as after the whole game
        {1, 2147483647, 5, "Level_1", 1},
        {1, 0, 5, "Level_1", 1},
        {1, -5, 5, "Level_1", 1},
    };
    for (const Case& c : cases) {
        prefs->deleteAll();
        prefs->setInt(pg::kTraining, c.training);
        prefs->setInt(pg::kLastUnlockedLevel, c.last);
        prefs->setInt(pg::kCurrentLevel, c.current);
        EXPECT_EQ(pg::playRule(*prefs), c.scene) << c.training << "/" << c.last;
        EXPECT_EQ(reopened().getInt(pg::kCurrentLevel), c.currentAfter) << c.training << "/" << c.last;
    }
}

// An odd stored value is said once, and the player's other keys are left as they were.
TEST_F(ProgressionTest, OutOfRangeProgressIsLoggedOnceAndRewritesNothingElse) {
    prefs->setInt(pg::kTraining, 1);
    prefs->setInt(pg::kLastUnlockedLevel, 77);
    prefs->setInt(pg::kMusicVolume, 3);
    EXPECT_EQ(pg::playRule(*prefs), "Level_1");
    EXPECT_EQ(pg::playRule(*prefs), "Level_1");
    const auto said = std::count(log.lines().begin(), log.lines().end(),
                                 "stored lastUnlockedLevel 77 is not a level from 1 to 20: playing as 20");
    EXPECT_EQ(said, 1);
    EXPECT_EQ(reopened().getInt(pg::kLastUnlockedLevel), 77);
    EXPECT_EQ(prefs->getInt(pg::kMusicVolume), 3);
    EXPECT_EQ(prefs->getInt(pg::kTraining), 1);
}

TEST_F(ProgressionTest, DefusalRule) {
    struct Case { int current; int last; bool hasLast; const char* scene; int lastAfter; };
    const Case cases[] = {
        {7, 12, true, "", 12},                 // an earlier level leaves it
        {12, 12, true, "", 13},                // the highest open level opens the next
        {19, 19, true, "", 20},
        {20, 20, true, "Congratulations", 20}, // the last level: no win view, nothing written
        {0, 0, false, "", 1},                  // a level started before the menu ever ran
    };
    for (const Case& c : cases) {
        prefs->deleteAll();
        prefs->setInt(pg::kCurrentLevel, c.current);
        if (c.hasLast) prefs->setInt(pg::kLastUnlockedLevel, c.last);
        const pg::Defusal d = pg::defusalRule(*prefs);
        EXPECT_EQ(d.scene, c.scene) << c.current;
        EXPECT_EQ(d.showWinView, std::string(c.scene).empty()) << c.current;
        EXPECT_EQ(reopened().getInt(pg::kLastUnlockedLevel), c.lastAfter) << c.current;
    }
}

TEST_F(ProgressionTest, NextLevelRule) {
    struct Case { int current; const char* scene; int currentAfter; };
    const Case cases[] = {{0, "Level_1", 1},      {7, "Level_8", 8},   {19, "Level_20", 20},
                          {20, "Level_20", 20},   {99, "Level_20", 99}, {-5, "Level_1", 1}};  // odd values stay stored
    for (const Case& c : cases) {
        prefs->setInt(pg::kCurrentLevel, c.current);
        EXPECT_EQ(pg::nextLevelRule(*prefs), c.scene) << c.current;
        EXPECT_EQ(reopened().getInt(pg::kCurrentLevel), c.currentAfter) << c.current;
    }
}

TEST(SceneChangeTest, TheLastTargetGivenBeforeTheLoadingSceneWins) {
    fl::LogCapture log{true};
    fltest::TempContent content;
    content.scene("LoadingScreen", R"({"objects": [{"name": "Overlay"}]})");
    content.scene("Here", R"({"objects": [{"name": "Start"}]})");
    fl::World world(content.content());
    ASSERT_TRUE(world.loadSceneNow("Here"));
    fl::GameObject* kept = world.createObject("Kept");
    world.keepAcrossLoads(kept);

    progression::loadScene(world, "MainMenu");
    EXPECT_EQ(progression::sceneToLoad(world), "MainMenu");
    EXPECT_EQ(world.activeScene(), "LoadingScreen") << "outside a frame the switch is at once";
    progression::loadScene(world, "Level_3");
    EXPECT_EQ(progression::sceneToLoad(world), "Level_3");
    EXPECT_NE(world.find("Kept"), nullptr);
    EXPECT_EQ(world.find("Start"), nullptr);
}

} // namespace
