// Wires told apart without full colour vision. Every level and the training scenes are drawn by the real
// renderer as the player first sees them; each picture is run through simulations of deuteranopia,
// protanopia and tritanopia; and each pair of wire colours on screen must still differ plainly, in
// colour or in the pattern of the sleeve.
//
// Everything is found from the bomb's own geometry, never from fixed places on the screen. The sleeve
// pixels of each wire colour: the same frame drawn again with every wire segment in a flat id colour and
// everything else black, once more with the wires black too; a pixel belongs to a colour when it shows
// that colour's id in the first and black in the second (so no interface pixel can pass for a wire),
// and so do all its neighbours (so edges, where the player's picture blends the wire into what is behind
// it, stay out). The colour: the frame drawn with the sleeves' marks taken off (each sleeve in its
// texture's commonest colour, lit and post-processed as the player sees it). The pattern: probes along
// each segment's centre line in the player's picture, projected from its tube's path, each with two more
// halfway to the tube's edges on screen. The closest each pair comes is printed at the end; Level_1 and
// Level_16 as each kind of vision sees them are left in the working folder (wires-Level_1-*.png).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "GlTestContext.h"
#include "Pixels.h"

#include "components/WireComponent.h"
#include "platform/Engine.h"
#include "platform/sdl/Renderer.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// A second of play, as `start LEVEL` then `wait 1` in a play script.
constexpr int kStartFrames = 60;

// A pair of wire colours reads as different by colour when their sleeves, marks taken off, are this far
// apart (CIEDE2000). About 2.3 is the smallest difference two patches side by side show; naming one thin,
// shaded wire among thirty at a glance takes some ten times that. On these levels, sleeves told apart by
// hue alone (the first red and yellow) come as close as 16 under simulated deuteranopia.
constexpr double kColourMargin = 25.0;
// ... or when their patterns differ: bands round a sleeve make its lightness jump along the wire,
// stripes along it make the middle of the tube stand out from its sides. Each is measured as the share
// of centre-line probes that differ by more than kPatternLightness (L*): from their segment's median
// along the wire, from the mean of the two side probes across it. Shading and highlights change slowly
// along a wire and evenly across it, so a plain sleeve scores a few hundredths on both; bands or a
// stripe facing the player score 0.3 or more.
constexpr double kPatternLightness = 20.0;
constexpr double kPatternMargin = 0.15;
// Fewer sleeve pixels than this and a colour is not on screen enough to be compared.
constexpr size_t kMinPixels = 150;
// Fewer probes than this and a colour's pattern is not measured (it then counts as no difference).
constexpr size_t kMinProbes = 40;
// Metres between probes along a tube's path.
constexpr float kProbeStep = 0.005f;

