// Broken content never stops the game: each row copies the game's content, takes out or breaks one asset
// or one object the code needs, plays the scene (and the scene change) it belongs to, and expects one
// error line naming file, object and field, the game still running where it should be, and the player's
// stored progress untouched.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "bomb/BombRig.h"
#include "level/InGameMenu.h"
#include "platform/Engine.h"
#include "progression/SceneChange.h"
#include "support/TestContent.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr float kFrame = 1.0f / 60.0f;

// The content folder under test, with edits by object path.
class Breaker {
public:
    explicit Breaker(const fltest::TempContent& c) : root_(c.root()) {}

    void remove(const std::string& asset) { ASSERT_TRUE(fs::remove(root_ / asset)) << asset; }
    void folderInPlaceOf(const std::string& asset) {
        ASSERT_TRUE(fs::remove(root_ / asset)) << asset;
        fs::create_directories(root_ / asset);
    }
    void garble(const std::string& asset) {
        fs::create_directories((root_ / asset).parent_path());
        std::ofstream(root_ / asset, std::ios::binary) << "not what it claims to be";
    }
    // A file of bytes no text editor wrote: a JSON start, then binary.
    void binary(const std::string& asset) {
        std::ofstream(root_ / asset, std::ios::binary) << std::string("{\"a\": \xff\xfe\x01\x1b[31m\x80", 14);
    }
    // Takes the object at `path` ("Stands/Bomb1"; a name may itself hold a slash) out of a scene file.
    void removeObject(const std::string& file, const std::string& path) {
        json doc = read(file);
        ASSERT_TRUE(erase(doc["objects"], path)) << path;
        write(file, doc);
    }
    // Sets `field` of the first component `type` on the object at `path` of a scene.
    void setField(const std::string& file, const std::string& path, const std::string& type, const std::string& field,
                  const json& value) {
        json doc = read(file);
        json* o = find(doc["objects"], path);
        ASSERT_TRUE(o) << path << " not in " << file;
        for (json& c : (*o)["components"])
            if (c["type"] == type) {
                c["fields"][field] = value;
                write(file, doc);
                return;
            }
        FAIL() << path << " has no " << type << " in " << file;
    }

    // Templates Nest_0 .. Nest_{depth-1}, each placing the one below twice, and one instance of the
    // top one in `scene`: two to the power `depth` objects described in a few lines.
    void nestTemplates(const std::string& scene, int depth) {
        for (int k = 0; k < depth; ++k) {
            json root = {{"name", "N"}};
            if (k > 0) {
                const std::string below = "Nest_" + std::to_string(k - 1);
                root["children"] = json::array({json{{"prefab", below}, {"name", "A"}}, json{{"prefab", below}, {"name", "B"}}});
            }
            const std::string name = "Nest_" + std::to_string(k);
            std::ofstream(root_ / "prefabs" / (name + ".json")) << json{{"prefab", name}, {"root", root}}.dump();
        }
        json doc = read(scene);
        doc["objects"].push_back(json{{"prefab", "Nest_" + std::to_string(depth - 1)}});
        write(scene, doc);
    }

private:
    static json* find(json& list, const std::string& path) {
        for (json& o : list) {
            const std::string name = o.value("name", o.value("prefab", ""));
            if (name == path) return &o;
            if (path.rfind(name + "/", 0) == 0 && o.contains("children"))
                if (json* found = find(o["children"], path.substr(name.size() + 1))) return found;
        }
        return nullptr;
    }
    // Removes the object whose path below `list` is `path`; names may hold slashes, so try each split.
    static bool erase(json& list, const std::string& path) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            const std::string name = it->value("name", it->value("prefab", ""));
            if (name == path) {
                list.erase(it);
                return true;
            }
            if (path.rfind(name + "/", 0) == 0 && it->contains("children") &&
                erase((*it)["children"], path.substr(name.size() + 1)))
                return true;
        }
        return false;
    }
    json read(const std::string& file) const {
        std::ifstream in(root_ / file);
        return json::parse(in);
    }
    void write(const std::string& file, const json& doc) const { std::ofstream(root_ / file) << doc.dump(1); }

    fs::path root_;
};

