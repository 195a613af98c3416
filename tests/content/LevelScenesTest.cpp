// Every scene of the game's content folder loads and runs for two seconds without an engine error, so a
// broken scene never lands. Level scenes are also held to what the code looks up in them by name.

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bomb/BombRig.h"
#include "components/WireComponent.h"
#include "components/WireContainer.h"
#include "level/InGameMenu.h"
#include "platform/Engine.h"

namespace {

std::vector<std::string> contentScenes() { return fl::Content(FUSELAB_CONTENT_DIR).sceneNames(); }

// "Level_" followed by a number without leading zeros: the level's number, else 0.
int levelNumber(const std::string& scene) {
    const std::string prefix = "Level_";
    if (scene.rfind(prefix, 0) != 0 || scene.size() == prefix.size() || scene[prefix.size()] == '0') return 0;
    const std::string digits = scene.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) return 0;
    return std::stoi(digits);
}

std::vector<std::string> levelScenes() {
    std::vector<std::string> out;
    for (const std::string& scene : contentScenes())
        if (levelNumber(scene) > 0) out.push_back(scene);
    return out;
}

std::string testName(const ::testing::TestParamInfo<std::string>& param) {
    std::string name = param.param;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

class ContentSceneTest : public ::testing::TestWithParam<std::string> {
protected:
    void run(float seconds) {
        for (float t = 0.0f; t < seconds; t += kFrame) world.step(kFrame);
    }
    static constexpr float kFrame = 1.0f / 60.0f;
    fl::LogCapture log{true};
    fl::World world{fl::Content(FUSELAB_CONTENT_DIR)};
};

TEST_P(ContentSceneTest, LoadsAndRunsTwoSecondsWithoutEngineErrors) {
    const std::string& scene = GetParam();
    ASSERT_TRUE(world.loadSceneNow(scene)) << world.lastLoadError();
    run(2.0f);
    std::string lines;
    for (const std::string& line : log.lines()) lines += line + "\n";
    EXPECT_EQ(world.errorCount(), 0) << lines;
}

class LevelSceneTest : public ContentSceneTest {};

TEST_P(LevelSceneTest, HoldsItsMenuAndARunningRigOfItsNumber) {
    const std::string& scene = GetParam();
    const int level = levelNumber(scene);
    ASSERT_TRUE(world.loadSceneNow(scene)) << world.lastLoadError();
    run(2.0f);

    fl::GameObject* menuObject = world.find("LevelMenu");
    ASSERT_NE(menuObject, nullptr);
    InGameMenu* menu = menuObject->getComponent<InGameMenu>();
    ASSERT_NE(menu, nullptr);
    // The tool panels look the rig up as "LevelRig"; the menu follows the same object.
    fl::GameObject* rigObject = world.find("LevelRig");
    ASSERT_NE(rigObject, nullptr);
    EXPECT_EQ(menu->GameControllerRig.get(), rigObject);
    BombRig* rig = rigObject->getComponent<BombRig>();
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->BombId, level);
    EXPECT_TRUE(rig->ColliderLayer.contains(8));
    EXPECT_NE(rig->CameraObject.get(), nullptr);
    EXPECT_NE(rig->CameraRotate.get(), nullptr);
    EXPECT_LT(rig->CameraFieldOfViewMin, rig->CameraFieldOfViewMax);
    // Left alone for two seconds, no level may end on its own.
    EXPECT_FALSE(rig->Pause);
    if (rig->BombHasTimer) {
        EXPECT_GT(rig->BombTimer, 20.0f) << "too little time left to solve the bomb";
        EXPECT_NE(rig->BombDisplay.get(), nullptr) << "a bomb with a timer shows it";
    }

    // Every wire can be cut in the middle: at least three segments, numbered from 1.
    fl::GameObject* wires = rig->BombWiresGroup.get();
    ASSERT_NE(wires, nullptr);
    ASSERT_GT(wires->childCount(), 0u);
    for (size_t i = 0; i < wires->childCount(); ++i) {
        fl::GameObject* wire = wires->child(i);
        SCOPED_TRACE(wire->name());
        ASSERT_NE(wire->getComponent<WireContainer>(), nullptr);
        size_t segments = 0;
        for (size_t s = 0; s < wire->childCount(); ++s) {
            if (auto* seg = wire->child(s)->getComponent<WireComponent>()) {
                ++segments;
                EXPECT_EQ(wire->child(s)->layer(), 8);
                EXPECT_EQ(seg->ID, static_cast<int>(segments));
            }
        }
        EXPECT_GE(segments, 3u);
    }
}

// A player must be able to reach every wire: a tap on the middle of its second segment, through the
// level's own camera and the rig's ray cast, cuts it. A fresh scene per wire, as a cut may end the level.
TEST_P(LevelSceneTest, EveryWireIsCutByATapOnItsInnerSegment) {
    const std::string& scene = GetParam();
    ASSERT_TRUE(world.loadSceneNow(scene)) << world.lastLoadError();
    world.step(kFrame);
    const size_t count = world.find("LevelRig")->getComponent<BombRig>()->BombWiresGroup.get()->childCount();
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            ASSERT_TRUE(world.loadSceneNow(scene)) << world.lastLoadError();
            world.step(kFrame);
        }
        BombRig& rig = *world.find("LevelRig")->getComponent<BombRig>();
        fl::GameObject* wire = rig.BombWiresGroup.get()->child(i);
        SCOPED_TRACE(wire->name());
        fl::GameObject* segment = wire->findChild("Segment_2");
        ASSERT_NE(segment, nullptr);
        const std::vector<float>& path = segment->getComponent<fl::MeshFilter>()->path;
        ASSERT_EQ(path.size(), 9u);
        const fl::Vec3 middle = segment->transform().position() + fl::Vec3(path[3], path[4], path[5]);
        const fl::Vec3 pixel = rig.CameraObject.get()->worldToScreenPoint(middle);
        const auto tap = [&] {
            world.inputFeed().pointerPress({pixel.x, pixel.y});
            world.step(kFrame);
            world.inputFeed().pointerRelease({pixel.x, pixel.y});
            world.step(kFrame);
        };
        tap();
        // A wire whose middle runs under a lid is cut once the player has taken the lids off.
        fl::GameObject* lids = rig.BombLidsGroup.get();
        if (!wire->getComponent<WireContainer>()->is_Cuted && lids && lids->childCount() > 0) {
            while (lids->childCount() > 0) world.destroy(lids->child(0));
            world.step(kFrame);
            tap();
        }
        EXPECT_TRUE(wire->getComponent<WireContainer>()->is_Cuted);
        EXPECT_EQ(world.errorCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Content, ContentSceneTest, ::testing::ValuesIn(contentScenes()), testName);
INSTANTIATE_TEST_SUITE_P(Content, LevelSceneTest, ::testing::ValuesIn(levelScenes()), testName);

TEST(ContentScenes, TheFirstLevelsAreInTheCatalogue) {
    const std::vector<std::string> scenes = contentScenes();
    for (const char* level : {"Level_1", "Level_2", "Level_3"})
        EXPECT_NE(std::find(scenes.begin(), scenes.end(), level), scenes.end()) << level;
}

} // namespace