// Colour-vision deficiency simulations at full severity (Machado, Oliveira and Fernandes 2009), on
// linear RGB; normal vision as the baseline.
struct Vision {
    const char* name;
    double m[3][3];
};
constexpr Vision kVisions[] = {
    {"normal vision", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    {"deuteranopia", {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}},
    {"protanopia", {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}},
    {"tritanopia", {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}},
};

struct Rgb {
    double r, g, b;
};
struct Lab {
    double L, a, b;
};

double decodeSrgb(uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
uint8_t encodeSrgb(double v) {
    v = std::clamp(v, 0.0, 1.0);
    const double e = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(e * 255.0));
}

Rgb simulate(const Vision& v, const Rgb& c) {
    auto row = [&](int i) { return std::clamp(v.m[i][0] * c.r + v.m[i][1] * c.g + v.m[i][2] * c.b, 0.0, 1.0); };
    return {row(0), row(1), row(2)};
}

// Linear sRGB to CIELAB, D65 white.
Lab toLab(const Rgb& c) {
    const double x = (0.4124564 * c.r + 0.3575761 * c.g + 0.1804375 * c.b) / 0.95047;
    const double y = 0.2126729 * c.r + 0.7151522 * c.g + 0.0721750 * c.b;
    const double z = (0.0193339 * c.r + 0.1191920 * c.g + 0.9503041 * c.b) / 1.08883;
    auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

// CIEDE2000 colour difference (Sharma, Wu and Dalal's formulation).
double ciede2000(const Lab& p, const Lab& q) {
    constexpr double kPi = 3.14159265358979323846;
    auto rad = [](double d) { return d * kPi / 180.0; };
    auto deg = [](double r) { return r * 180.0 / kPi; };
    auto pow7 = [](double v) { return v * v * v * v * v * v * v; };
    const double cMean = (std::hypot(p.a, p.b) + std::hypot(q.a, q.b)) / 2.0;
    const double g = 0.5 * (1.0 - std::sqrt(pow7(cMean) / (pow7(cMean) + pow7(25.0))));
    const double a1 = (1.0 + g) * p.a, a2 = (1.0 + g) * q.a;
    const double c1 = std::hypot(a1, p.b), c2 = std::hypot(a2, q.b);
    auto hue = [&](double a, double b) {
        const double h = a == 0.0 && b == 0.0 ? 0.0 : deg(std::atan2(b, a));
        return h < 0.0 ? h + 360.0 : h;
    };
    const double h1 = hue(a1, p.b), h2 = hue(a2, q.b);
    double dh = 0.0;
    if (c1 * c2 != 0.0) {
        dh = h2 - h1;
        if (dh > 180.0) dh -= 360.0;
        else if (dh < -180.0) dh += 360.0;
    }
    const double dL = q.L - p.L, dC = c2 - c1;
    const double dH = 2.0 * std::sqrt(c1 * c2) * std::sin(rad(dh / 2.0));
    const double lMean = (p.L + q.L) / 2.0, cpMean = (c1 + c2) / 2.0;
    double hMean = h1 + h2;
    if (c1 * c2 != 0.0) {
        if (std::abs(h1 - h2) <= 180.0) hMean = (h1 + h2) / 2.0;
        else hMean = h1 + h2 < 360.0 ? (h1 + h2 + 360.0) / 2.0 : (h1 + h2 - 360.0) / 2.0;
    }
    const double t = 1.0 - 0.17 * std::cos(rad(hMean - 30.0)) + 0.24 * std::cos(rad(2.0 * hMean)) +
                     0.32 * std::cos(rad(3.0 * hMean + 6.0)) - 0.20 * std::cos(rad(4.0 * hMean - 63.0));
    const double dTheta = 30.0 * std::exp(-std::pow((hMean - 275.0) / 25.0, 2.0));
    const double rc = 2.0 * std::sqrt(pow7(cpMean) / (pow7(cpMean) + pow7(25.0)));
    const double sl = 1.0 + 0.015 * (lMean - 50.0) * (lMean - 50.0) / std::sqrt(20.0 + (lMean - 50.0) * (lMean - 50.0));
    const double sc = 1.0 + 0.045 * cpMean, sh = 1.0 + 0.015 * cpMean * t;
    const double rt = -std::sin(rad(2.0 * dTheta)) * rc;
    return std::sqrt((dL / sl) * (dL / sl) + (dC / sc) * (dC / sc) + (dH / sh) * (dH / sh) + rt * (dC / sc) * (dH / sh));
}

TEST(WireColourVision, ColourDifferenceMatchesPublishedPairs) {
    // From Sharma, Wu and Dalal's test data for CIEDE2000.
    struct Case {
        Lab p, q;
        double expected;
    };
    const Case cases[] = {
        {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
        {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
        {{50.0, 2.5, 0.0}, {50.0, 3.2592, 0.3350}, 1.0000},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
    };
    for (const Case& c : cases) EXPECT_NEAR(ciede2000(c.p, c.q), c.expected, 1e-4);
    // White and black, and a colour against itself.
    EXPECT_NEAR(toLab({1, 1, 1}).L, 100.0, 1e-3);
    EXPECT_NEAR(toLab({0, 0, 0}).L, 0.0, 1e-9);
    EXPECT_NEAR(ciede2000(toLab({0.3, 0.1, 0.6}), toLab({0.3, 0.1, 0.6})), 0.0, 1e-9);
}

// A point on a segment's centre line as the player sees it, and two halfway to the tube's edges.
struct Probe {
    int segment = 0;
    Rgb centre{}, side1{}, side2{};
};

// What one wire colour looks like to one kind of vision.
struct Sleeve {
    Lab typical{};         // median L*, a*, b* of the sleeve without its marks
    double along = 0.0;    // share of probes far from their segment's median lightness
    double across = 0.0;   // share of probes whose middle is far from their sides' lightness
    bool patterned = false;  // enough probes to tell
};

// `plain`: the sleeve's pixels drawn without its marks; `probes`: on its segments in the player's picture.
Sleeve describe(const std::vector<Rgb>& plain, const std::vector<Probe>& probes, const Vision& vision) {
    auto lightness = [&](const Rgb& c) { return toLab(simulate(vision, c)).L; };
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    Sleeve s;
    std::vector<Lab> labs;
    labs.reserve(plain.size());
    for (const Rgb& p : plain) labs.push_back(toLab(simulate(vision, p)));
    auto channel = [&](double Lab::*c) {
        std::vector<double> v;
        v.reserve(labs.size());
        for (const Lab& l : labs) v.push_back(l.*c);
        return median(std::move(v));
    };
    s.typical = {channel(&Lab::L), channel(&Lab::a), channel(&Lab::b)};

    s.patterned = probes.size() >= kMinProbes;
    if (!s.patterned) return s;
    std::map<int, std::vector<double>> bySegment;
    for (const Probe& p : probes) bySegment[p.segment].push_back(lightness(p.centre));
    std::map<int, double> segmentMedian;
    for (const auto& [segment, values] : bySegment) segmentMedian[segment] = median(values);
    for (const Probe& p : probes) {
        const double centre = lightness(p.centre);
        s.along += std::abs(centre - segmentMedian[p.segment]) > kPatternLightness ? 1.0 : 0.0;
        const double sides = (lightness(p.side1) + lightness(p.side2)) / 2.0;
        s.across += std::abs(centre - sides) > kPatternLightness ? 1.0 : 0.0;
    }
    s.along /= static_cast<double>(probes.size());
    s.across /= static_cast<double>(probes.size());
    return s;
}

// Flat colours the wires are drawn in to find their pixels, far apart from each other.
constexpr std::array<std::array<uint8_t, 3>, 6> kIds = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}}};
constexpr int kIdTolerance = 6;

bool near(const uint8_t* px, const std::array<uint8_t, 3>& c) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(int{px[i]} - int{c[static_cast<size_t>(i)]}) > kIdTolerance) return false;
    return true;
}

