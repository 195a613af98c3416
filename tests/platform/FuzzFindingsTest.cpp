// Inputs that once took a loader down, found by the fuzz programs (fuzz/) or fed to them by hand. Each
// must now come back as a reported error naming the file, with the game still running. The found inputs
// themselves are kept in fuzz/corpus, beside the minimal cases that show the same faults.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Image.h"
#include "platform/JsonSupport.h"
#include "platform/Log.h"
#include "platform/Mesh.h"
#include "platform/PostProcess.h"
#include "platform/SceneFile.h"
#include "platform/Settings.h"
#include "platform/Timeline.h"
#include "platform/World.h"
#include "support/TestContent.h"
#include "support/TestImages.h"

namespace {

enum class Loader { Scene, Template, Timeline, Profile, Settings, Model };

struct Finding {
    const char* name;
    Loader loader;
    const char* text;    // the input, or empty to read `corpus`
    const char* corpus;  // a found input under fuzz/corpus
    const char* expect;  // in the reported error
};

std::string corpusFile(const char* rel) {
    std::ifstream in(std::filesystem::path(FUSELAB_CONTENT_DIR) / ".." / "fuzz" / "corpus" / rel, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Hands `text` to the loader the way the game does; returns the reported error ("" when accepted).
std::string load(Loader loader, const std::string& text, fltest::TempContent& files) {
    const fl::Content content = files.content();
    std::string error;
    switch (loader) {
    case Loader::Scene: return fl::parseSceneText(content, text, "Broken.json").errorText();
    case Loader::Template:
        files.file("Broken.json", text);
        return fl::parseTemplateFile(content, files.root() / "Broken.json").errorText();
    case Loader::Timeline:
        if (!fl::TimelineAsset::parse(content, text, "broken.json", error)) return error;
        return "";
    case Loader::Profile:
        if (!fl::PostProcessProfile::parse(text, "broken.json", error)) return error;
        return "";
    case Loader::Settings: {
        files.file("broken-settings.json", text);
        fl::World world{content};
        fl::LogCapture log{true};
        fl::Settings settings(world, files.root() / "broken-settings.json");
        settings.get("shareBaseUrl");
        return log.lines().empty() ? "" : log.lines().front();
    }
    case Loader::Model: {
        // Named as a model is, by its content: a binary one starts with "glTF".
        const std::string rel = text.rfind("glTF", 0) == 0 ? "models/Broken.glb" : "models/Broken.gltf";
        files.file(rel, text);
        fl::World world{content};
        fl::LogCapture log{true};
        auto* filter = world.createObject("Model")->addComponent<fl::MeshFilter>();
        filter->model = fl::AssetPath{rel};
        if (filter->mesh()) return "";
        return log.lines().empty() ? "" : log.lines().back();
    }
    }
    return "";
}

class FuzzFindingsTest : public ::testing::TestWithParam<Finding> {};

TEST_P(FuzzFindingsTest, IsReportedAsAnErrorOfTheFile) {
    const Finding& f = GetParam();
    fltest::TempContent files;
    const std::string text = *f.text ? f.text : corpusFile(f.corpus);
    ASSERT_FALSE(text.empty()) << "missing fuzz/corpus/" << f.corpus;
    std::string error;
    ASSERT_NO_THROW(error = load(f.loader, text, files));
    EXPECT_NE(error.find("roken"), std::string::npos) << "names the file: " << error;
    EXPECT_NE(error.find(f.expect), std::string::npos) << error;
}

// A number past the range of a double is not a syntax error to the JSON reader: it threw its own kind of
// exception, which no loader caught.
const Finding kFindings[] = {
    {"SceneNumberOverflow", Loader::Scene, R"({"objects": [{"name": "A", "position": [1e999, 0, 0]}]})", "", "number overflow"},
    {"TemplateNumberOverflow", Loader::Template, R"({"root": {"name": "A", "scale": [1, 1, -1e400]}})", "", "number overflow"},
    {"TimelineNumberOverflow", Loader::Timeline, R"({"duration": 1e999, "tracks": []})", "", "number overflow"},
    {"TimelineFound", Loader::Timeline, "", "timeline/crash-number-overflow.json", "number overflow"},
    {"ProfileNumberOverflow", Loader::Profile, R"({"effects": [{"type": "Bloom", "intensity": 1e999}]})", "", "number overflow"},
    {"ProfileFound", Loader::Profile, "", "postprocess/crash-number-overflow.json", "number overflow"},
    {"SettingsNumberOverflow", Loader::Settings, R"({"shareBaseUrl": 1e999})", "", "number overflow"},
    // An accessor's count or offset near 2^64 wrapped the bounds check round to a small number: the reader
    // then asked for a vector of 2^62 floats (an uncaught length_error), or read far outside the buffer.
    {"ModelAccessorCountWraps", Loader::Model, "", "gltf/crash-accessor-count-wraps.gltf",
     "MeshFilter.model: POSITION: accessor 0 runs past the end of its buffer view"},
    {"ModelAccessorOffsetWraps", Loader::Model, "", "gltf/crash-accessor-offset-wraps.gltf",
     "MeshFilter.model: POSITION: accessor 0 runs past the end of its buffer view"},
    // A node translated by 1e300 put every vertex at infinity, which reached the renderer's sorting.
    {"ModelPlacedPastAFloat", Loader::Model, "", "gltf/crash-placed-past-a-float.gltf",
     "mesh 0: POSITION: vertex 0 placed by its node is past the range of a float"},
};

INSTANTIATE_TEST_SUITE_P(Found, FuzzFindingsTest, ::testing::ValuesIn(kFindings),
                         [](const ::testing::TestParamInfo<Finding>& param) { return std::string(param.param.name); });

// A chain of `levels` objects, each the only child of the one before.
std::string chain(size_t levels) {
    std::string text;
    for (size_t i = 0; i < levels; ++i) text += R"({"name": "a", "children": [)";
    for (size_t i = 0; i < levels; ++i) text += "]}";
    return text;
}

// Objects nested thousands deep ran the recursive reader out of stack; 64 levels below a root is the most
// a file may hold, in a scene as in a template.
TEST(FuzzFindingsTest, ObjectsNestedTooDeepAreReportedInsteadOfRecursedInto) {
    struct Case { Loader loader; size_t levels; bool accepted; };
    const Case cases[] = {
        {Loader::Scene, 65, true}, {Loader::Scene, 66, false}, {Loader::Scene, 5000, false},
        {Loader::Template, 65, true}, {Loader::Template, 66, false}, {Loader::Template, 5000, false},
    };
    for (const Case& c : cases) {
        fltest::TempContent files;
        const std::string text = c.loader == Loader::Scene ? R"({"objects": [)" + chain(c.levels) + "]}"
                                                           : R"({"root": )" + chain(c.levels) + "}";
        const std::string error = load(c.loader, text, files);
        SCOPED_TRACE(std::to_string(c.levels) + (c.loader == Loader::Scene ? " levels in a scene" : " levels in a template"));
        if (c.accepted) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find("children: objects nested more than 64 levels deep"), std::string::npos) << error;
        }
    }
}

// Vertices far apart (1e22, a float still) without normals in the file: the face normals made for them
// squared past a float's range and came out as NaN.
TEST(FuzzFindingsTest, AModelOfFarApartVerticesGetsUnitNormals) {
    const std::string found = corpusFile("gltf/crash-normals-overflow.glb");
    ASSERT_FALSE(found.empty());
    std::string error;
    const auto mesh = fl::loadGltf(reinterpret_cast<const unsigned char*>(found.data()), found.size(), "found.glb", error);
    ASSERT_TRUE(mesh) << error;
    ASSERT_EQ(mesh->normals.size(), mesh->positions.size());
    for (const fl::Vec3& n : mesh->normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f);
}

// A binary model file: the JSON and the buffer in their chunks, each padded to 4 bytes.
std::string glb(std::string json, std::string bin) {
    while (json.size() % 4) json += ' ';
    while (bin.size() % 4) bin += '\0';
    const auto u32 = [](size_t v) {
        const auto n = static_cast<uint32_t>(v);
        return std::string(reinterpret_cast<const char*>(&n), 4);
    };
    return "glTF" + u32(2) + u32(28 + json.size() + bin.size()) + u32(json.size()) + "JSON" + json + u32(bin.size()) +
           std::string("BIN\0", 4) + bin;
}

// Models that repeat themselves: a node tree where each node names the next ten times over (10^9 copies of
// one quad from a few hundred bytes: the game hung, then ran out of memory), a node that is its own
// child, and one mesh of thousands of primitives all drawing the same buffer.
TEST(FuzzFindingsTest, ModelsThatRepeatThemselvesAreRefused) {
    const nlohmann::json quad = nlohmann::json::parse(corpusFile("gltf/quad_base64.gltf"));
    ASSERT_TRUE(quad.is_object());
    struct Case {
        const char* name;
        std::string file;
        const char* expect;
    };
    std::vector<Case> cases;
    {
        nlohmann::json m = quad;
        m["nodes"] = nlohmann::json::array();
        for (int i = 0; i < 9; ++i) m["nodes"].push_back({{"children", std::vector<int>(10, i + 1)}});
        m["nodes"].push_back({{"mesh", 0}});
        m["scenes"] = {{{"nodes", {0}}}};
        cases.push_back({"fan-out", m.dump(), "node 9 is reached twice: it is the child of more than one node, or of itself"});
    }
    {
        nlohmann::json m = quad;
        m["nodes"] = {{{"mesh", 0}, {"children", {0, 0}}}};
        m["scenes"] = {{{"nodes", {0}}}};
        cases.push_back({"own child", m.dump(), "node 0 is reached twice"});
    }
    {
        // 4096 points (all at the origin: only their number matters) drawn by 257 primitives.
        constexpr size_t kPoints = 4096;
        const size_t primitives = fl::kMaxModelVertices / kPoints + 1;
        nlohmann::json m = {
            {"asset", {{"version", "2.0"}}},
            {"nodes", {{{"mesh", 0}}}},
            {"meshes", {{{"primitives", std::vector<nlohmann::json>(primitives, {{"attributes", {{"POSITION", 0}}}})}}}},
            {"accessors", {{{"bufferView", 0}, {"componentType", 5126}, {"count", kPoints}, {"type", "VEC3"}}}},
            {"bufferViews", {{{"buffer", 0}, {"byteLength", kPoints * 12}}}},
            {"buffers", {{{"byteLength", kPoints * 12}}}},
        };
        cases.push_back({"one buffer over and over", glb(m.dump(), std::string(kPoints * 12, '\0')),
                         "the model places more than 1048576 vertices"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fltest::TempContent files;
        const std::string error = load(Loader::Model, c.file, files);
        EXPECT_NE(error.find("models/Broken.gl"), std::string::npos) << "names the file: " << error;
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    }
}

// Image files, as the texture cache and models' materials decode them: the decoder (stb_image, built into
// the engine) trusted what the files said.
struct ImageFinding {
    const char* name;
    std::string bytes;   // the input, or empty to read `corpus`
    const char* corpus;  // a found input under fuzz/corpus
    const char* why;     // the reason given
};

constexpr const char* kJpegRefused = "is a JPEG file; the game reads PNG images only";

const std::vector<ImageFinding>& imageFindings() {
    static const std::vector<ImageFinding> findings = {
        // JPEG files broke stb's decoder in ways found one after another (tables past its arrays, unset
        // tables, shifts past 32 bits): the game reads PNG only, and says so before any decoding.
        {"JpegHuffmanTableOfTooManyCodesFound", "", "image/crash-huffman-table-overflow.jpg", kJpegRefused},
        {"JpegScanOfAnUndefinedTableFound", "", "image/crash-undefined-huffman-table.jpg", kJpegRefused},
        // An IDAT chunk claiming 2 GiB in a file of a few bytes: the decoder made room for it first.
        {"PngChunkPastTheEnd",
         fltest::kPngSignature + fltest::pngHeader(3, 3, 8, 6) + fltest::be32(0x7ffffff0u) + "IDAT" + std::string(8, '\0'), "",
         "cannot be decoded (chunk IDAT runs past the end of the file)"},
        {"PngChunkPastTheEndFound", "", "image/crash-idat-past-the-end.png",
         "cannot be decoded (chunk IDAT runs past the end of the file)"},
    };
    return findings;
}

class FuzzFindingsImageTest : public ::testing::TestWithParam<size_t> {};

TEST_P(FuzzFindingsImageTest, IsRefusedWithTheReason) {
    const ImageFinding& f = imageFindings()[GetParam()];
    const std::string bytes = f.bytes.empty() ? corpusFile(f.corpus) : f.bytes;
    ASSERT_FALSE(bytes.empty()) << "missing fuzz/corpus/" << f.corpus;
    std::string why;
    EXPECT_FALSE(fl::decodeImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), why));
    EXPECT_EQ(why, f.why);
}

INSTANTIATE_TEST_SUITE_P(Found, FuzzFindingsImageTest, ::testing::Range<size_t>(0, imageFindings().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) { return std::string(imageFindings()[param.param].name); });

// An empty IDAT chunk (allowed) had the decoder copy zero bytes to a null pointer: now it is passed over,
// and the picture is the same as without it. A file of nothing but empty ones has no pixels.
TEST(FuzzFindingsTest, EmptyIdatChunksArePassedOver) {
    const std::string pixel("\x10\x20\x30\x40", 4);
    const std::string plain = fltest::solidPng(1, 1, pixel);
    const std::string header = fltest::kPngSignature + fltest::pngHeader(1, 1, 8, 6);
    const std::string withEmpty = header + fltest::pngChunk("IDAT", "") + plain.substr(header.size());
    std::string why;
    const auto image = fl::decodeImage(reinterpret_cast<const unsigned char*>(withEmpty.data()), withEmpty.size(), why);
    ASSERT_TRUE(image) << why;
    EXPECT_EQ(std::string(image->rgba.begin(), image->rgba.end()), pixel);

    const std::string onlyEmpty = header + fltest::pngChunk("IDAT", "") + fltest::pngChunk("IEND", "");
    EXPECT_FALSE(fl::decodeImage(reinterpret_cast<const unsigned char*>(onlyEmpty.data()), onlyEmpty.size(), why));
    EXPECT_EQ(why.rfind("cannot be decoded (", 0), 0u) << why;
}

TEST(FuzzFindingsTest, AnOverflowingNumberIsPlacedAtItsLineAndColumn) {
    nlohmann::json j;
    std::string position, what;
    EXPECT_FALSE(fl::jsonsupport::parseWithPosition("{\n  \"a\": [0, 1e999]\n}", j, position, what));
    EXPECT_EQ(position, "2:12");
    EXPECT_EQ(what, "number overflow parsing '1e999'");
}

} // namespace
