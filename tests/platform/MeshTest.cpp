// Meshes: procedural primitives, MeshFilter building and sharing, glTF models written by the tests.

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/Engine.h"
#include "platform/Mesh.h"
#include "platform/MeshRenderer.h"
#include "support/TestContent.h"
#include "support/TwoPartModel.h"

namespace {

using fl::MeshData;
using fl::Vec3;

constexpr float kPi = 3.14159265358979f;

// Signed volume by the divergence theorem: positive when every face winds counter-clockwise outside.
float signedVolume(const MeshData& m) {
    double v = 0.0;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const Vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]], c = m.positions[m.indices[t + 2]];
        v += static_cast<double>(glm::dot(a, glm::cross(b, c)));
    }
    return static_cast<float>(v / 6.0);
}

// Structure every mesh must have; face windings must agree with the vertex normals.
void expectWellFormed(const MeshData& m, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    ASSERT_EQ(m.normals.size(), m.positions.size());
    if (!m.uvs.empty()) {
        EXPECT_EQ(m.uvs.size(), m.positions.size());
    }
    for (uint32_t i : m.indices) ASSERT_LT(i, m.positions.size());
    for (const Vec3& n : m.normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-4f);
    int disagreeing = 0;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const uint32_t i0 = m.indices[t], i1 = m.indices[t + 1], i2 = m.indices[t + 2];
        const Vec3 face = glm::cross(m.positions[i1] - m.positions[i0], m.positions[i2] - m.positions[i0]);
        ASSERT_GT(glm::length(face), 0.0f) << "degenerate triangle " << t / 3;
        if (glm::dot(face, m.normals[i0] + m.normals[i1] + m.normals[i2]) <= 0.0f) ++disagreeing;
    }
    EXPECT_EQ(disagreeing, 0);
    Vec3 lo = m.positions[0], hi = m.positions[0];
    for (const Vec3& p : m.positions) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    EXPECT_EQ(m.boundsMin, lo);
    EXPECT_EQ(m.boundsMax, hi);
}

