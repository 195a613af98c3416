#pragma once
// A small glTF model with materials, written as a .gltf text file with its buffer and texture inline:
// two unit quads facing +z side by side, "Paint" on the left (x -1..0) and "Label" on the right (x 0..1),
// each its own mesh node. The label's texture is 2x2 pixels, its top row white and its bottom row black,
// mapped so the quad's top edge has v = 0 as glTF counts (the top of the image).

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fltest {

struct TwoPartModel {
    nlohmann::json gltf;

    // `sameMaterial`: both quads use "Paint", so the file holds one material run.
    explicit TwoPartModel(bool sameMaterial = false) {
        std::string bin;
        auto put = [&bin](const auto& values) {
            bin.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(values[0]));
        };
        put(std::vector<float>{-1, -0.5f, 0, 0, -0.5f, 0, 0, 0.5f, 0, -1, 0.5f, 0});  // 0: left quad
        put(std::vector<float>{0, -0.5f, 0, 1, -0.5f, 0, 1, 0.5f, 0, 0, 0.5f, 0});    // 48: right quad
        put(std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});                  // 96: normals
        put(std::vector<float>{0, 1, 1, 1, 1, 0, 0, 0});                               // 144: uvs, v = 0 on top
        put(std::vector<uint16_t>{0, 1, 2, 0, 2, 3});                                  // 176: indices
        const auto view = [](int offset, int length) { return nlohmann::json{{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}}; };
        const auto accessor = [](int bufferView, int count, const char* type, int component = 5126) {
            return nlohmann::json{{"bufferView", bufferView}, {"componentType", component}, {"count", count}, {"type", type}};
        };
        const auto primitive = [](int positions, int material) {
            return nlohmann::json{{"primitives", {{{"attributes", {{"POSITION", positions}, {"NORMAL", 2}, {"TEXCOORD_0", 3}}},
                                                   {"indices", 4}, {"material", material}}}}};
        };
        gltf = {
            {"asset", {{"version", "2.0"}}},
            {"scene", 0},
            {"scenes", {{{"nodes", {0, 1}}}}},
            {"nodes", {{{"name", "Left"}, {"mesh", 0}}, {{"name", "Right"}, {"mesh", 1}}}},
            {"meshes", {primitive(0, 0), primitive(1, sameMaterial ? 0 : 1)}},
            {"materials",
             {{{"name", "Paint"},
               {"pbrMetallicRoughness", {{"baseColorFactor", {0.9, 0.1, 0.1, 1.0}}, {"metallicFactor", 0.25}, {"roughnessFactor", 0.75}}},
               {"emissiveFactor", {0.0, 0.5, 0.0}},
               {"extensions", {{"KHR_materials_emissive_strength", {{"emissiveStrength", 2.0}}}}}},
              {{"name", "Label"},
               {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}, {"metallicFactor", 0.0}}},
               {"alphaMode", "BLEND"}}}},
            {"textures", {{{"source", 0}}}},
            {"images",
             {{{"uri", "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEUlEQVR4nGP4DwUMQAAi/"
                       "gMAcaAJ9z37FbsAAAAASUVORK5CYII="}}}},
            {"accessors",
             {accessor(0, 4, "VEC3"), accessor(1, 4, "VEC3"), accessor(2, 4, "VEC3"), accessor(3, 4, "VEC2"),
              accessor(4, 6, "SCALAR", 5123)}},
            {"bufferViews", {view(0, 48), view(48, 48), view(96, 48), view(144, 32), view(176, 12)}},
            {"buffers", {{{"byteLength", bin.size()}, {"uri", "data:application/octet-stream;base64," + base64(bin)}}}},
        };
    }

    // Opaque label: drawn in the opaque pass (the renderer tests read its pixels straight).
    TwoPartModel& opaqueLabel() {
        gltf["materials"][1].erase("alphaMode");
        return *this;
    }

    std::string text() const { return gltf.dump(); }

    static std::string base64(const std::string& in) {
        static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (size_t i = 0; i < in.size(); i += 3) {
            uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(in[i])) << 16;
            if (i + 1 < in.size()) n |= static_cast<uint32_t>(static_cast<unsigned char>(in[i + 1])) << 8;
            if (i + 2 < in.size()) n |= static_cast<unsigned char>(in[i + 2]);
            out += table[(n >> 18) & 63];
            out += table[(n >> 12) & 63];
            out += i + 1 < in.size() ? table[(n >> 6) & 63] : '=';
            out += i + 2 < in.size() ? table[n & 63] : '=';
        }
        return out;
    }
};

} // namespace fltest