// A material that shows exactly `rgb` (0..1) whatever the light: black and fully metallic reflects
// nothing, and the emission is the whole colour.
std::shared_ptr<fl::Material> flat(const char* name, fl::Vec3 rgb) {
    auto m = std::make_shared<fl::Material>(name);
    m->setColor({0.0f, 0.0f, 0.0f, 1.0f});
    m->setMetallic(1.0f);
    m->setSmoothness(0.0f);
    m->setEmission({rgb, 1.0f});
    m->enableKeyword(fl::kEmissionKeyword);
    return m;
}

// The commonest colour of a texture below the content folder (linear RGB); white for none.
fl::Vec3 commonestTexel(const fl::AssetPath& texture) {
    if (texture.empty()) return fl::Vec3(1.0f);
    const std::string file = fl::Content(FUSELAB_CONTENT_DIR).asset(texture.path).string();
    int w = 0, h = 0, channels = 0;
    unsigned char* data = stbi_load(file.c_str(), &w, &h, &channels, 4);
    EXPECT_NE(data, nullptr) << file;
    if (!data) return fl::Vec3(1.0f);
    std::map<uint32_t, int> counts;
    for (size_t i = 0; i < static_cast<size_t>(w * h) * 4; i += 4)
        ++counts[(uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2]];
    stbi_image_free(data);
    const uint32_t c = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    return {static_cast<float>(decodeSrgb(static_cast<uint8_t>(c >> 16))), static_cast<float>(decodeSrgb(static_cast<uint8_t>(c >> 8))),
            static_cast<float>(decodeSrgb(static_cast<uint8_t>(c)))};
}

// One scene at its start: the player's picture and, per wire colour (the material asset its segments
// are drawn with), its sleeve pixels without the marks and its probes in the player's picture.
struct SceneWires {
    fltest::Pixels picture;
    std::map<std::string, std::vector<Rgb>> plain;  // the sleeve pixels with the marks taken off
    std::map<std::string, std::vector<Probe>> probes;
    std::map<std::string, int> segments;  // wire segments of each colour in the scene
};

