// One tap with the rig's full neighbourhood search (the tap point and 256 neighbours, BombRig::CorectInteract)
// in every level, beside the same 257 rays cast by brute force over every triangle of the same colliders,
// so the ratio shows what the physics world's trees buy. Run: build/bench/fuselab_bench --benchmark_filter=Tap

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bomb/BombRig.h"
#include "components/ActiveElement.h"
#include "components/WireComponent.h"
#include "platform/Engine.h"

namespace {

constexpr int kOffset = 8;  // the rig's search: dx, dy in -8..8, neither 0

struct Triangle {
    fl::Vec3 a, b, c;
    const fl::GameObject* object;
};

// Every triangle the rig's ray casts can meet, in world space: mesh colliders on the rig's layers.
std::vector<Triangle> sceneTriangles(const fl::World& world, fl::LayerMask mask) {
    std::vector<Triangle> out;
    world.visit([&](fl::GameObject& o) {
        if (!o.activeInHierarchy() || !mask.contains(o.layer())) return true;
        for (fl::MeshCollider* collider : o.getComponents<fl::MeshCollider>()) {
            if (!collider->enabled()) continue;
            auto mesh = collider->currentMesh();
            if (!mesh) continue;
            const fl::Mat4 m = o.transform().localToWorld();
            auto at = [&](uint32_t i) { return fl::Vec3(m * glm::vec4(mesh->positions[i], 1.0f)); };
            for (size_t t = 0; t + 2 < mesh->indices.size(); t += 3)
                out.push_back({at(mesh->indices[t]), at(mesh->indices[t + 1]), at(mesh->indices[t + 2]), &o});
        }
        return true;
    });
    return out;
}

// Moller-Trumbore, both faces: the distance along the ray, or infinity.
float hitDistance(const fl::Ray& ray, const Triangle& t) {
    const fl::Vec3 e1 = t.b - t.a, e2 = t.c - t.a;
    const fl::Vec3 p = glm::cross(ray.direction, e2);
    const float det = glm::dot(e1, p);
    if (std::fabs(det) < 1e-12f) return std::numeric_limits<float>::infinity();
    const float inv = 1.0f / det;
    const fl::Vec3 s = ray.origin - t.a;
    const float u = glm::dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f) return std::numeric_limits<float>::infinity();
    const fl::Vec3 q = glm::cross(s, e1);
    const float v = glm::dot(ray.direction, q) * inv;
    if (v < 0.0f || u + v > 1.0f) return std::numeric_limits<float>::infinity();
    const float d = glm::dot(e2, q) * inv;
    return d >= 0.0f ? d : std::numeric_limits<float>::infinity();
}

const fl::GameObject* bruteForce(const std::vector<Triangle>& triangles, const fl::Ray& ray) {
    float best = std::numeric_limits<float>::infinity();
    const fl::GameObject* hit = nullptr;
    for (const Triangle& t : triangles)
        if (const float d = hitDistance(ray, t); d < best) {
            best = d;
            hit = t.object;
        }
    return hit;
}

std::vector<fl::Vec2> searchPoints(fl::Vec2 tap) {
    std::vector<fl::Vec2> points{tap};
    for (int dx = -kOffset; dx <= kOffset; ++dx)
        for (int dy = -kOffset; dy <= kOffset; ++dy)
            if (dx != 0 && dy != 0) points.push_back(tap + fl::Vec2(static_cast<float>(dx), static_cast<float>(dy)));
    return points;
}

// A level with the jammer selected (a tool with no action on wires, lids or screws) and the pointer on a
// point of the bomb with no interactive element within the search: every tap there casts all 257 rays and
// changes nothing, so it can be repeated.
struct TapLevel {
    explicit TapLevel(const std::string& scene) : world(fl::Content(FUSELAB_CONTENT_DIR)) {
        fl::Log::setStdout(false);
        if (!world.loadSceneNow(scene)) return;
        for (int i = 0; i < 60; ++i) world.step(1.0f / 60.0f);
        rig = world.findComponent<BombRig>();
        if (!rig || !rig->CameraObject) return;
        rig->ToolsMode = static_cast<int>(Tool::Jammer);
        camera = rig->CameraObject.get();
        auto& physics = world.service<fl::PhysicsWorld>();
        const fl::Vec2 screen = world.input().screenSize();
        for (float fy = 0.5f; fy > 0.2f && !found; fy -= 0.02f)
            for (float fx : {0.5f, 0.45f, 0.55f, 0.4f, 0.6f}) {
                const fl::Vec2 p = screen * fl::Vec2(fx, fy);
                const auto centre = physics.raycast(*camera, p, 10000.0f, rig->ColliderLayer);
                if (!centre || !centre->object) continue;
                bool clear = true;
                for (fl::Vec2 q : searchPoints(p)) {
                    auto hit = physics.raycast(*camera, q, 10000.0f, rig->ColliderLayer);
                    if (hit && hit->object && hit->object->getComponent<ActiveElement>()) clear = false;
                }
                if (!clear) continue;
                tap = p;
                found = true;
                break;
            }
        if (!found) return;
        world.inputFeed().pointerMove(tap);
        world.step(1.0f / 60.0f);
    }
    const char* problem() const {
        if (!rig) return "the scene has no bomb rig";
        if (!camera) return "the rig has no camera";
        if (!found) return "no point of the bomb is clear of interactive elements";
        return nullptr;
    }
    fl::World world;
    BombRig* rig = nullptr;
    fl::Camera* camera = nullptr;
    fl::Vec2 tap{0.0f};
    bool found = false;
};

