// Resources by path: templates under content/resources placed by code, refused paths, reported
// failures, and caches emptied by "unload unused".

#include <string>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/PostProcess.h"
#include "platform/Resources.h"
#include "platform/Timeline.h"
#include "support/TestContent.h"

namespace {

// Stands in the templates so the tests can read back what the loader set: a plain value in number
// and an internal reference in other.
class ResourceProbe : public fl::Component {
public:
    // The names given here are the keys a template writes under "fields", and they come back in
    // error text as "ResourceProbe.number".
    static void reflect(fl::ClassBuilder<ResourceProbe>& c) {
        c.field("number", &ResourceProbe::number).field("other", &ResourceProbe::other);
    }
    int number = 0;
    fl::ObjectRef other;
};
// Templates name the component by the string "ResourceProbe" in their "type" key, so the class has
// to be registered for them to build.
FL_REGISTER_COMPONENT(ResourceProbe);

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// "prefab" matches the file name level3, while the root object has a name of its own. The
// reference starts at that root name, "Bomb 3/Lid/Screw", wherever a copy is placed later.
constexpr const char* kLevel3 = R"({"prefab": "level3", "root": {
  "name": "Bomb 3", "rotation": [0, 45, 0],
  "components": [{"type": "ResourceProbe", "fields": {"number": 3, "other": "Bomb 3/Lid/Screw"}}],
  "children": [{"name": "Lid", "children": [{"name": "Screw"}]}]}})";

class ResourcesTest : public ::testing::Test {
protected:
    // Runs after the members are built, so the world exists before level3.json does. That works
    // because a template is read when it is asked for.
    void SetUp() override { files.file("resources/Prefabs/Bomb Gallery Prefabs/level3.json", kLevel3); }

    // Members are built in this order and destroyed in reverse: the log is there before the world
    // and outlives it, and so does the content folder.
    fl::LogCapture log{true};
    fltest::TempContent files;
    fl::World world{files.content()};
};

TEST_F(ResourcesTest, InstantiatesATemplateByAPathWithSpaces) {
    fl::GameObject* stand = world.createObject("Stand_3");
    fl::GameObject* a = fl::Resources::instantiate(world, "Prefabs/Bomb Gallery Prefabs/level3", stand);
    // back() on an empty list is undefined, so the failure text checks for an empty log first.
    ASSERT_NE(a, nullptr) << (log.lines().empty() ? "" : log.lines().back());
    EXPECT_EQ(a->name(), "Bomb 3");
    EXPECT_EQ(a->parent(), stand);
    // One object reached in two ways: from the scene's root with the full path, and from the copy
    // with a path that leaves out the copy's own name.
    EXPECT_EQ(world.findPath("Stand_3/Bomb 3/Lid/Screw"), a->findPath("Lid/Screw"));
    EXPECT_NEAR(a->transform().localEulerAngles().y, 45.0f, 1e-3f);
    auto* probe = a->getComponent<ResourceProbe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->number, 3);
    EXPECT_EQ(probe->other.get(), a->findPath("Lid/Screw")) << "references point into the copy";

    // A second copy (a root this time) is its own tree, read from the cache.
    fl::GameObject* b = fl::Resources::instantiate(world, "Prefabs/Bomb Gallery Prefabs/level3");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_EQ(b->getComponent<ResourceProbe>()->other.get(), b->findPath("Lid/Screw"));
    // Two copies came from one path, so the cache holds one template and not one per copy.
    EXPECT_EQ(world.service<fl::Resources>().cachedCount(), 1u);
    EXPECT_EQ(world.errorCount(), 0);

    // Destroyed at once, as the gallery does before it unloads what is unused.
    world.destroy(a);
    EXPECT_EQ(world.findPath("Stand_3/Bomb 3"), nullptr);
}

TEST_F(ResourcesTest, RefusesPathsThatLeaveTheResourcesFolder) {
    // A valid template one level above resources. If "../secret" or "Prefabs/../../secret" got
    // through, it would build, so nullptr here shows a refusal and not just a missing file.
    files.file("secret.json", kLevel3);
    const char* paths[] = {"../secret", "Prefabs/../../secret", "/etc/passwd", "", "Prefabs\\level3"};
    int errors = 0;
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fl::Resources::instantiate(world, path), nullptr);
        // Each refused path must add exactly one error: the count is 1 after the first path and 5
        // after the last.
        EXPECT_EQ(world.errorCount(), ++errors);
        EXPECT_TRUE(contains(log.lines().back(), std::string("resource \"") + path + "\": ")) << log.lines().back();
    }
    EXPECT_TRUE(log.contains("resource \"../secret\": resource paths may not contain \"..\""));
    EXPECT_TRUE(world.roots().empty()) << "nothing was built";
}

