// Static batching of a bomb's dressing: parts that only draw are merged into one mesh per material under
// the batch, in its own space; anything else (a collider, a game component, a switched-off part) is left alone.

#include <string>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Mesh.h"
#include "platform/MeshRenderer.h"
#include "platform/StaticBatch.h"
#include "support/TestContent.h"
#include "support/TwoPartModel.h"

namespace {

TEST(StaticBatch, MergesWhatOnlyDrawsByMaterialAndLeavesTheRest) {
    fltest::TempContent content;
    content.file("materials/steel.json", R"({"color": [0.6, 0.6, 0.6]})");
    content.file("materials/brass.json", R"({"color": [0.8, 0.6, 0.2]})");
    content.file("models/two.gltf", fltest::TwoPartModel().opaqueLabel().text());
    const auto part = [](const std::string& name, const std::string& position, const std::string& material,
                         const std::string& extra = "") {
        return R"({"name": ")" + name + R"(", "position": )" + position + R"(, "components": [
            {"type": "MeshFilter", "fields": {"shape": "box", "size": [0.2, 0.2, 0.2]}},
            {"type": "MeshRenderer", "fields": {"materials": [")" + material + R"("]}})" + extra + "]}";
    };
    content.scene("Bomb", R"({"objects": [{"name": "Dressing", "position": [10, 0, 0], "rotation": [0, 90, 0],
        "components": [{"type": "StaticBatch"}], "children": [
        )" + part("PlateA", "[1, 0, 0]", "materials/steel.json") + "," +
                              part("PlateB", "[0, 2, 0]", "materials/steel.json") + "," +
                              part("Post", "[0, 0, 3]", "materials/brass.json") + "," +
                              part("Touchable", "[0, 0, 0]", "materials/steel.json", R"(, {"type": "BoxCollider"})") + R"(,
        {"name": "Board", "children": [{"name": "Model", "components": [
            {"type": "MeshFilter", "fields": {"model": "models/two.gltf"}}, {"type": "MeshRenderer"}]}]},
        {"name": "Spare", "active": false, "components": [
            {"type": "MeshFilter", "fields": {"shape": "box"}},
            {"type": "MeshRenderer", "fields": {"materials": ["materials/steel.json"]}}]}]}]})");
    fl::World world(content.content());
    ASSERT_TRUE(world.loadSceneNow("Bomb")) << world.lastLoadError();
    world.step(1.0f / 60.0f);

    fl::GameObject* dressing = world.find("Dressing");
    const auto* batch = dressing->getComponent<fl::StaticBatch>();
    EXPECT_EQ(batch->mergedParts(), 4);  // the plates, the post and the model; not the touchable one
    EXPECT_EQ(batch->batches(), 4);      // steel, brass, and the model's two materials
    for (const char* merged : {"PlateA", "PlateB", "Post", "Board/Model"}) {
        SCOPED_TRACE(merged);
        EXPECT_FALSE(dressing->findPath(merged)->getComponent<fl::MeshRenderer>()->enabled());
    }
    for (const char* kept : {"Touchable", "Spare"}) {
        SCOPED_TRACE(kept);
        EXPECT_TRUE(dressing->findPath(kept)->getComponent<fl::MeshRenderer>()->enabled());
    }

    // The steel batch holds both plates, placed in the batch's own space (its turn and offset undone).
    const fl::GameObject* steel = dressing->findChild("StaticBatch_0");
    ASSERT_NE(steel, nullptr);
    EXPECT_EQ(steel->getComponent<fl::MeshRenderer>()->sharedMaterial(0)->name(), "materials/steel.json");
    const auto mesh = steel->getComponent<fl::MeshFilter>()->mesh();
    EXPECT_EQ(mesh->triangleCount(), 24u);
    EXPECT_NEAR(mesh->boundsMin.x, -0.1f, 1e-5f);
    EXPECT_NEAR(mesh->boundsMax.x, 1.1f, 1e-5f);
    EXPECT_NEAR(mesh->boundsMax.y, 2.1f, 1e-5f);
    // In the world, the batch sits where the plates were: PlateA at x 1 of a batch turned 90 degrees
    // about y lands at z -1.
    const fl::Mat4 m = steel->transform().localToWorld();
    const fl::Vec3 plateA = fl::Vec3(m * fl::Vec4(1, 0, 0, 1));
    EXPECT_NEAR(plateA.x, 10.0f, 1e-4f);
    EXPECT_NEAR(plateA.z, -1.0f, 1e-4f);
    EXPECT_EQ(world.errorCount(), 0);
}

} // namespace