void expectVec(const Vec3& got, const Vec3& want, float tol, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// Area of a regular polygon of `n` sides inscribed in a circle of `r`.
float polygonArea(float r, int n) { return 0.5f * static_cast<float>(n) * r * r * std::sin(2.0f * kPi / static_cast<float>(n)); }

struct PrimitiveCase {
    std::string name;
    std::shared_ptr<MeshData> mesh;
    Vec3 boundsMin, boundsMax;
    float volume;     // < 0: an open surface
    float volumeTol;  // relative
    bool convexAboutOrigin;
};

TEST(MeshTest, PrimitivesHaveBoundsNormalsAndClosedOutwardSurfaces) {
    const std::vector<PrimitiveCase> cases = {
        {"box", fl::makeBox({2, 1, 0.5f}), {-1, -0.5f, -0.25f}, {1, 0.5f, 0.25f}, 1.0f, 1e-5f, true},
        {"cylinder", fl::makeCylinder(0.5f, 2, 16), {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, polygonArea(0.5f, 16) * 2, 1e-4f, true},
        {"sphere", fl::makeSphere(1, 24), {-1, -1, -1}, {1, 1, 1}, 4.0f / 3.0f * kPi, 0.05f, true},
        {"capsule", fl::makeCapsule(0.5f, 3, 16), {-0.5f, -1.5f, -0.5f}, {0.5f, 1.5f, 0.5f},
         kPi * 0.25f * 2.0f + 4.0f / 3.0f * kPi * 0.125f, 0.05f, true},
        {"plane", fl::makePlane({2, 3}), {-1, 0, -1.5f}, {1, 0, 1.5f}, -1, 0, false},
        // An L-shaped wire: mitred corners keep the section, so the volume is the section times the length.
        {"tube", fl::makeTube({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, 0.1f, 16), {0, -0.1f, -0.1f}, {2.1f, 2, 0.1f},
         polygonArea(0.1f, 16) * 4.0f, 1e-3f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.mesh);
        expectWellFormed(*c.mesh, c.name);
        expectVec(c.mesh->boundsMin, c.boundsMin, 1e-4f, c.name + " min");
        expectVec(c.mesh->boundsMax, c.boundsMax, 1e-4f, c.name + " max");
        if (c.volume > 0) {
            EXPECT_NEAR(signedVolume(*c.mesh), c.volume, c.volume * c.volumeTol);
        }
        if (c.convexAboutOrigin) {
            for (size_t i = 0; i < c.mesh->positions.size(); ++i)
                ASSERT_GT(glm::dot(c.mesh->normals[i], c.mesh->positions[i]), 0.0f) << "normal " << i << " points inward";
        }
    }
}

TEST(MeshTest, CylinderOfSixteenSegmentsHasSixtyFourTriangles) {
    EXPECT_EQ(fl::makeCylinder(0.1f, 1, 16)->triangleCount(), 64u);
    EXPECT_EQ(fl::makePlane({1, 1})->triangleCount(), 2u);
    EXPECT_EQ(fl::makeBox({1, 1, 1})->triangleCount(), 12u);
}

TEST(MeshTest, TubeKeepsItsRadiusAlongStraightPartsAndItsNormalsOutward) {
    // A wire with a sharp and a gentle bend, off the axes.
    const std::vector<Vec3> path = {{0, 0, 0}, {1, 1, 0}, {1, 2, 1}, {2, 2.5f, 1.5f}};
    const float r = 0.05f;
    auto m = fl::makeTube(path, r, 12);
    expectWellFormed(*m, "tube");
    EXPECT_GT(signedVolume(*m), 0.0f);
    // Every ring vertex, mitred ones included, lies on the surface of its segments' cylinders: at the
    // radius from the line of the segment before or after it.
    auto lineDistance = [&](const Vec3& p, size_t k) {
        const Vec3 d = glm::normalize(path[k + 1] - path[k]);
        const Vec3 v = p - path[k];
        return glm::length(v - d * glm::dot(v, d));
    };
    const size_t columns = 13;
    for (size_t ring = 0; ring < path.size(); ++ring) {
        for (size_t i = 0; i < columns; ++i) {
            const Vec3& p = m->positions[ring * columns + i];
            if (ring > 0) {
                EXPECT_NEAR(lineDistance(p, ring - 1), r, 1e-5f) << ring << "/" << i;
            }
            if (ring + 1 < path.size()) {
                EXPECT_NEAR(lineDistance(p, ring), r, 1e-5f) << ring << "/" << i;
            }
        }
    }
    EXPECT_TRUE(fl::makeTube({{1, 1, 1}, {1, 1, 1}}, r, 12)->indices.empty());
}

// A sleeve's marks come every so many centimetres whatever the wire: v is metres along the path for a
// thin and a thick tube alike, u runs once around from the side facing +z, and the end caps carry the
// UVs of their rim (a cut through the sleeve) at the v of their end.
TEST(MeshTest, TubeUvsRunOnceAroundAndAlongInMetres) {
    const std::vector<Vec3> path = {{0, 0, 0}, {0.3f, 0, 0}, {0.3f, 0.4f, 0}};
    const float along[] = {0.0f, 0.3f, 0.7f};
    constexpr int segments = 8;
    constexpr size_t columns = segments + 1;
    for (float r : {0.01f, 0.2f}) {
        SCOPED_TRACE("radius " + std::to_string(r));
        auto m = fl::makeTube(path, r, segments);
        expectWellFormed(*m, "tube");
        ASSERT_EQ(m->uvs.size(), m->positions.size());
        for (size_t ring = 0; ring < path.size(); ++ring)
            for (size_t i = 0; i < columns; ++i) {
                const fl::Vec2 uv = m->uvs[ring * columns + i];
                EXPECT_NEAR(uv.x, static_cast<float>(i) / segments, 1e-6f) << ring << "/" << i;
                EXPECT_NEAR(uv.y, along[ring], 1e-5f) << ring << "/" << i;
            }
        expectVec(m->positions[0], {0, 0, r}, 1e-5f, "u = 0 faces +z");
        // Two caps of one triangle per segment after the rings, each at the v of its end.
        ASSERT_EQ(m->positions.size(), path.size() * columns + 2 * 3 * segments);
        for (size_t v = path.size() * columns; v < m->positions.size(); ++v) {
            const bool first = v < path.size() * columns + 3 * segments;
            EXPECT_NEAR(m->uvs[v].y, first ? 0.0f : 0.7f, 1e-5f) << v;
            EXPECT_GE(m->uvs[v].x, 0.0f);
            EXPECT_LE(m->uvs[v].x, 1.0f);
        }
    }
}

TEST(MeshTest, BoundsOfAnEmptyMeshAreZero) {
    MeshData m;
    m.boundsMin = Vec3(5);
    m.computeBounds();
    EXPECT_EQ(m.boundsMin, Vec3(0));
    EXPECT_EQ(m.boundsMax, Vec3(0));
}

class MeshFilterTest : public ::testing::Test {
protected:
    fl::MeshFilter* filter(const std::string& name) {
        return world.createObject(name)->addComponent<fl::MeshFilter>();
    }
    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
};

TEST_F(MeshFilterTest, BuildsFromSceneFieldsAndSharesEqualMeshes) {
    content.scene("Parts", R"({"objects": [
        {"name": "A", "components": [{"type": "MeshFilter", "fields": {"shape": "cylinder", "radius": 0.25, "height": 3}}]},
        {"name": "B", "components": [{"type": "MeshFilter", "fields": {"shape": "cylinder", "radius": 0.25, "height": 3}}]},
        {"name": "Wire", "components": [{"type": "MeshFilter", "fields": {"shape": "tube", "radius": 0.1,
            "path": [0, 0, 0, 0, 0, 4]}}]}
    ]})");
    ASSERT_TRUE(world.loadSceneNow("Parts"));
    auto a = world.find("A")->getComponent<fl::MeshFilter>()->mesh();
    auto b = world.find("B")->getComponent<fl::MeshFilter>()->mesh();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    expectVec(a->boundsMax, {0.25f, 1.5f, 0.25f}, 1e-5f, "cylinder");
    auto wire = world.find("Wire")->getComponent<fl::MeshFilter>()->mesh();
    ASSERT_TRUE(wire);
    EXPECT_NEAR(wire->boundsMax.z, 4.0f, 1e-5f);
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(MeshFilterTest, ChangedFieldsRebuildAndCodeMeshesWin) {
    auto* f = filter("Box");
    EXPECT_EQ(f->mesh(), nullptr);  // no shape, no model: no mesh and no error
    f->shape = "box";
    auto first = f->mesh();
    ASSERT_TRUE(first);
    EXPECT_EQ(f->mesh(), first);
    f->size = {4, 1, 1};
    auto second = f->mesh();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_NEAR(second->boundsMax.x, 2.0f, 1e-6f);

    auto custom = fl::makePlane({8, 8});
    f->setMesh(custom);
    f->size = {1, 1, 1};
    EXPECT_EQ(f->mesh(), custom);
    f->setMesh(nullptr);
    EXPECT_NEAR(f->mesh()->boundsMax.x, 0.5f, 1e-6f);
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(MeshFilterTest, BadPrimitiveFieldsAreReportedOnceWithTheObject) {
    struct Case { std::string shape; float radius; std::vector<float> path; std::string says; };
    const std::vector<Case> cases = {
        {"cone", 0.5f, {}, "MeshFilter.shape: unknown shape \"cone\""},
        {"tube", 0.1f, {0, 0, 0, 1, 1}, "MeshFilter.path: 5 numbers"},
        {"tube", 0.1f, {0, 0, 0, 0, 0, 0}, "MeshFilter.path: a tube needs at least two distinct points"},
        {"sphere", 0.0f, {}, "MeshFilter.radius"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape + " " + c.says);
        log.clear();
        const int before = world.errorCount();
        auto* f = filter("Bad_" + c.shape);
        f->shape = c.shape;
        f->radius = c.radius;
        f->path = c.path;
        EXPECT_EQ(f->mesh(), nullptr);
        EXPECT_EQ(f->mesh(), nullptr);
        EXPECT_EQ(world.errorCount(), before + 1);
        EXPECT_TRUE(log.contains("object \"Bad_" + c.shape + "\"")) << (log.lines().empty() ? "" : log.lines().back());
        EXPECT_TRUE(log.contains(c.says)) << (log.lines().empty() ? "" : log.lines().back());
    }
}

// ---------------------------------------------------------------- glTF

std::string base64(const std::string& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                           static_cast<uint8_t>(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += table[(n >> s) & 63u];
    }
    if (i + 1 == bytes.size()) {
        const uint32_t n = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
        out += table[(n >> 18) & 63u];
        out += table[(n >> 12) & 63u];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8);
        out += table[(n >> 18) & 63u];
        out += table[(n >> 12) & 63u];
        out += table[(n >> 6) & 63u];
        out += '=';
    }
    return out;
}

template <typename T>
void append(std::string& buf, const std::vector<T>& values) {
    buf.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

// A unit quad in the xy plane facing +z (4 positions, 4 normals, 6 ushort indices), and a triangle without
// normals far away at x = 100 (in scene 0 only, which is not the default).
struct QuadModel {
    std::string bin;
    nlohmann::json gltf;

    QuadModel() {
        append(bin, std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});  // 0: positions, 48 bytes
        append(bin, std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});  // 48: normals
        append(bin, std::vector<uint16_t>{0, 1, 2, 0, 2, 3});                  // 96: indices, 12 bytes
        append(bin, std::vector<float>{100, 0, 0, 101, 0, 0, 100, 1, 0});      // 108: far triangle
        gltf = {
            {"asset", {{"version", "2.0"}}},
            {"scene", 1},
            {"scenes", {{{"nodes", {3}}}, {{"nodes", {0}}}}},
            {"nodes",
             {{{"name", "Root"}, {"translation", {0, 0, 5}}, {"children", {1, 2}}},
              {{"name", "Moved"}, {"mesh", 0}, {"translation", {2, 0, 0}}},
              // Turned a quarter about y (quaternion x, y, z, w) and doubled.
              {{"name", "Turned"}, {"mesh", 0}, {"rotation", {0, 0.70710678, 0, 0.70710678}}, {"scale", {2, 2, 2}}},
              {{"name", "Far"}, {"mesh", 1}}}},
            {"meshes",
             {{{"primitives", {{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}}}, {"indices", 2}}}}},
              {{"primitives", {{{"attributes", {{"POSITION", 3}}}}}}}}},
            {"accessors",
             {{{"bufferView", 0}, {"componentType", 5126}, {"count", 4}, {"type", "VEC3"}},
              {{"bufferView", 1}, {"componentType", 5126}, {"count", 4}, {"type", "VEC3"}},
              {{"bufferView", 2}, {"componentType", 5123}, {"count", 6}, {"type", "SCALAR"}},
              {{"bufferView", 3}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}}},
            {"bufferViews",
             {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 48}},
              {{"buffer", 0}, {"byteOffset", 48}, {"byteLength", 48}},
              {{"buffer", 0}, {"byteOffset", 96}, {"byteLength", 12}},
              {{"buffer", 0}, {"byteOffset", 108}, {"byteLength", 36}}}},
        };
    }
    std::string text() const {
        nlohmann::json j = gltf;
        j["buffers"] = {{{"byteLength", bin.size()}, {"uri", "data:application/octet-stream;base64," + base64(bin)}}};
        return j.dump();
    }
    // The buffer in a file of its own, named by `uri`.
    std::string withBufferAt(const std::string& uri) const {
        nlohmann::json j = gltf;
        j["buffers"] = {{{"byteLength", bin.size()}, {"uri", uri}}};
        return j.dump();
    }
    std::string binary() const {
        nlohmann::json j = gltf;
        j["buffers"] = {{{"byteLength", bin.size()}}};
        std::string json = j.dump();
        while (json.size() % 4) json += ' ';
        std::string data = bin;
        while (data.size() % 4) data += '\0';
        auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
        const uint32_t total = static_cast<uint32_t>(12 + 8 + json.size() + 8 + data.size());
        return "glTF" + u32(2) + u32(total) + u32(static_cast<uint32_t>(json.size())) + "JSON" + json +
               u32(static_cast<uint32_t>(data.size())) + std::string("BIN\0", 4) + data;
    }
};

