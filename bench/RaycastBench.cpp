// Physics costs of a bomb: the 257 ray casts of one tap (the tap point and its 256 neighbours), building
// the colliders of 200 wire segments, and the per-frame physics step with the camera rig's contact
// collider. Run: build/bench/fuselab_bench --benchmark_filter='Tap|Wire|PhysicsStep'

#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/Camera.h"
#include "platform/Collider.h"
#include "platform/Engine.h"
#include "platform/Mesh.h"
#include "platform/Physics.h"

namespace {

constexpr int kWires = 200;

// Wire segments in 20 rows of 10 on the bomb's face: thin cylinders of 64 triangles lying along x, each a
// little longer than the last so that no two share a mesh.
void buildWires(fl::World& world) {
    fl::GameObject* bomb = world.createObject("Bomb");
    for (int i = 0; i < kWires; ++i) {
        const int row = i / 10, column = i % 10;
        fl::GameObject* o = world.createObject("Wire_" + std::to_string(i), bomb);
        o->setLayer(8);
        o->transform().setLocalPosition({-2.25f + 0.5f * static_cast<float>(column), -2.0f + 0.2f * static_cast<float>(row), 0.0f});
        o->transform().setLocalEulerAngles({0, 0, 90});
        auto* filter = o->addComponent<fl::MeshFilter>();
        filter->shape = "cylinder";
        filter->radius = 0.03f;
        filter->height = 0.4f + 0.0005f * static_cast<float>(i);
        filter->segments = 16;
        o->addComponent<fl::MeshCollider>();
    }
}

fl::Camera* addCamera(fl::World& world) {
    fl::GameObject* o = world.createObject("Camera");
    o->transform().setLocalPosition({0, 0, 6});
    return o->addComponent<fl::Camera>();
}

// With `batched`, the casts run in one PhysicsWorld::QueryBatch (one sync instead of 257).
void BM_TapRaycasts(benchmark::State& state) {
    const bool batched = state.range(0) != 0;
    fl::Log::setStdout(false);
    fl::World world;
    fl::Camera* camera = addCamera(world);
    buildWires(world);
    world.step(1.0f / 60.0f);
    auto& physics = world.service<fl::PhysicsWorld>();
    const fl::LayerMask mask = fl::LayerMask::of({8});
    const fl::Vec2 tap(640, 360);
    int hits = 0;
    for (auto _ : state) {
        std::optional<fl::PhysicsWorld::QueryBatch> batch;
        if (batched) batch.emplace(physics);
        if (physics.raycast(*camera, tap, 10000.0f, mask)) ++hits;
        for (int dx = -8; dx <= 8; ++dx)
            for (int dy = -8; dy <= 8; ++dy) {
                if (dx == 0 || dy == 0) continue;
                if (physics.raycast(*camera, tap + fl::Vec2(dx, dy), 10000.0f, mask)) ++hits;
            }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * 257);
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TapRaycasts)->ArgName("batched")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Meshes and triangle trees of 200 wire segments, made from nothing (no shared meshes left over).
void BM_BuildWireColliders(benchmark::State& state) {
    fl::Log::setStdout(false);
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<fl::World>();
        state.ResumeTiming();
        buildWires(*world);
        world->service<fl::PhysicsWorld>().sync();
        benchmark::DoNotOptimize(world->service<fl::PhysicsWorld>().colliderCount());
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWires);
}
BENCHMARK(BM_BuildWireColliders)->Unit(benchmark::kMillisecond);

// A frame with the wires and the camera rig's contact sphere moving over the bomb: the sync of every
// collider, plus the contact test.
void BM_PhysicsStep(benchmark::State& state) {
    fl::Log::setStdout(false);
    fl::World world;
    buildWires(world);
    fl::GameObject* rig = world.createObject("Rig");
    auto* sphere = rig->addComponent<fl::SphereCollider>();
    sphere->radius = 0.3f;
    sphere->reportsContacts = true;
    world.step(1.0f / 60.0f);
    float x = 0.0f;
    for (auto _ : state) {
        x = x > 2.0f ? -2.0f : x + 0.01f;
        rig->transform().setLocalPosition({x, 0, 0.2f});
        world.step(1.0f / 60.0f);
    }
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

} // namespace