struct Row {
    const char* name;
    const char* start;  // the scene the game is in when the broken part comes into play
    std::function<void(Breaker&)> breakIt;
    const char* destroy;  // an object taken out of `start` before its first frame, or ""
    const char* change;  // a scene then asked for through the loading screen, or "" for none
    std::function<void(fl::World&)> play;  // what the player does there, if anything
    std::vector<const char*> line;  // the error line holds each of these
    const char* endScene;            // where the game is afterwards
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }
void keep(Breaker&) {}

void none(fl::World&) {}
BombRig& rigOf(fl::World& w) { return *w.find("LevelRig")->getComponent<BombRig>(); }
InGameMenu& menuOf(fl::World& w) { return *w.find("LevelMenu")->getComponent<InGameMenu>(); }

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        // ---- assets a scene names: the scene cannot be made, the loading screen falls back to the menu
        {"MissingTemplate", "MainMenu", [](Breaker& b) { b.remove("prefabs/Wire3.json"); }, "", "Level_5", none,
         {"scenes/Level_5.json", "LevelRig/Wires/", "prefab", "Wire3"}, "MainMenu"},
        {"MissingVideo", "MainMenu", [](Breaker& b) { b.remove("video/explosion.webm"); }, "", "Level_5", none,
         {"prefabs/LevelMenu.json", "LevelMenu/Explosion", "VideoPlayer.file", "video/explosion.webm"}, "MainMenu"},
        {"MissingTimeline", "MainMenu", [](Breaker& b) { b.remove("timelines/training.json"); }, "", "Training", none,
         {"scenes/Training.json", "CM vcam1", "PlayableDirector.timeline", "timelines/training.json"}, "MainMenu"},
        {"MissingFont", "MainMenu",
         [](Breaker& b) {
             b.setField("scenes/Level_5.json", "LevelMenu/MultimeterReadout/Reading", "Text", "font", "fonts/DejaVuSans.ttf");
             b.remove("fonts/DejaVuSans.ttf");
         },
         "", "Level_5", none, {"scenes/Level_5.json", "LevelMenu/MultimeterReadout/Reading", "Text.font", "fonts/DejaVuSans.ttf"},
         "MainMenu"},
        // The loading screen itself cannot be made: the game stays where it was.
        {"LoadingScreenWithoutItsVideo", "MainMenu", [](Breaker& b) { b.remove("video/loading.webm"); }, "", "Level_5", none,
         {"scenes/LoadingScreen.json", "\"LoadingScreen\"", "VideoPlayer.file", "video/loading.webm"}, "MainMenu"},

        // ---- assets read while playing: reported, the game goes on
        {"TemplatesPlacedInsideTemplatesOverAndOver", "MainMenu",
         [](Breaker& b) { b.nestTemplates("scenes/Level_5.json", 25); }, "", "Level_5", none,
         {"prefabs/Nest_", "more than 100000 objects in one scene"}, "MainMenu"},
        // Parse errors quote what the parser read; the log line shows such bytes escaped.
        {"BinaryScene", "MainMenu", [](Breaker& b) { b.binary("scenes/Level_5.json"); }, "", "Level_5", none,
         {"scenes/Level_5.json:1:", "malformed JSON", "\\xff"}, "MainMenu"},
        {"BinaryTimeline", "MainMenu", [](Breaker& b) { b.binary("timelines/training.json"); }, "", "Training", none,
         {"timelines/training.json:1:", "malformed JSON", "\\xff"}, "Training"},
        {"BinarySettings", "MainMenu", [](Breaker& b) { b.binary("settings.json"); }, "", "",
         [](fl::World& w) { w.service<fl::Settings>().get("shareBaseUrl"); },
         {"settings.json:1:", "malformed JSON", "\\xff"}, "MainMenu"},
        {"MissingMaterial", "MainMenu", [](Breaker& b) { b.remove("materials/wire_blue.json"); }, "", "Level_5", none,
         {"materials/wire_blue.json", "material file not found", "Wire_Blue_1/Segment_1:MeshRenderer"}, "Level_5"},
        {"MissingTexture", "Level_5", [](Breaker& b) { b.remove("textures/wire_red.png"); }, "", "", none,
         {"materials/wire_red.json", "texture", "textures/wire_red.png"}, "Level_5"},
        {"TextureThatIsAFolder", "Level_5", [](Breaker& b) { b.folderInPlaceOf("textures/wire_red.png"); }, "", "", none,
         {"materials/wire_red.json", "texture", "textures/wire_red.png", "is a folder, not a file"}, "Level_5"},
        {"MissingAnimationClip", "MainMenu", [](Breaker& b) { b.remove("animations/range_explode.json"); }, "", "BombRange",
         none, {"animations/range_explode.json", "animation clip not found", "ExplosionTarget:Animator"}, "BombRange"},
        {"UnreadableSoundClip", "Level_5", [](Breaker& b) { b.garble("audio/error.ogg"); }, "", "",
         [](fl::World& w) { fl::callOperation(w.find("AudioManager"), "AudioManager", "playError"); },
         {"audio/error.ogg", "AudioManager", "cannot play this audio clip"}, "Level_5"},
        {"UnreadableSplashVideo", "SplashScreen", [](Breaker& b) { b.garble("video/splash_intro.webm"); }, "", "", none,
         {"video/splash_intro.webm", "SplashVideo", "VideoPlayer.file", "cannot play this video"}, "MainMenu"},
        {"UnreadableExplosionVideo", "Level_5", [](Breaker& b) { b.garble("video/explosion.webm"); }, "", "",
         [](fl::World& w) { rigOf(w).BombExplode(); },
         {"video/explosion.webm", "LevelMenu/Explosion", "cannot play this video"}, "Level_5"},
        {"MissingGalleryModel", "BombGallery",
         [](Breaker& b) { b.remove("resources/Prefabs/Bomb Gallery Prefabs/level1.json"); }, "", "", none,
         {"Bomb Gallery Prefabs/level1", "file missing"}, "BombGallery"},
        {"BrokenMesh", "Level_5",
         [](Breaker& b) {
             b.garble("models/casing.gltf");
             b.setField("scenes/Level_5.json", "LevelRig/Casing", "MeshFilter", "model", "models/casing.gltf");
         },
         "", "",
         // What the renderer does with every drawn mesh.
         [](fl::World& w) { w.findPath("LevelRig/Casing")->getComponent<fl::MeshFilter>()->mesh(); },
         {"LevelRig/Casing", "models/casing.gltf"}, "Level_5"},

        // ---- objects the code finds by name
        {"LevelWithoutItsMenu", "Level_5", keep, "LevelMenu", "", none,
         {"scenes/Level_5.json", "LevelRig:BombRig", "IGM", "\"LevelMenu\""}, "Level_5"},
        {"MenuWithoutItsExplosion", "Level_5", keep, "Explosion", "", [](fl::World& w) { rigOf(w).BombExplode(); },
         {"scenes/Level_5.json", "LevelMenu:InGameMenu", "Explosion"}, "Level_5"},
        {"JammerWithoutItsBandButton", "Level_5", keep, "FM/AM", "", [](fl::World& w) { menuOf(w).JamerRadio(); },
         {"scenes/Level_5.json", "LevelMenu:InGameMenu", "\"FM/AM\""}, "Level_5"},
        {"LevelWithoutTheBombItSwitchesTo", "Level_5", keep, "", "", [](fl::World& w) { menuOf(w).bomb1 = true; },
         {"scenes/Level_5.json", "LevelMenu:InGameMenu", "GameControllerRig", "\"Bomb1\""}, "Level_5"},
        {"Bomb15WithoutItsClock", "Level_15", keep, "TimerDisplay", "", none,
         {"Level_15", "LevelRig:BombRig", "\"TimerDisplay\""}, "Level_15"},
        {"GalleryWithoutAStand", "BombGallery", [](Breaker& b) { b.removeObject("scenes/BombGallery.json", "Stands/Bomb1"); },
         "", "", none, {"BombGallery", "SelectorScript", "\"Bomb1\""}, "BombGallery"},
        // The audio manager is optional by rule: everything plays on, silent, with nothing to report.
        {"LevelWithoutAudioManager", "Level_5", keep, "AudioManager", "",
         [](fl::World& w) {
             menuOf(w).JamerRadio();
             rigOf(w).BombExplode();
         },
         {}, "Level_5"},
    };
    return table;
}