void expectQuadScene(const MeshData& m) {
    expectWellFormed(m, "quad model");
    ASSERT_EQ(m.positions.size(), 8u);  // the default scene only: no far triangle
    ASSERT_EQ(m.indices.size(), 12u);
    // "Moved": the quad shifted by (2, 0, 5).
    expectVec(m.positions[0], {2, 0, 5}, 1e-5f, "moved corner 0");
    expectVec(m.positions[2], {3, 1, 5}, 1e-5f, "moved corner 2");
    expectVec(m.normals[0], {0, 0, 1}, 1e-5f, "moved normal");
    // "Turned": x becomes -z, doubled; the normal +z becomes +x.
    expectVec(m.positions[5], {0, 0, 3}, 1e-5f, "turned corner 1");
    expectVec(m.positions[6], {0, 2, 3}, 1e-5f, "turned corner 2");
    expectVec(m.normals[5], {1, 0, 0}, 1e-5f, "turned normal");
    expectVec(m.boundsMin, {0, 0, 3}, 1e-5f, "bounds min");
    expectVec(m.boundsMax, {3, 2, 5}, 1e-5f, "bounds max");
}

TEST_F(MeshFilterTest, GltfWithAnEmbeddedBufferLoadsTheDefaultSceneWithNodeTransforms) {
    QuadModel model;
    content.file("models/quad.gltf", model.text());
    std::string error;
    auto m = fl::loadGltf((content.root() / "models/quad.gltf").string(), error);
    ASSERT_TRUE(m) << error;
    expectQuadScene(*m);

    content.scene("Model", R"({"objects": [{"name": "Panel", "components": [
        {"type": "MeshFilter", "fields": {"model": "models/quad.gltf", "shape": "box"}}]}]})");
    ASSERT_TRUE(world.loadSceneNow("Model"));
    auto fromFilter = world.find("Panel")->getComponent<fl::MeshFilter>()->mesh();
    ASSERT_TRUE(fromFilter);  // the model wins over the shape
    EXPECT_EQ(fromFilter->positions.size(), 8u);
    EXPECT_EQ(world.errorCount(), 0);
}