SceneWires look(fltest::GlTestContext& ctx, const std::string& scene) {
    SceneWires out;
    fl::Log::setStdout(false);
    fl::World world{fl::Content(FUSELAB_CONTENT_DIR)};
    world.inputFeed().setScreenSize(fl::Vec2(kWidth, kHeight));
    EXPECT_TRUE(world.loadSceneNow(scene)) << world.lastLoadError();
    fl::Renderer renderer;
    std::string error;
    EXPECT_TRUE(renderer.init(ctx.gl(), world, error)) << error;
    for (int i = 0; i < kStartFrames; ++i) world.step(1.0f / 60.0f);
    renderer.render(world, kWidth, kHeight);
    out.picture = fltest::readBack(ctx.gl(), kWidth, kHeight);

    // Which colour each wire segment is; the kinds numbered in the order first met.
    std::vector<std::string> kinds;
    std::map<fl::MeshRenderer*, size_t> kindOf;
    for (fl::MeshRenderer* r : world.service<fl::RenderList>().meshRenderers()) {
        if (!r->gameObject().getComponent<WireComponent>() || !r->sharedMaterial(0)) continue;
        const std::string& name = r->sharedMaterial(0)->name();
        auto at = std::find(kinds.begin(), kinds.end(), name);
        if (at == kinds.end()) at = kinds.insert(kinds.end(), name);
        kindOf[r] = static_cast<size_t>(at - kinds.begin());
        ++out.segments[name];
    }
    if (kinds.size() > kIds.size()) {
        ADD_FAILURE() << "more wire colours (" << kinds.size() << ") than id colours";
        return out;
    }
    auto repaint = [&](fl::MeshRenderer* r, const std::shared_ptr<fl::Material>& m) {
        r->setMaterials(std::vector<std::shared_ptr<fl::Material>>(std::max<size_t>(1, r->sharedMaterials().size()), m));
    };

    // The sleeves without their marks, lit and post-processed as the player sees them.
    std::map<std::string, std::shared_ptr<fl::Material>> plainSleeves;
    for (const auto& [r, kind] : kindOf) {
        const fl::Material& own = *r->sharedMaterial(0);
        auto& plain = plainSleeves[own.name()];
        if (!plain) {
            plain = std::make_shared<fl::Material>(own);
            plain->setTexture({});
            plain->setColor({fl::Vec3(own.color()) * commonestTexel(own.texture()), own.color().a});
        }
        repaint(r, plain);
    }
    renderer.render(world, kWidth, kHeight);
    const fltest::Pixels unmarked = fltest::readBack(ctx.gl(), kWidth, kHeight);

    // The id frames: flat colours, no post effects or antialiasing to blend them.
    world.visit([](fl::GameObject& o) {
        if (auto* camera = o.getComponent<fl::Camera>()) {
            camera->postProcessing = false;
            camera->antialiasing = 0;
        }
        return true;
    });
    const auto black = flat("black", fl::Vec3(0.0f));
    std::vector<std::shared_ptr<fl::Material>> ids;
    for (size_t k = 0; k < kinds.size(); ++k) {
        const auto& c = kIds[k];
        ids.push_back(flat("id", fl::Vec3(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])) / 255.0f));
    }
    auto paint = [&](bool wiresToo) {
        for (fl::MeshRenderer* r : world.service<fl::RenderList>().meshRenderers()) {
            const auto kind = kindOf.find(r);
            repaint(r, wiresToo && kind != kindOf.end() ? ids[kind->second] : black);
        }
        renderer.render(world, kWidth, kHeight);
        return fltest::readBack(ctx.gl(), kWidth, kHeight);
    };
    const fltest::Pixels withIds = paint(true);
    const fltest::Pixels allBlack = paint(false);
    EXPECT_EQ(world.errorCount(), 0) << "drawing reported errors";

    auto kindAt = [&](int x, int y) -> int {
        if (!near(allBlack.at(x, y), {0, 0, 0})) return -1;
        for (size_t k = 0; k < kinds.size(); ++k)
            if (near(withIds.at(x, y), kIds[k])) return static_cast<int>(k);
        return -1;
    };
    std::vector<int> kindMap(static_cast<size_t>(kWidth * kHeight), -1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) kindMap[static_cast<size_t>(y * kWidth + x)] = kindAt(x, y);
    // Sleeve pixels: those whose whole neighbourhood is the same colour's.
    std::vector<int> sleeveMap(kindMap.size(), -1);
    auto colourAt = [](const fltest::Pixels& p, int x, int y) {
        const uint8_t* px = p.at(x, y);
        return Rgb{decodeSrgb(px[0]), decodeSrgb(px[1]), decodeSrgb(px[2])};
    };
    for (int y = 1; y + 1 < kHeight; ++y)
        for (int x = 1; x + 1 < kWidth; ++x) {
            const int k = kindMap[static_cast<size_t>(y * kWidth + x)];
            if (k < 0) continue;
            bool inside = true;
            for (int dy = -1; dy <= 1 && inside; ++dy)
                for (int dx = -1; dx <= 1 && inside; ++dx) inside = kindMap[static_cast<size_t>((y + dy) * kWidth + x + dx)] == k;
            if (!inside) continue;
            sleeveMap[static_cast<size_t>(y * kWidth + x)] = k;
            out.plain[kinds[static_cast<size_t>(k)]].push_back(colourAt(unmarked, x, y));
        }

    // Probes along every segment's tube, kept where all three points fall on its colour's sleeve.
    const fl::Camera* camera = fl::Camera::main(world);
    if (!camera) return out;
    const fl::Vec3 eye = camera->transform().position();
    const fl::Vec2 screen(kWidth, kHeight);
    auto sleeveAt = [&](const fl::Vec3& p, int kind, int& x, int& y) {
        x = static_cast<int>(std::floor(p.x));
        y = static_cast<int>(std::floor(p.y));
        return p.z > 0.0f && x >= 0 && y >= 0 && x < kWidth && y < kHeight && sleeveMap[static_cast<size_t>(y * kWidth + x)] == kind;
    };
    int segment = 0;
    for (fl::MeshRenderer* r : world.service<fl::RenderList>().meshRenderers()) {
        const auto found = kindOf.find(r);
        if (found == kindOf.end()) continue;
        const size_t kind = found->second;
        ++segment;
        const auto* filter = r->gameObject().getComponent<fl::MeshFilter>();
        if (!filter || filter->shape != "tube" || filter->path.size() < 6) continue;
        const fl::Mat4 toWorld = r->transform().localToWorld();
        auto place = [&](const fl::Vec3& local) { return fl::Vec3(toWorld * fl::Vec4(local, 1.0f)); };
        for (size_t i = 0; i + 5 < filter->path.size(); i += 3) {
            const fl::Vec3 a(filter->path[i], filter->path[i + 1], filter->path[i + 2]);
            const fl::Vec3 b(filter->path[i + 3], filter->path[i + 4], filter->path[i + 5]);
            const float length = glm::length(b - a);
            if (length <= 0.0f) continue;
            const fl::Vec3 heading = (b - a) / length;
            const fl::Vec3 normal = glm::normalize(glm::cross(heading, std::abs(heading.y) < 0.9f ? fl::Vec3(0, 1, 0) : fl::Vec3(1, 0, 0)));
            for (float t = 0.0f; t < length; t += kProbeStep) {
                const fl::Vec3 centre = place(a + heading * t);
                const fl::Vec3 tangent = glm::normalize(place(a + heading * (t + kProbeStep)) - centre);
                // The tube's radius in the world, and the way to its edges as seen from the eye.
                const float radius = glm::length(place(a + heading * t + normal * filter->radius) - centre);
                const fl::Vec3 side = glm::normalize(glm::cross(tangent, eye - centre));
                Probe probe;
                probe.segment = segment;
                int x = 0, y = 0;
                if (!sleeveAt(camera->worldToScreenPoint(centre, screen), static_cast<int>(kind), x, y)) continue;
                probe.centre = colourAt(out.picture, x, y);
                if (!sleeveAt(camera->worldToScreenPoint(centre + side * (radius * 0.5f), screen), static_cast<int>(kind), x, y)) continue;
                probe.side1 = colourAt(out.picture, x, y);
                if (!sleeveAt(camera->worldToScreenPoint(centre - side * (radius * 0.5f), screen), static_cast<int>(kind), x, y)) continue;
                probe.side2 = colourAt(out.picture, x, y);
                out.probes[kinds[kind]].push_back(probe);
            }
        }
    }
    return out;
}