void tapSearch(benchmark::State& state, const std::string& scene) {
    TapLevel level(scene);
    if (const char* p = level.problem()) {
        state.SkipWithError(p);
        return;
    }
    for (auto _ : state) level.rig->CorectInteract();
    state.counters["rays"] = 257;
}

// The usual tap: a few pixels off a wire, with the multimeter, whose probe the tap puts on and takes off
// again, so the search ends at the wire instead of casting every ray.
void tapBesideWire(benchmark::State& state, const std::string& scene) {
    TapLevel level(scene);
    if (const char* p = level.problem()) {
        state.SkipWithError(p);
        return;
    }
    fl::World& world = level.world;
    auto& physics = world.service<fl::PhysicsWorld>();
    auto wireAt = [&](fl::Vec2 q) {
        auto hit = physics.raycast(*level.camera, q, 10000.0f, level.rig->ColliderLayer);
        return hit && hit->object && hit->object->getComponent<WireComponent>();
    };
    const fl::Vec2 screen = world.input().screenSize();
    std::optional<fl::Vec2> spot;
    for (float y = screen.y * 0.3f; y < screen.y * 0.7f && !spot; y += 2.0f)
        for (float x = screen.x * 0.3f; x < screen.x * 0.7f && !spot; x += 2.0f)
            if (!wireAt({x, y}) && wireAt({x + 3.0f, y + 3.0f})) spot = fl::Vec2(x, y);
    if (!spot) {
        state.SkipWithError("no point a few pixels off a wire");
        return;
    }
    level.rig->ToolsMode = static_cast<int>(Tool::Multimeter);
    world.inputFeed().pointerMove(*spot);
    world.step(1.0f / 60.0f);
    for (auto _ : state) level.rig->CorectInteract();
}

void tapBruteForce(benchmark::State& state, const std::string& scene) {
    TapLevel level(scene);
    if (const char* p = level.problem()) {
        state.SkipWithError(p);
        return;
    }
    const std::vector<Triangle> triangles = sceneTriangles(level.world, level.rig->ColliderLayer);
    const std::vector<fl::Vec2> points = searchPoints(level.tap);
    const fl::Vec2 screen = level.world.input().screenSize();
    // Both casts must agree on what the tap point itself hits, or the comparison is of different work.
    const auto physicsHit = level.world.service<fl::PhysicsWorld>().raycast(*level.camera, level.tap, 10000.0f,
                                                                           level.rig->ColliderLayer);
    if (bruteForce(triangles, level.camera->screenPointToRay(level.tap, screen)) != physicsHit->object.get()) {
        state.SkipWithError("brute force and the physics world disagree on the tap point");
        return;
    }
    int hits = 0;
    for (auto _ : state)
        for (fl::Vec2 p : points) {
            if (bruteForce(triangles, level.camera->screenPointToRay(p, screen))) ++hits;
            benchmark::DoNotOptimize(hits);
        }
    state.counters["triangles"] = static_cast<double>(triangles.size());
}

struct Registrar {
    Registrar() {
        namespace fs = std::filesystem;
        std::vector<std::pair<int, std::string>> levels;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fs::path(FUSELAB_CONTENT_DIR) / "scenes", ec)) {
            const std::string scene = entry.path().stem().string();
            if (entry.path().extension() != ".json" || scene.rfind("Level_", 0) != 0) continue;
            const std::string digits = scene.substr(6);
            if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                continue;
            levels.emplace_back(std::stoi(digits), scene);
        }
        std::sort(levels.begin(), levels.end());
        for (const auto& level : levels) {
            const std::string scene = level.second;
            benchmark::RegisterBenchmark(("BM_TapSearch/" + scene).c_str(), [scene](benchmark::State& s) { tapSearch(s, scene); })
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("BM_TapBesideWire/" + scene).c_str(), [scene](benchmark::State& s) { tapBesideWire(s, scene); })
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("BM_TapBruteForce/" + scene).c_str(), [scene](benchmark::State& s) { tapBruteForce(s, scene); })
                ->Unit(benchmark::kMicrosecond);
        }
    }
};
const Registrar registrar;

} // namespace