// The next level is built from the same kit: a model the last scene used is still loaded when a new
// world asks for it after the old one is gone, and a changed file is read afresh.
TEST_F(MeshFilterTest, AModelOutlivesItsSceneForTheNextOne) {
    QuadModel model;
    content.file("models/kept.gltf", model.text());
    content.scene("Model", R"({"objects": [{"name": "Panel", "components": [
        {"type": "MeshFilter", "fields": {"model": "models/kept.gltf"}}]}]})");
    std::weak_ptr<const fl::MeshData> first;
    {
        fl::World before{content.content()};
        ASSERT_TRUE(before.loadSceneNow("Model"));
        first = before.find("Panel")->getComponent<fl::MeshFilter>()->mesh();
        ASSERT_FALSE(first.expired());
    }
    ASSERT_FALSE(first.expired());
    fl::World after{content.content()};
    ASSERT_TRUE(after.loadSceneNow("Model"));
    EXPECT_EQ(after.find("Panel")->getComponent<fl::MeshFilter>()->mesh(), first.lock());

    content.file("models/kept.gltf", fltest::TwoPartModel().text());
    fl::World changed{content.content()};
    ASSERT_TRUE(changed.loadSceneNow("Model"));
    const auto fresh = changed.find("Panel")->getComponent<fl::MeshFilter>()->mesh();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->subMeshes.size(), 2u);
}