TEST_F(ResourcesTest, MissingAndBrokenResourcesAreReportedClearly) {
    EXPECT_EQ(fl::Resources::instantiate(world, "Prefabs/Bomb Gallery Prefabs/level21"), nullptr);
    EXPECT_EQ(world.errorCount(), 1);
    EXPECT_TRUE(contains(log.lines().back(), "resources/Prefabs/Bomb Gallery Prefabs/level21.json: no resource "
                                             "\"Prefabs/Bomb Gallery Prefabs/level21\" (file missing)"))
        << log.lines().back();

    files.file("resources/Broken.json", R"({"root": {"name": "Broken", "components": [
      {"type": "ResourceProbe", "fields": {"number": "three"}}]}})");
    // The file exists and parses as JSON; it fails because "number" holds a string, and the
    // message names the file, the object and the field.
    EXPECT_EQ(fl::Resources::instantiate(world, "Broken"), nullptr);
    EXPECT_EQ(world.errorCount(), 2);
    EXPECT_TRUE(contains(log.lines().back(), "resources/Broken.json: object \"Broken\": ResourceProbe.number: expected an integer"))
        << log.lines().back();

    // "prefab" says Other while the file is called Named. Broken.json above has no "prefab" key
    // and gets no such complaint as its last message.
    files.file("resources/Named.json", R"({"prefab": "Other", "root": {"name": "Named"}})");
    EXPECT_EQ(fl::Resources::instantiate(world, "Named"), nullptr);
    EXPECT_TRUE(contains(log.lines().back(), "resources/Named.json: prefab: template name does not match the file name Named"));
    EXPECT_TRUE(world.roots().empty());
}

TEST_F(ResourcesTest, UnloadUnusedDropsWhatNobodyHolds) {
    files.file("timelines/t.json", R"({"duration": 1, "tracks": []})");
    files.file("postprocess/p.json", R"({"effects": [{"type": "Bloom"}]})");
    fl::GameObject* bomb = fl::Resources::instantiate(world, "Prefabs/Bomb Gallery Prefabs/level3");
    ASSERT_NE(bomb, nullptr);
    fl::GameObject* cam = world.createObject("Cam");
    // The object stays inactive until both asset paths are set, so its components become active
    // with them in place. After setActive(true) each library must hold one entry.
    cam->setActive(false);
    cam->addComponent<fl::PlayableDirector>()->timeline = fl::AssetPath{"timelines/t.json"};
    cam->addComponent<fl::PostProcessVolume>()->profile = fl::AssetPath{"postprocess/p.json"};
    cam->setActive(true);
    auto& timelines = world.service<fl::TimelineLibrary>();
    auto& profiles = world.service<fl::PostProcessLibrary>();
    ASSERT_EQ(timelines.cachedCount(), 1u);
    ASSERT_EQ(profiles.cachedCount(), 1u);

    // The template is copied, not held, so it goes; the director and the volume still hold theirs.
    EXPECT_EQ(fl::Resources::unloadUnused(world), 1u);
    EXPECT_EQ(world.service<fl::Resources>().cachedCount(), 0u);
    EXPECT_EQ(timelines.cachedCount(), 1u);
    EXPECT_EQ(profiles.cachedCount(), 1u);
    EXPECT_NE(bomb->getComponent<ResourceProbe>(), nullptr) << "copies stay";

    world.destroy(cam);
    world.step(1.0f / 60.0f);  // destroyed components are freed at the end of the frame
    // The template cache is already empty, so the 2 is one timeline plus one profile. Without the
    // step above, the destroyed components would not be freed yet.
    EXPECT_EQ(fl::Resources::unloadUnused(world), 2u);
    EXPECT_EQ(timelines.cachedCount(), 0u);
    EXPECT_EQ(profiles.cachedCount(), 0u);

    // Read again on the next use.
    EXPECT_NE(fl::Resources::instantiate(world, "Prefabs/Bomb Gallery Prefabs/level3"), nullptr);
    EXPECT_EQ(world.errorCount(), 0);
}

} // namespace
