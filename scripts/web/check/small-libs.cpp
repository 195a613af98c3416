// The small libraries on the web: nlohmann-json, fmt, glm, CLI11, tinygltf (a model of the game's kit)
// and stb_image (one of its UI pictures), each doing a little of what the game asks of it. Bad input
// must come back as an error the game can report, so the exceptions these libraries throw are caught
// here, across the library boundary (built with -fexceptions).
#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>
#include <stb_image.h>
#include <tiny_gltf.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {
// Runs each library once on good input and compares the result with a known answer; four of them
// also get bad input, which has to be refused. The steps are independent and run in order, and the
// first one that goes wrong ends main() through failed(), which prints the reason and yields exit
// code 1. For fmt, nlohmann-json and CLI11 a refusal is an exception, while tinygltf returns false
// and fills an error string.
int failed(const std::string& what) {
    std::printf("FAIL %s\n", what.c_str());
    return 1;
}
} // namespace

int main() {
    const auto json = nlohmann::json::parse(R"({"name": "lid", "size": [1.5, 2, 0.25]})");
    if (json.at("size").at(1).get<double>() != 2.0) return failed("nlohmann-json");
    std::printf("nlohmann-json %d.%d.%d: %s\n", NLOHMANN_JSON_VERSION_MAJOR, NLOHMANN_JSON_VERSION_MINOR,
                NLOHMANN_JSON_VERSION_PATCH, json.dump().c_str());

    // Two decimals, right-aligned in six places: 3.14159 becomes "3.14" with two spaces before it.
    const std::string formatted = fmt::format("{:>6.2f}|{}", 3.14159, "fmt");
    if (formatted != "  3.14|fmt") return failed("fmt gave " + formatted);
    // fmt::runtime puts the check off until the call; a literal format could be rejected while
    // compiling, and nothing would be thrown.
    try {
        (void)fmt::format(fmt::runtime("{:d}"), "not a number");
        return failed("fmt formatted text as a number");
    } catch (const fmt::format_error& e) {
        std::printf("fmt %d: %s; a bad format throws: %s\n", FMT_VERSION, formatted.c_str(), e.what());
    }
    try {
        (void)nlohmann::json::parse("{\"name\": ");
        return failed("nlohmann-json parsed a cut-off file");
    } catch (const nlohmann::json::parse_error& e) {
        std::printf("nlohmann-json: a cut-off file throws: %s\n", e.what());
    }

    // With glm's default depth range of -1 to 1, a point on the near plane, z = -0.1, gives p.z =
    // -0.1 and p.w = 0.1, hence a depth of -1.
    const glm::mat4 projection = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.1f, 100.0f);
    const glm::vec4 p = projection * glm::vec4(0.0f, 0.0f, -0.1f, 1.0f);
    if (std::fabs(p.z / p.w + 1.0f) > 1e-5f) return failed("glm: the near plane is not at depth -1");
    std::printf("glm %d: near plane at depth %.3f\n", GLM_VERSION, static_cast<double>(p.z / p.w));

    CLI::App app{"check"};
    int level = 0;
    app.add_option("--level", level);
    // The first entry is the program name, which the parser skips.
    const char* argv[] = {"check", "--level", "7"};
    app.parse(3, argv);
    if (level != 7) return failed("CLI11");
    // Kept before the second parse, which writes to the same `level`.
    const int parsed = level;
    const char* badArgv[] = {"check", "--level", "seven"};
    try {
        app.parse(3, badArgv);
        return failed("CLI11 took \"seven\" as a level");
    } catch (const CLI::ParseError& e) {
        std::printf("CLI11 %s: --level %d; a bad value throws: %s\n", CLI11_VERSION, parsed, e.what());
    }

    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    if (!loader.LoadBinaryFromFile(&model, &error, &warning, "/model.glb") || model.meshes.empty())
        return failed("tinygltf: " + error);
    std::size_t triangles = 0;
    // An `indices` below 0 marks a primitive without an index buffer, which is not counted. Three
    // indices make one triangle, so 36 add 12.
    for (const auto& mesh : model.meshes)
        for (const auto& primitive : mesh.primitives)
            if (primitive.indices >= 0) triangles += model.accessors[static_cast<std::size_t>(primitive.indices)].count / 3;
    std::printf("tinygltf: model.glb has %zu mesh(es), %zu node(s), %zu triangles\n", model.meshes.size(),
                model.nodes.size(), triangles);
    const std::string cutOff = R"({"asset": {"version": "2.0"}, "meshes": [)";
    tinygltf::Model bad;
    if (loader.LoadASCIIFromString(&bad, &error, &warning, cutOff.c_str(), static_cast<unsigned>(cutOff.size()), ""))
        return failed("tinygltf loaded a cut-off file");
    // Prints the first line only; without a line break, find() gives npos and substr() keeps the
    // whole text.
    std::printf("tinygltf: a cut-off file fails to load: %s\n", error.substr(0, error.find('\n')).c_str());

    int w = 0, h = 0, channels = 0;
    // The 4 makes the pixels RGBA, while `channels` still receives the count stored in the file.
    unsigned char* pixels = stbi_load("/picture.png", &w, &h, &channels, 4);
    if (!pixels) return failed(std::string("stb_image: ") + stbi_failure_reason());
    std::printf("stb_image: picture.png is %dx%d, %d channel(s)\n", w, h, channels);
    stbi_image_free(pixels);

    std::printf("OK\n");
    return 0;
}