// A model's own files (its buffers, its images) are assets like any other: inside the content folder and
// regular files, or the model is refused with the reason; a buffer beside the model loads.
TEST_F(MeshFilterTest, AModelsFilesStayInsideTheContentFolder) {
    QuadModel model;
    content.file("models/quad.bin", model.bin);
    content.file("models/beside.gltf", model.withBufferAt("quad.bin"));
    std::filesystem::create_directories(content.root() / "models/folder.bin");
    const std::filesystem::path outside = content.root().parent_path() / "outside-the-content.bin";
    { std::ofstream(outside, std::ios::binary) << model.bin; }
    content.file("models/escape.gltf", model.withBufferAt("../../outside-the-content.bin"));
    content.file("models/folder.gltf", model.withBufferAt("folder.bin"));
    struct Case {
        const char* file;
        const char* error;  // empty: it loads
    };
    const Case cases[] = {
        {"models/beside.gltf", ""},
        {"models/escape.gltf", "asset path must stay inside the content folder"},
        {"models/folder.gltf", "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        auto m = fl::loadGltf((content.root() / c.file).string(), error, content.root());
        if (*c.error == 0) {
            ASSERT_TRUE(m) << error;
            expectQuadScene(*m);
        } else {
            EXPECT_FALSE(m);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    std::filesystem::remove(outside);
}

TEST_F(MeshFilterTest, BinaryGltfLoads) {
    QuadModel model;
    content.file("models/quad.glb", model.binary());
    std::string error;
    auto m = fl::loadGltf((content.root() / "models/quad.glb").string(), error);
    ASSERT_TRUE(m) << error;
    expectQuadScene(*m);
}

// A model's materials come with it: one part per material, in the order they first appear, with the
// factors, the emission strength, blending and the decoded texture; parts sharing a material are one run.
TEST_F(MeshFilterTest, GltfMaterialsGiveOnePartEach) {
    content.file("models/two.gltf", fltest::TwoPartModel().text());
    content.file("models/one.gltf", fltest::TwoPartModel(true).text());
    std::string error;
    auto two = fl::loadGltf((content.root() / "models/two.gltf").string(), error);
    ASSERT_TRUE(two) << error;
    ASSERT_EQ(two->subMeshes.size(), 2u);
    ASSERT_EQ(two->materials.size(), 2u);
    EXPECT_EQ(two->subMeshes[0].firstIndex, 0u);
    EXPECT_EQ(two->subMeshes[0].indexCount, 6u);
    EXPECT_EQ(two->subMeshes[1].firstIndex, 6u);
    EXPECT_EQ(two->subMeshes[1].indexCount, 6u);
    // The left quad's corners are the first four positions, and part 0 draws only them; each part has the
    // bounds of its own quad.
    for (uint32_t i = 0; i < 6; ++i) EXPECT_LT(two->indices[i], 4u);
    expectVec(two->subMeshes[0].boundsMin, {-1, -0.5f, 0}, 1e-6f, "paint min");
    expectVec(two->subMeshes[0].boundsMax, {0, 0.5f, 0}, 1e-6f, "paint max");
    expectVec(two->subMeshes[1].boundsMin, {0, -0.5f, 0}, 1e-6f, "label min");
    expectVec(two->subMeshes[1].boundsMax, {1, 0.5f, 0}, 1e-6f, "label max");

    const fl::Material& paint = *two->materials[0];
    EXPECT_EQ(paint.name(), "two.gltf#Paint");
    EXPECT_NEAR(paint.color().r, 0.9f, 1e-6f);
    EXPECT_NEAR(paint.metallic(), 0.25f, 1e-6f);
    EXPECT_NEAR(paint.smoothness(), 0.25f, 1e-6f);
    EXPECT_NEAR(paint.appliedEmission().g, 1.0f, 1e-6f);  // 0.5 times a strength of 2
    EXPECT_FALSE(paint.transparent());
    EXPECT_FALSE(paint.image());

    const fl::Material& label = *two->materials[1];
    EXPECT_TRUE(label.transparent());
    EXPECT_EQ(label.appliedEmission().g, 0.0f);
    ASSERT_TRUE(label.image());
    ASSERT_EQ(label.image()->width, 2);
    ASSERT_EQ(label.image()->height, 2);
    EXPECT_EQ(label.image()->rgba[0], 255);  // top row white, first
    EXPECT_EQ(label.image()->rgba[8], 0);    // bottom row black

    auto one = fl::loadGltf((content.root() / "models/one.gltf").string(), error);
    ASSERT_TRUE(one) << error;
    ASSERT_EQ(one->subMeshes.size(), 1u);
    EXPECT_EQ(one->subMeshes[0].indexCount, 12u);
    EXPECT_EQ(one->materials.size(), 1u);
}

// A model's textures are decoded as image files are (decodeImage), and only those its materials use: one
// that cannot be decoded, or lies outside its buffer, fails the model naming the image; a broken image no
// material uses costs nothing, and one beside the model that is missing leaves the surface untextured.
TEST_F(MeshFilterTest, ModelTexturesAreCheckedWhenAMaterialUsesThem) {
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        const char* error;  // empty: it loads
        bool textured;
    };
    const std::string garbage = "data:image/png;base64," + fltest::TwoPartModel::base64("not a picture");
    const Case cases[] = {
        {"embedded", [](nlohmann::json&) {}, "", true},
        {"not a picture", [&](nlohmann::json& g) { g["images"][0]["uri"] = garbage; }, "images[0] is not a PNG file", false},
        {"not a picture, unused", [&](nlohmann::json& g) { g["images"].push_back({{"uri", garbage}}); }, "", true},
        {"in a view past its buffer",
         [](nlohmann::json& g) {
             g["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", 180}, {"byteLength", 4000}});
             g["images"][0] = {{"bufferView", 5}, {"mimeType", "image/png"}};
         },
         "images[0]: buffer view 5 runs past the end of its buffer", false},
        {"missing beside the model", [](nlohmann::json& g) { g["images"][0]["uri"] = "gone.png"; }, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fltest::TwoPartModel model;
        c.edit(model.gltf);
        content.file("models/textured.gltf", model.text());
        std::string error;
        auto m = fl::loadGltf((content.root() / "models/textured.gltf").string(), error);
        if (*c.error) {
            EXPECT_FALSE(m);
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_TRUE(m) << error;
        ASSERT_EQ(m->materials.size(), 2u);
        EXPECT_EQ(m->materials[1]->image() != nullptr, c.textured);
    }
}

// A renderer with no material paths draws with the model's own; paths given win.
TEST_F(MeshFilterTest, RendererWithoutPathsTakesTheModelsMaterials) {
    content.file("models/two.gltf", fltest::TwoPartModel().text());
    content.file("materials/blue.json", R"({"color": [0, 0, 1]})");
    content.scene("Model", R"({"objects": [
        {"name": "Own", "components": [{"type": "MeshFilter", "fields": {"model": "models/two.gltf"}},
                                        {"type": "MeshRenderer"}]},
        {"name": "Given", "components": [{"type": "MeshFilter", "fields": {"model": "models/two.gltf"}},
                                          {"type": "MeshRenderer", "fields": {"materials": ["materials/blue.json"]}}]}]})");
    ASSERT_TRUE(world.loadSceneNow("Model")) << world.lastLoadError();
    auto* own = world.find("Own")->getComponent<fl::MeshRenderer>();
    ASSERT_EQ(own->sharedMaterials().size(), 2u);
    EXPECT_EQ(own->sharedMaterial(1)->name(), "two.gltf#Label");
    // A copy for this renderer alone leaves the model's shared material as it was.
    own->material(0)->setColor(fl::Color(0, 1, 0, 1));
    EXPECT_NEAR(world.find("Own")->getComponent<fl::MeshFilter>()->mesh()->materials[0]->color().r, 0.9f, 1e-6f);
    auto* given = world.find("Given")->getComponent<fl::MeshRenderer>();
    ASSERT_EQ(given->sharedMaterials().size(), 1u);
    EXPECT_EQ(given->sharedMaterial(0)->name(), "materials/blue.json");
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(MeshFilterTest, MissingNormalsAreMadeFromTheFaces) {
    QuadModel model;
    model.gltf["scene"] = 0;  // the far triangle, which has no normals
    content.file("models/far.gltf", model.text());
    std::string error;
    auto m = fl::loadGltf((content.root() / "models/far.gltf").string(), error);
    ASSERT_TRUE(m) << error;
    expectWellFormed(*m, "far triangle");
    ASSERT_EQ(m->normals.size(), 3u);
    expectVec(m->normals[0], {0, 0, 1}, 1e-5f, "face normal");
}

TEST_F(MeshFilterTest, BrokenModelsAreReportedOnceAndGiveNoMesh) {
    auto broken = [&](auto edit) {
        QuadModel m;
        edit(m);
        return m.text();
    };
    struct Case { std::string file, text, says; };
    const std::vector<Case> cases = {
        {"models/garbage.gltf", "{ this is not json", "not a readable glTF 2.0 file"},
        {"models/short.gltf", broken([](QuadModel& m) { m.gltf["accessors"][0]["count"] = 400; }),
         "POSITION: accessor 0 runs past the end of its buffer view"},
        {"models/index.gltf", broken([](QuadModel& m) { m.bin[96] = 9; }), "indices: index 9 is past the 4 vertices"},
        {"models/empty.gltf", broken([](QuadModel& m) { m.gltf["nodes"][1].erase("mesh"); m.gltf["nodes"][2].erase("mesh"); }),
         "no triangles in the default scene"},
        {"models/nomesh.gltf", broken([](QuadModel& m) { m.gltf["nodes"][1]["mesh"] = 7; }), "mesh 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        content.file(c.file, c.text);
        std::string error;
        EXPECT_EQ(fl::loadGltf((content.root() / c.file).string(), error), nullptr);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;

        log.clear();
        const int before = world.errorCount();
        auto* f = filter("Broken");
        f->model = fl::AssetPath{c.file};
        EXPECT_EQ(f->mesh(), nullptr);
        EXPECT_EQ(f->mesh(), nullptr);
        EXPECT_EQ(world.errorCount(), before + 1);
        ASSERT_FALSE(log.lines().empty());
        const std::string& line = log.lines().back();
        EXPECT_NE(line.find((content.root() / c.file).string()), std::string::npos) << line;
        EXPECT_NE(line.find("object \"Broken\""), std::string::npos) << line;
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
    }

    // A file that is not there at all (code can name one; scene files are checked when read).
    std::string error;
    EXPECT_EQ(fl::loadGltf((content.root() / "models/none.gltf").string(), error), nullptr);
    EXPECT_EQ(error, "cannot open the file");
}

} // namespace