// The picture as someone with `vision` sees it.
fltest::Pixels simulated(const fltest::Pixels& p, const Vision& vision) {
    fltest::Pixels out = p;
    for (size_t i = 0; i + 3 < out.rgba.size(); i += 4) {
        const Rgb c = simulate(vision, {decodeSrgb(p.rgba[i]), decodeSrgb(p.rgba[i + 1]), decodeSrgb(p.rgba[i + 2])});
        out.rgba[i] = encodeSrgb(c.r);
        out.rgba[i + 1] = encodeSrgb(c.g);
        out.rgba[i + 2] = encodeSrgb(c.b);
    }
    return out;
}

std::string shortName(const std::string& material) {
    const size_t slash = material.rfind('/');
    std::string s = slash == std::string::npos ? material : material.substr(slash + 1);
    if (s.size() > 5 && s.compare(s.size() - 5, 5, ".json") == 0) s.resize(s.size() - 5);
    return s;
}

TEST(WireColourVision, EveryPairOfWireColoursStaysApartForEveryKindOfColourVision) {
    fltest::GlTestContext ctx(false, kWidth, kHeight);
    ASSERT_EQ(ctx.error(), "");
    std::vector<std::string> scenes;
    for (const std::string& s : fl::Content(FUSELAB_CONTENT_DIR).sceneNames())
        if (s.rfind("Level_", 0) == 0 || s.rfind("Training", 0) == 0) scenes.push_back(s);
    ASSERT_GE(scenes.size(), 22u);

    // Per kind of vision and pair of colours, the closest they come over all scenes (printed at the end).
    struct Closest {
        double colour = 1e9, pattern = 1e9;
        std::string colourScene, patternScene;
    };
    std::map<std::string, Closest> closest;
    for (const std::string& scene : scenes) {
        SCOPED_TRACE(scene);
        const SceneWires wires = look(ctx, scene);
        ASSERT_FALSE(wires.segments.empty()) << "no wire segments";
        std::vector<std::string> shown;
        for (const auto& [kind, pixels] : wires.plain)
            if (pixels.size() >= kMinPixels) shown.push_back(kind);
        EXPECT_FALSE(shown.empty()) << "no wire visible at the start";
        for (const Vision& vision : kVisions) {
            SCOPED_TRACE(vision.name);
            std::map<std::string, Sleeve> seen;
            for (const std::string& kind : shown) {
                const auto probes = wires.probes.find(kind);
                seen[kind] = describe(wires.plain.at(kind), probes == wires.probes.end() ? std::vector<Probe>{} : probes->second, vision);
            }
            for (size_t i = 0; i < shown.size(); ++i)
                for (size_t j = i + 1; j < shown.size(); ++j) {
                    const Sleeve& a = seen[shown[i]];
                    const Sleeve& b = seen[shown[j]];
                    const double colour = ciede2000(a.typical, b.typical);
                    const double pattern = a.patterned && b.patterned
                                               ? std::max(std::abs(a.along - b.along), std::abs(a.across - b.across))
                                               : 0.0;
                    const std::string pair = shortName(shown[i]) + " and " + shortName(shown[j]);
                    EXPECT_TRUE(colour >= kColourMargin || pattern >= kPatternMargin)
                        << pair << ": colours " << colour << " apart (CIEDE2000), patterns " << pattern
                        << " apart (along " << a.along << " / " << b.along << ", across " << a.across << " / " << b.across << ")";
                    Closest& c = closest[std::string(vision.name) + ": " + pair];
                    if (colour < c.colour) c = {colour, c.pattern, scene, c.patternScene};
                    if (pattern < c.pattern) c = {c.colour, pattern, c.colourScene, scene};
                }
        }
        if (scene == "Level_1" || scene == "Level_16") {
            // Left in the working folder for people to look at (not compared).
            for (const Vision& vision : kVisions) {
                std::string name = vision.name;
                std::replace(name.begin(), name.end(), ' ', '-');
                EXPECT_TRUE(fltest::writePng("wires-" + scene + "-" + name + ".png", simulated(wires.picture, vision)));
            }
        }
    }
    for (const auto& [pair, c] : closest)
        std::printf("%-40s colours %5.1f apart at the closest (%s), patterns %.2f (%s)\n", pair.c_str(), c.colour,
                    c.colourScene.c_str(), c.pattern, c.patternScene.c_str());
}

} // namespace
