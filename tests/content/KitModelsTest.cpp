// The bomb kit (content/models/kit): every part listed in kit.json loads with the game's glTF reader and
// is where kit.json says it is, so a level built from kit.json's attachment points lines up with the
// models; the kit stays within its texture and size budget.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/Mesh.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kContent = FUSELAB_CONTENT_DIR;
const fs::path kKit = kContent / "models" / "kit";

json readJson(const fs::path& file) {
    std::ifstream in(file);
    return json::parse(in);
}

const json& kitParts() {
    static const json kit = readJson(kKit / "kit.json");
    return kit.at("parts");
}

std::vector<std::string> partNames() {
    std::vector<std::string> names;
    const json& parts = kitParts();
    for (auto it = parts.begin(); it != parts.end(); ++it) names.push_back(it.key());
    return names;
}

std::vector<uint8_t> readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Width and height of every PNG image packed into a .glb (read from each image's header).
std::vector<std::pair<uint32_t, uint32_t>> glbImageSizes(const fs::path& file) {
    const std::vector<uint8_t> b = readBytes(file);
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    if (b.size() < 20 || std::memcmp(b.data(), "glTF", 4) != 0) return sizes;
    const uint32_t jsonLength = le32(&b[12]);
    const json gltf = json::parse(b.begin() + 20, b.begin() + 20 + jsonLength);
    const size_t bin = 20 + jsonLength + 8;
    for (const json& image : gltf.value("images", json::array())) {
        const json& view = gltf.at("bufferViews").at(image.at("bufferView").get<size_t>());
        const size_t at = bin + view.value("byteOffset", size_t{0});
        EXPECT_EQ(image.value("mimeType", ""), "image/png") << file;
        if (at + 24 > b.size() || std::memcmp(&b[at + 1], "PNG", 3) != 0) {
            ADD_FAILURE() << file << ": an image is not a PNG";
            continue;
        }
        sizes.emplace_back(be32(&b[at + 16]), be32(&b[at + 20]));
    }
    return sizes;
}

fl::Vec3 vec3(const json& j) { return {j.at(0).get<float>(), j.at(1).get<float>(), j.at(2).get<float>()}; }

// Every point in an attachment entry: a list of three numbers, or lists and objects holding them.
// Directions ("axis") and scales are not points.
void collectPoints(const std::string& key, const json& j, std::vector<std::pair<std::string, fl::Vec3>>& out) {
    const std::string leaf = key.substr(key.rfind('.') + 1);
    if (leaf.find("axis") != std::string::npos || leaf == "scale" || leaf == "size") return;
    if (j.is_array() && j.size() == 3 && j.at(0).is_number()) {
        out.emplace_back(key, vec3(j));
    } else if (j.is_array()) {
        for (const json& e : j) collectPoints(key, e, out);
    } else if (j.is_object()) {
        for (const auto& [k, v] : j.items()) collectPoints(key + "." + k, v, out);
    }
}

class KitPartTest : public ::testing::TestWithParam<std::string> {};

TEST_P(KitPartTest, LoadsWhereKitJsonSaysWithItsPointsOnTheModel) {
    const json& part = kitParts().at(GetParam());
    const fs::path file = kContent / part.at("file").get<std::string>();
    std::string error;
    const auto mesh = fl::loadGltf(file.string(), error);
    ASSERT_TRUE(mesh) << error;
    EXPECT_EQ(mesh->triangleCount(), part.at("triangles").get<size_t>());
    // The same bounds as Blender measured in the game's axes: the Y-up export turned nothing wrong.
    const fl::Vec3 lo = vec3(part.at("bounds").at("min")), hi = vec3(part.at("bounds").at("max"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(mesh->boundsMin[i], lo[i], 1e-3f) << "axis " << i;
        EXPECT_NEAR(mesh->boundsMax[i], hi[i], 1e-3f) << "axis " << i;
    }
    std::vector<std::pair<std::string, fl::Vec3>> points;
    for (const auto& [key, value] : part.at("attach").items()) collectPoints(key, value, points);
    for (const json& label : part.at("labels")) points.emplace_back("label " + label.at("name").get<std::string>(),
                                                                     vec3(label.at("center")));
    const float slack = 0.003f;
    for (const auto& [name, p] : points)
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(p[i] >= mesh->boundsMin[i] - slack && p[i] <= mesh->boundsMax[i] + slack)
                << name << " axis " << i << " at " << p[i] << " is off the model";
    EXPECT_LE(part.at("materials").size(), 5u);
    if (part.at("kind") == "casing") {
        EXPECT_LE(part.at("materials").size(), 4u);
        EXPECT_LE(part.at("triangles").get<int>(), 6000);
        // The front working area is flat at z = 0 with the body behind it.
        EXPECT_LT(mesh->boundsMin.z, -0.2f);
    }
    for (const auto& [w, h] : glbImageSizes(file)) {
        EXPECT_LE(w, 512u);
        EXPECT_LE(h, 512u);
    }
}

std::string testName(const ::testing::TestParamInfo<std::string>& param) { return param.param; }

INSTANTIATE_TEST_SUITE_P(Kit, KitPartTest, ::testing::ValuesIn(partNames()), testName);

TEST(Kit, ListsEveryModelInItsFolderAndStaysUnderFourMegabytes) {
    const json& parts = kitParts();
    std::set<std::string> listed;
    for (const json& part : parts) listed.insert(part.at("file").get<std::string>());
    uintmax_t total = 0;
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(kKit)) {
        if (entry.path().extension() != ".glb") continue;
        ++files;
        total += entry.file_size();
        EXPECT_TRUE(listed.count("models/kit/" + entry.path().filename().string())) << entry.path();
    }
    EXPECT_EQ(files, listed.size());
    EXPECT_LE(total, 4u * 1024 * 1024);
    size_t casings = 0;
    for (const json& part : parts) casings += part.at("kind") == "casing" ? 1 : 0;
    EXPECT_GE(casings, 6u);
}

// The lid models keep the game's lid prefabs' screw positions, so they can replace the prefabs' boxes.
TEST(Kit, LidScrewHolesMatchTheLidPrefabs) {
    const struct {
        const char* part;
        const char* prefab;
    } cases[] = {{"lid_2screw", "LidPlain2"}, {"lid_4screw", "LidPlain4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const json holes = kitParts().at(c.part).at("attach").at("screw_holes");
        const json prefab = readJson(kContent / "prefabs" / (std::string(c.prefab) + ".json"));
        const json& children = prefab.at("root").at("children");
        ASSERT_EQ(holes.size(), children.size());
        for (size_t i = 0; i < holes.size(); ++i) {
            const fl::Vec3 hole = vec3(holes.at(i));
            const fl::Vec3 screw = vec3(children.at(i).at("position"));
            EXPECT_NEAR(hole.x, screw.x, 1e-4f);
            EXPECT_NEAR(hole.z, screw.z, 1e-4f);
        }
    }
}

} // namespace