class BadInputTest : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        content.copyGame({"scenes", "prefabs", "resources", "materials", "textures", "models", "animations", "timelines",
                          "postprocess", "audio", "video", "ui", "fonts", "settings.json"});
        // A player well into the game: every key of the store holds a value of its own.
        prefs.setInt("currentLevel", 5);
        prefs.setInt("lastUnlockedLevel", 7);
        prefs.setInt("training", 1);
        prefs.setInt("GraphicTear", 2);
        prefs.setFloat("musicVolume", 0.25f);
        prefs.setFloat("sfxVolume", 0.75f);
        stored = prefs.values();
    }
    void run(float seconds) {
        for (float t = 0.0f; t < seconds; t += kFrame) world->step(kFrame);
    }
    std::string logged() const {
        std::string out;
        for (const std::string& l : log.lines()) out += l + "\n";
        return out;
    }

    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::Preferences prefs{content.root() / "prefs.json"};
    std::map<std::string, fl::Preferences::Value> stored;
    std::unique_ptr<fl::World> world;
};

TEST_P(BadInputTest, ReportsOneLineAndPlaysOnWithTheStoreIntact) {
    const Row& row = GetParam();
    Breaker breaker(content);
    world = std::make_unique<fl::World>(content.content(), &prefs);
    if (row.change[0] != '\0') {
        ASSERT_TRUE(world->loadSceneNow(row.start)) << world->lastLoadError();
        run(0.5f);
        row.breakIt(breaker);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        progression::loadScene(*world, row.change);
    } else {
        row.breakIt(breaker);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        ASSERT_TRUE(world->loadSceneNow(row.start)) << world->lastLoadError();
        if (row.destroy[0] != '\0') {
            fl::GameObject* part = world->find(row.destroy);
            ASSERT_TRUE(part) << row.destroy;
            world->destroy(part);
        }
    }
    run(1.0f);
    row.play(*world);
    run(8.0f);

    std::vector<std::string> matching;
    for (const std::string& l : log.lines()) {
        // The loading screen's own line repeats the error it falls back on.
        const bool fallback = l.rfind("Loading screen: ", 0) == 0;
        if (fallback) {
            EXPECT_EQ(l.find('\n'), std::string::npos) << "one line: " << l;
        }
        bool all = !row.line.empty() && !fallback;
        for (const char* part : row.line) all = all && l.find(part) != std::string::npos;
        if (all) matching.push_back(l);
    }
    if (row.line.empty()) {
        EXPECT_EQ(world->errorCount(), 0) << logged();
    } else {
        ASSERT_EQ(matching.size(), 1u) << logged();
        EXPECT_EQ(matching.front().find('\n'), std::string::npos) << "one line: " << matching.front();
        EXPECT_TRUE(std::all_of(matching.front().begin(), matching.front().end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f; }))
            << "plain text: " << matching.front();
        EXPECT_EQ(world->errorCount(), 1) << logged();
    }
    EXPECT_EQ(world->activeScene(), row.endScene) << logged();
    EXPECT_EQ(prefs.values(), stored);
    EXPECT_EQ(fl::Preferences(prefs.file()).values(), stored) << "the file on disk holds the same";
}

INSTANTIATE_TEST_SUITE_P(Content, BadInputTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& p) { return std::string(p.param.name); });

} // namespace
