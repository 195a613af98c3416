// Render data: materials and their files, mesh renderers' shared and own materials, lights, particle
// systems, animators and world-space text labels, built from real scene and asset files.

#include <algorithm>
#include <filesystem>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/Animator.h"
#include "platform/Engine.h"
#include "platform/Light.h"
#include "platform/Material.h"
#include "platform/Mesh.h"
#include "platform/MeshRenderer.h"
#include "platform/ParticleSystem.h"
#include "platform/Resources.h"
#include "platform/TextLabel.h"
#include "support/TestContent.h"

namespace {

// Builds a small world from files written to a temporary folder, then checks what rendering would
// read from it: which material objects are shared or copied, what the render list holds, and the
// state of particles and animated objects after a number of fixed steps. Most tests use one
// fixture whose scene is loaded before the body runs; tests of broken input make their own world,
// so that their error counts start at zero. Time moves only through world.step(), so expected
// values follow from counting frames at 60 per second. Errors are checked twice, by the world's
// counter and by the text in the captured log.
constexpr float kFrame = 1.0f / 60.0f;

// A bomb-like scene: two wires sharing their materials, a glowing screen, an LED with its halo, a label,
// an explosion burst and an animated button.
const char* kScene = R"({"objects": [
  {"name": "Bomb", "position": [0, 1, 0], "children": [
    {"name": "Wire_1", "components": [{"type": "MeshFilter", "fields": {"shape": "box"}}, {"type": "MeshRenderer", "fields": {"materials": ["materials/red.json", "materials/blue.json"]}}]},
    {"name": "Wire_2", "components": [{"type": "MeshRenderer", "fields": {"materials": ["materials/red.json", "materials/blue.json"]}}]},
    {"name": "Screen", "components": [{"type": "MeshRenderer", "fields": {"materials": ["materials/glow.json"], "castShadows": false}}]},
    {"name": "Led", "rotation": [0, 90, 0], "components": [{"type": "Light", "fields": {"type": 2, "color": [1, 0, 0], "intensity": 2, "range": 0.3, "spotAngle": 40}}],
     "children": [{"name": "Halo", "components": [{"type": "Light", "fields": {"halo": true, "haloSize": 0.05}}]}]},
    {"name": "display_text", "components": [{"type": "TextLabel", "fields": {"text": "11:45 07", "fontSize": 20, "characterSize": 0.05, "alignment": 1, "color": [0, 1, 0]}}]},
    {"name": "Boom", "position": [2, 0, 0], "components": [{"type": "ParticleSystem", "fields":
      {"looping": false, "duration": 0.1, "emissionRate": 0, "burstCount": 50, "lifetime": 1, "speed": 2, "playOnAwake": false}}]},
    {"name": "Fountain", "components": [{"type": "ParticleSystem", "fields":
      {"emissionRate": 60, "lifetime": 0.5, "maxParticles": 100, "playOnAwake": true}}]},
    {"name": "Button", "position": [5, 0, 0], "components": [{"type": "Animator", "fields": {"clips": ["animations/press.json"]}}],
     "children": [{"name": "Cap"}]},
    {"name": "Spinner", "components": [{"type": "Animator", "fields": {"defaultClip": "animations/spin.json", "clips": ["animations/press.json"]}}],
     "children": [{"name": "Cap"}]}
  ]}
]})";

class RenderDataTest : public ::testing::Test {
protected:
    // The files have to exist before the scene is loaded, since the scene refers to them by path.
    void SetUp() override {
        content.file("materials/red.json", R"({"color": [0.8, 0.1, 0.1], "smoothness": 0.6})");
        content.file("materials/blue.json", R"({"color": [0.1, 0.1, 0.8]})");
        content.file("materials/glow.json", R"({"color": [0.1, 0.3, 0.1], "emission": [0.5, 2, 0.5], "keywords": ["_EMISSION"]})");
        content.file("materials/highlight.json", R"({"color": [1, 1, 0, 0.5], "transparent": true})");
        // The content is not an image, yet a material naming this file reads without an error, so
        // here the file only has to exist.
        content.file("textures/wire.png", "not really a png");
        // One second: the object moves, turns and grows; its child goes off for the middle half.
        content.file("animations/press.json", R"({"name": "Press", "duration": 1, "trigger": "Active", "tracks": [
            {"position": [[0, [0, 0, 0]], [1, [2, 4, 6]]], "rotation": [[0, [0, 0, 0]], [1, [0, 90, 0]]],
             "scale": [[0, [1, 1, 1]], [1, [3, 3, 3]]]},
            {"path": "Cap", "active": [[0.25, false], [0.75, true]]}]})");
        content.file("animations/spin.json", R"({"duration": 2, "loop": true, "tracks": [{"rotation": [[0, [0, 0, 0]], [2, [0, 360, 0]]]}]})");
        content.scene("Bomb", kScene);
        // A fatal failure in SetUp() makes the test body be skipped, so tests can rely on the
        // scene being there.
        ASSERT_TRUE(world.loadSceneNow("Bomb")) << world.lastLoadError();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(kFrame);
    }
    // The path must name an object of the scene, because the result of the lookup is used without
    // a check.
    fl::MeshRenderer* renderer(const char* path) { return world.findPath(path)->getComponent<fl::MeshRenderer>(); }
    std::shared_ptr<fl::Material> asset(const char* path) { return world.service<fl::MaterialLibrary>().get(path); }

    // The order of these members matters: the log is capturing before the world is built, and the
    // world is built from the content folder. Destruction runs the other way, so the world goes
    // while its files still exist.
    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
};

// Compares with a small tolerance, because the positions are sums of many float steps.
void expectVec(const fl::Vec3& got, const fl::Vec3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

// ---------------------------------------------------------------- materials

TEST(MaterialTest, EmissionAppliesOnlyWithItsKeyword) {
    fl::Material m("screen");
    m.setEmission({0.5f, 2.0f, 0.5f, 1.0f});
    EXPECT_FALSE(m.isKeywordEnabled("_EMISSION"));
    EXPECT_EQ(m.appliedEmission(), fl::Color(0, 0, 0, 1));

    // Enabling a keyword twice keeps one entry, and the list comes back sorted: "_ALPHA" was added
    // last but stands first.
    m.enableKeyword("_EMISSION");
    m.enableKeyword("_EMISSION");
    m.enableKeyword("_ALPHA");
    EXPECT_TRUE(m.isKeywordEnabled(fl::kEmissionKeyword));
    EXPECT_EQ(m.keywords(), (std::vector<std::string>{"_ALPHA", "_EMISSION"}));
    EXPECT_EQ(m.appliedEmission(), fl::Color(0.5f, 2.0f, 0.5f, 1.0f));

    // The version counts real changes only, so it can tell a reader whether anything has to be
    // updated. Of the two calls that follow, one raises it.
    const uint64_t before = m.version();
    m.disableKeyword("_EMISSION");
    m.disableKeyword("_EMISSION");  // already off: no change
    EXPECT_EQ(m.version(), before + 1);
    EXPECT_EQ(m.appliedEmission(), fl::Color(0, 0, 0, 1));
    EXPECT_EQ(m.emission(), fl::Color(0.5f, 2.0f, 0.5f, 1.0f));  // the colour is kept for when it comes back on
}

TEST_F(RenderDataTest, MaterialFilesAreReadOnceAndShared) {
    auto glow = asset("materials/glow.json");
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->name(), "materials/glow.json");
    EXPECT_EQ(glow->color(), fl::Color(0.1f, 0.3f, 0.1f, 1.0f));
    EXPECT_TRUE(glow->isKeywordEnabled("_EMISSION"));
    EXPECT_EQ(glow->appliedEmission(), fl::Color(0.5f, 2.0f, 0.5f, 1.0f));
    EXPECT_FLOAT_EQ(asset("materials/red.json")->smoothness(), 0.6f);
    EXPECT_TRUE(asset("materials/highlight.json")->transparent());
    // The scene's renderers hold the same objects the library hands out.
    EXPECT_EQ(renderer("Bomb/Screen")->sharedMaterial(), glow);
    EXPECT_EQ(renderer("Bomb/Wire_1")->sharedMaterial(1), renderer("Bomb/Wire_2")->sharedMaterial(1));
    // An empty path means no material and is not counted as an error.
    EXPECT_EQ(world.service<fl::MaterialLibrary>().get(""), nullptr);
    EXPECT_EQ(world.errorCount(), 0);

    // Unloading unused assets keeps what renderers hold and forgets the rest.
    auto& library = world.service<fl::MaterialLibrary>();
    // Glow is held in two places, by the Screen renderer and by the local pointer. Both have to
    // let go before it counts as unused, hence the destroy and the reset below.
    const size_t held = library.size();
    world.destroy(world.findPath("Bomb/Screen"));
    glow.reset();
    EXPECT_GE(fl::Resources::unloadUnused(world), 2u);  // glow, and highlight that nobody took
    EXPECT_EQ(library.size(), held - 2);
    // Getting the same object back shows that red stayed in the library and was not dropped and
    // read anew.
    EXPECT_EQ(renderer("Bomb/Wire_1")->sharedMaterial(), asset("materials/red.json"));
}

TEST_F(RenderDataTest, BrokenMaterialFilesNameFileAndFieldAndFallBackToMagenta) {
    struct Case {
        const char* text;
        const char* field;  // what the message must name besides the file
    };
    const Case cases[] = {
        {R"({"color": "red"})", "color: expected 3 or 4 numbers"},
        {R"({"color": [1, 2, 0]})", "color: expected 3 or 4 numbers from 0 to 1"},
        {R"({"emission": [1]})", "emission: expected"},
        {R"({"texture": "textures/missing.png"})", "texture: asset not found: textures/missing.png"},
        {R"({"texture": "../outside.png"})", "texture: asset path must stay inside"},
        {R"({"keywords": ["_EMISSION", 3]})", "keywords: expected a list of strings"},
        {R"({"tiling": [4]})", "tiling: expected 2 numbers above 0"},
        {R"({"tiling": [1, 0]})", "tiling: expected 2 numbers above 0 and at most 10000, got [1,0]"},
        {R"({"tiling": "12"})", "tiling: expected 2 numbers above 0"},
        {R"({"metallic": 2})", "metallic: expected a number from 0 to 1"},
        {R"({"transparent": 1})", "transparent: expected true or false"},
        {R"({"shiny": true})", "shiny: unknown key of a material"},
        {R"({"color": [1, 0, 0])", ":1:20: malformed JSON"},
        {R"([1, 2])", "expected an object of material settings"},
    };
    auto& library = world.service<fl::MaterialLibrary>();
    int n = 0;
    for (const Case& c : cases) {
        // Every case gets a path of its own, because the library remembers a failed path and would
        // answer with the earlier fallback without reading again.
        const std::string path = "materials/broken_" + std::to_string(n++) + ".json";
        content.file(path, c.text);
        log.clear();
        const int errors = world.errorCount();
        // The second argument says who asked; it appears in the message as "(material of ...)", so
        // a bad file can be traced to its user.
        auto m = library.get(path, "Bomb/Wire_1:MeshRenderer");
        ASSERT_NE(m, nullptr) << c.text;
        EXPECT_EQ(m->color(), fl::Color(1, 0, 1, 1)) << c.text;
        EXPECT_TRUE(library.failed(path));
        // Exactly one error for each file, however the reading fails.
        EXPECT_EQ(world.errorCount(), errors + 1) << c.text;
        const std::string file = content.content().asset(path).string();
        EXPECT_TRUE(log.contains(file)) << c.text;
        EXPECT_TRUE(log.contains(c.field)) << c.text << "\n" << (log.lines().empty() ? "" : log.lines().back());
        EXPECT_TRUE(log.contains("(material of Bomb/Wire_1:MeshRenderer)")) << c.text;
        // Asked again: the same fallback, no second report.
        EXPECT_EQ(library.get(path), m);
        EXPECT_EQ(world.errorCount(), errors + 1);
    }
    // A good file with a texture that exists reads fine.
    content.file("materials/textured.json", R"({"texture": "textures/wire.png", "tiling": [1, 12.5]})");
    EXPECT_EQ(library.get("materials/textured.json")->texture().path, "textures/wire.png");
    EXPECT_EQ(library.get("materials/textured.json")->tiling(), fl::Vec2(1.0f, 12.5f));
    EXPECT_FALSE(library.failed("materials/textured.json"));
    // A file that does not mention tiling gets 1 by 1.
    EXPECT_EQ(asset("materials/red.json")->tiling(), fl::Vec2(1.0f, 1.0f));
}

TEST(MaterialSceneTest, ARendererWithBrokenOrMissingMaterialsReportsItsObjectOnce) {
    fl::LogCapture log{true};
    fltest::TempContent content;
    content.file("materials/bad.json", R"({"color": [1, 0]})");
    content.scene("S", R"({"objects": [{"name": "Bomb", "children": [
        {"name": "A", "components": [{"type": "MeshRenderer", "fields": {"materials": ["materials/bad.json", "materials/none.json", ""]}}]},
        {"name": "B", "components": [{"type": "MeshRenderer", "fields": {"materials": ["materials/bad.json"]}}]}]}]})");
    fl::World world{content.content()};
    ASSERT_TRUE(world.loadSceneNow("S"));
    // Renderers A and B both use bad.json, but the second request is answered with the remembered
    // fallback and reports nothing.
    EXPECT_EQ(world.errorCount(), 2);  // one per broken file, not one per user
    EXPECT_TRUE(log.contains(content.content().asset("materials/bad.json").string() + ": color: expected 3 or 4 numbers"));
    EXPECT_TRUE(log.contains(content.content().asset("materials/none.json").string() + ": material file not found"));
    EXPECT_TRUE(log.contains("(material of Bomb/A:MeshRenderer)"));

    auto* a = world.findPath("Bomb/A")->getComponent<fl::MeshRenderer>();
    // Broken and empty entries keep their places in the list, so slot numbers still match the
    // scene file.
    ASSERT_EQ(a->sharedMaterials().size(), 3u);
    EXPECT_EQ(a->sharedMaterial(0)->color(), fl::Color(1, 0, 1, 1));
    EXPECT_EQ(a->sharedMaterial(1)->color(), fl::Color(1, 0, 1, 1));
    EXPECT_EQ(a->sharedMaterial(2), nullptr);  // an empty entry is an empty slot
    // Asking for an own copy of an empty slot gives null; nothing is created.
    EXPECT_EQ(a->material(2), nullptr);
    // Both users of the broken file share a single fallback object.
    EXPECT_EQ(world.findPath("Bomb/B")->getComponent<fl::MeshRenderer>()->sharedMaterial(), a->sharedMaterial(0));
    // Running a frame must not report the same files again.
    world.step(kFrame);
    EXPECT_EQ(world.errorCount(), 2);
}

// ---------------------------------------------------------------- mesh renderers

TEST_F(RenderDataTest, OwnMaterialsAreCopiesThatLeaveTheSharedOneAndOtherRenderersAlone) {
    auto* r1 = renderer("Bomb/Wire_1");
    auto* r2 = renderer("Bomb/Wire_2");
    auto red = asset("materials/red.json");
    auto blue = asset("materials/blue.json");
    ASSERT_EQ(r1->sharedMaterial(0), red);
    ASSERT_EQ(r2->sharedMaterial(0), red);

    // The first request copies the shared material and puts the copy into the slot. From then on
    // sharedMaterial(0) also returns the copy, while the asset and the other renderer keep the
    // original.
    auto own = r1->material(0);
    ASSERT_NE(own, red);
    EXPECT_EQ(own->name(), "materials/red.json (instance)");
    EXPECT_EQ(own->color(), red->color());
    own->setColor({0, 0, 0, 1});
    EXPECT_EQ(r1->material(0), own);  // copied once, then kept
    EXPECT_EQ(r1->sharedMaterial(0), own);
    EXPECT_EQ(red->color(), fl::Color(0.8f, 0.1f, 0.1f, 1.0f));
    EXPECT_EQ(r2->sharedMaterial(0), red);
    EXPECT_EQ(r1->sharedMaterial(1), blue);  // only the asked slot was copied

    // The list of own materials copies the rest; the last one darkens without touching the asset.
    const auto& mats = r1->materials();
    ASSERT_EQ(mats.size(), 2u);
    EXPECT_EQ(mats[0], own);
    EXPECT_NE(mats[1], blue);
    mats.back()->setColor({1, 1, 1, 1});
    EXPECT_EQ(blue->color(), fl::Color(0.1f, 0.1f, 0.8f, 1.0f));
    EXPECT_EQ(r2->sharedMaterial(1)->color(), blue->color());
}

TEST_F(RenderDataTest, SwitchingEmissionOffOnOneScreenKeepsTheAssetGlowing) {
    auto* screen = renderer("Bomb/Screen");
    auto& last = screen->materials().back();
    last->setColor({0, 0, 0, 1});
    last->disableKeyword("_EMISSION");
    // The slot now holds the renderer's own copy, so the shared accessor shows the switched-off
    // emission while the asset keeps its glow.
    EXPECT_EQ(screen->sharedMaterial()->appliedEmission(), fl::Color(0, 0, 0, 1));
    EXPECT_EQ(asset("materials/glow.json")->appliedEmission(), fl::Color(0.5f, 2.0f, 0.5f, 1.0f));
}

TEST_F(RenderDataTest, SetMaterialsTakesListsOfTwoAndFour) {
    auto* r = renderer("Bomb/Wire_1");
    auto h = asset("materials/highlight.json");
    // Own copies made before the highlight stay the renderer's own through it.
    auto m0 = r->material(0);
    auto m1 = r->material(1);

    // The two own copies move from slots 0 and 1 to slots 2 and 3.
    r->setMaterials({h, h, r->sharedMaterial(0), r->sharedMaterial(1)});
    ASSERT_EQ(r->sharedMaterials().size(), 4u);
    EXPECT_EQ(r->sharedMaterial(0), h);
    EXPECT_EQ(r->sharedMaterial(1), h);
    EXPECT_EQ(r->sharedMaterial(2), m0);
    EXPECT_EQ(r->sharedMaterial(3), m1);
    // Being an own copy belongs to the material and not to the slot, so no second copy is made
    // after the move. Otherwise a change made through m0 would no longer reach what is drawn.
    EXPECT_EQ(r->material(2), m0);

    // `cur` refers to the renderer's own list, which the next call replaces. The braces copy the
    // two pointers before the call starts, so nothing is read from the list while it changes.
    const auto& cur = r->sharedMaterials();
    r->setMaterials({cur[2], cur[3]});
    ASSERT_EQ(r->sharedMaterials().size(), 2u);
    EXPECT_EQ(r->material(0), m0);
    EXPECT_EQ(r->material(1), m1);

    // The whole-list form, and a single material (a display segment lit).
    r->setMaterials(std::vector<std::shared_ptr<fl::Material>>{h, h, m0, m1});
    EXPECT_EQ(r->sharedMaterials().size(), 4u);
    r->setMaterials({h});
    ASSERT_EQ(r->sharedMaterials().size(), 1u);
    EXPECT_EQ(r->sharedMaterial(), h);
    // A slot past the end gives null from both accessors, not an error.
    EXPECT_EQ(r->sharedMaterial(1), nullptr);
    EXPECT_EQ(r->material(1), nullptr);
}

TEST_F(RenderDataTest, TheRenderListHoldsWhatIsCreatedUntilItIsDestroyed) {
    auto& list = world.service<fl::RenderList>();
    // Wire_1, Wire_2 and Screen have renderers; the two lights are Led and its child Halo. Boom is
    // listed among the particle systems although it is not playing.
    EXPECT_EQ(list.meshRenderers().size(), 3u);
    EXPECT_EQ(list.lights().size(), 2u);
    EXPECT_EQ(list.particleSystems().size(), 2u);
    ASSERT_EQ(list.textLabels().size(), 1u);
    EXPECT_EQ(list.textLabels()[0]->gameObject().name(), "display_text");
    auto* r2 = renderer("Bomb/Wire_2");
    EXPECT_FALSE(renderer("Bomb/Screen")->castShadows);
    EXPECT_TRUE(r2->receiveShadows);
    // Wire_2 has no MeshFilter in the scene, and a renderer without one answers null.
    EXPECT_EQ(r2->meshFilter(), nullptr);
    EXPECT_EQ(renderer("Bomb/Wire_1")->meshFilter(), world.findPath("Bomb/Wire_1")->getComponent<fl::MeshFilter>());
    EXPECT_NE(renderer("Bomb/Wire_1")->meshFilter(), nullptr);

    world.destroy(world.findPath("Bomb/Wire_2"));
    // Destroying Led takes its child Halo along, so the light count falls from 2 to 0.
    world.destroy(world.findPath("Bomb/Led"));
    EXPECT_EQ(list.meshRenderers().size(), 2u);
    EXPECT_EQ(list.lights().size(), 0u);
    // The pointer is only compared and not followed, as its object was destroyed above.
    EXPECT_EQ(std::count(list.meshRenderers().begin(), list.meshRenderers().end(), r2), 0);
    ASSERT_TRUE(world.loadSceneNow("Bomb"));
    // Three and not five: the two renderers still standing left the list when the scene was loaded
    // again.
    EXPECT_EQ(list.meshRenderers().size(), 3u);
}

// ---------------------------------------------------------------- lights and labels

TEST_F(RenderDataTest, LightsAndLabelsAreTheSceneData) {
    auto* led = world.findPath("Bomb/Led")->getComponent<fl::Light>();
    auto* halo = world.findPath("Bomb/Led/Halo")->getComponent<fl::Light>();
    // The scene stores the type as the number 2. Halo names no type and comes out as a point light
    // below.
    EXPECT_EQ(led->lightType(), fl::LightType::Spot);
    EXPECT_EQ(led->color, fl::Color(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(led->intensity, 2.0f);
    EXPECT_FLOAT_EQ(led->range, 0.3f);
    EXPECT_FLOAT_EQ(led->spotAngle, 40.0f);
    expectVec(led->direction(), {-1, 0, 0});  // turned 90 degrees about y, forward -z becomes -x
    EXPECT_EQ(halo->lightType(), fl::LightType::Point);
    EXPECT_TRUE(halo->halo);
    EXPECT_FLOAT_EQ(halo->haloSize, 0.05f);
    EXPECT_FALSE(halo->shadows);

    auto* label = world.findPath("Bomb/display_text")->getComponent<fl::TextLabel>();
    EXPECT_EQ(label->text, "11:45 07");
    // The scene's alignment number 1 means centred.
    EXPECT_EQ(label->textAlignment(), fl::TextAlignment::Center);
    EXPECT_EQ(label->color, fl::Color(0, 1, 0, 1));
    // Font size 20 times character size 0.05 is 1, and the line height is a tenth of that.
    EXPECT_FLOAT_EQ(label->lineHeight(), 0.1f);
    EXPECT_TRUE(label->font.empty());
    // The operation a timeline signal or control calls by name.
    fl::Registry::global().find<fl::TextLabel>()->operation("SetText")->call(*label, std::string("Test complete."));
    EXPECT_EQ(label->text, "Test complete.");
}

TEST(LightTest, UnknownTypesAndAlignmentsAreReported) {
    fl::LogCapture log{true};
    fltest::TempContent content;
    // Both numbers lie outside the known kinds. The components still load, and each one reports
    // its own field.
    content.scene("S", R"({"objects": [{"name": "L", "components": [{"type": "Light", "fields": {"type": 7}},
                                                                    {"type": "TextLabel", "fields": {"alignment": 3}}]}]})");
    fl::World world{content.content()};
    ASSERT_TRUE(world.loadSceneNow("S"));
    EXPECT_EQ(world.errorCount(), 2);
    EXPECT_TRUE(log.contains("L:Light: type: 7 is no light type"));
    EXPECT_TRUE(log.contains("L:TextLabel: alignment: 3 is no alignment"));
    // An unknown type falls back to a point light, so code that draws lights gets a valid kind.
    EXPECT_EQ(world.find("L")->getComponent<fl::Light>()->lightType(), fl::LightType::Point);
}

// ---------------------------------------------------------------- particles

TEST_F(RenderDataTest, ABurstLivesItsLifetimeAndThenTheSystemStops) {
    auto* boom = world.findPath("Bomb/Boom")->getComponent<fl::ParticleSystem>();
    // The scene sets playOnAwake to false, so a frame alone must not start anything.
    frames(1);
    EXPECT_FALSE(boom->isPlaying());
    EXPECT_EQ(boom->particleCount(), 0);

    // The burst appears inside play() itself, before any step runs.
    boom->play();
    EXPECT_TRUE(boom->isPlaying());
    EXPECT_EQ(boom->particleCount(), 50);
    // 30 frames are half a second: the 0.1 s cycle has ended, but the particles have half of their
    // 1 s lifetime left.
    frames(30);
    EXPECT_EQ(boom->particleCount(), 50);
    EXPECT_FALSE(boom->isEmitting());  // the 0.1 s cycle is over
    // After a cycle runs out by itself, the system counts as playing until its last particle is
    // gone.
    EXPECT_TRUE(boom->isPlaying());
    // Half a second at 2 units per second from the object's world position.
    for (const fl::Particle& p : boom->particles()) EXPECT_NEAR(glm::length(p.position - fl::Vec3(2, 1, 0)), 1.0f, 1e-3f);

    // Together with the 30 before, these make 65 frames or about 1.08 s, just past the lifetime.
    frames(35);  // past 1 s
    EXPECT_EQ(boom->particleCount(), 0);
    EXPECT_FALSE(boom->isPlaying());

    // Two plays 0.3 s apart: two bursts alive at once.
    boom->play();
    // 18 frames are the 0.3 s between the two plays.
    frames(18);
    boom->play();
    EXPECT_EQ(boom->playCount(), 3);
    // Playing again adds a burst and leaves the live particles alone.
    EXPECT_EQ(boom->particleCount(), 100);
    // The first burst is now 68 frames old, about 1.13 s, and has died; the second is 50 frames
    // old, about 0.83 s, and still lives.
    frames(50);  // the first burst is gone, the second lives on
    EXPECT_EQ(boom->particleCount(), 50);
}

TEST_F(RenderDataTest, ARateKeepsAsManyAsItEmitsInALifetime) {
    auto* fountain = world.findPath("Bomb/Fountain")->getComponent<fl::ParticleSystem>();
    EXPECT_TRUE(fountain->isPlaying());  // played on awake
    // Two seconds are four lifetimes, long enough for births and deaths to balance.
    frames(120);
    EXPECT_NEAR(fountain->particleCount(), 30, 1);  // 60 per second, half a second each
    EXPECT_TRUE(fountain->isPlaying());

    fountain->stop();
    // Unlike a cycle that runs out, stop() ends the playing state at once, even with particles
    // still alive.
    EXPECT_FALSE(fountain->isPlaying());
    EXPECT_GT(fountain->particleCount(), 0);  // the live ones finish their lifetime
    // 31 frames are about 0.52 s, just over the 0.5 s lifetime, so even the youngest particle is
    // gone.
    frames(31);
    EXPECT_EQ(fountain->particleCount(), 0);

    // emit() adds particles directly and works while the system is stopped.
    fountain->emit(5);
    EXPECT_EQ(fountain->particleCount(), 5);
    // With 5 alive and room for 100, a request for 500 is cut to the 95 that fit.
    fountain->emit(500);
    EXPECT_EQ(fountain->particleCount(), 100);  // maxParticles
    fountain->clear();
    EXPECT_EQ(fountain->particleCount(), 0);
}

TEST_F(RenderDataTest, ALoopingSystemBurstsAtEveryCycle) {
    fl::GameObject* o = world.createObject("Sparks");
    auto* sparks = o->addComponent<fl::ParticleSystem>();
    // Stopped while the fields are set, so that play() starts a first cycle that uses them.
    sparks->stop();
    sparks->emissionRate = 0.0f;
    sparks->burstCount = 4;
    sparks->duration = 0.5f;
    // Far longer than the test runs, so the count adds up all bursts and no deaths.
    sparks->lifetime = 10.0f;
    sparks->play();
    EXPECT_EQ(sparks->particleCount(), 4);
    // Cycles begin at 0, 0.5 and 1.0 s, giving 3 times 4 particles. The 61st frame goes past 1.0
    // s, so rounding in the summed steps cannot hide the last burst.
    frames(61);  // two cycles begin within the next second
    EXPECT_EQ(sparks->particleCount(), 12);
    EXPECT_TRUE(sparks->isPlaying());
}

// ---------------------------------------------------------------- animators

TEST_F(RenderDataTest, ATriggerPlaysItsClipWithKeysInterpolated) {
    fl::GameObject* button = world.findPath("Bomb/Button");
    fl::GameObject* cap = world.findPath("Bomb/Button/Cap");
    auto* anim = button->getComponent<fl::Animator>();
    frames(2);
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_EQ(anim->stateName(), "");
    expectVec(button->transform().localPosition(), {5, 0, 0});  // untouched without a clip

    anim->setTrigger("Active");
    // Setting a trigger only records it; nothing moves until the next step.
    EXPECT_TRUE(anim->hasPendingTrigger());
    frames(1);  // taken at the step: the clip starts at 0
    EXPECT_TRUE(anim->isPlaying());
    EXPECT_EQ(anim->stateName(), "Press");
    EXPECT_FLOAT_EQ(anim->normalizedTime(), 0.0f);
    // The keys give the local position itself and not an offset, so the button jumps from x = 5 to
    // 0.
    expectVec(button->transform().localPosition(), {0, 0, 0});
    expectVec(button->transform().localScale(), {1, 1, 1});
    // Before its first key at 0.25 s the cap keeps the state it had.
    EXPECT_TRUE(cap->activeSelf());

    frames(30);
    // 30 frames are 0.5 s of a 1 s clip, so each track is half way: position (1, 2, 3) and scale
    // 2.
    EXPECT_NEAR(anim->normalizedTime(), 0.5f, 1e-4f);
    expectVec(button->transform().localPosition(), {1, 2, 3});
    expectVec(button->transform().localScale(), {2, 2, 2});
    // A quaternion and its negative describe the same turn, so the absolute dot product is
    // compared with 1.
    EXPECT_NEAR(std::abs(glm::dot(button->transform().localRotation(), fl::quatFromEuler({0, 45, 0}))), 1.0f, 1e-5f);
    EXPECT_FALSE(cap->activeSelf());  // off from 0.25 to 0.75

    // 61 frames after the start are about 1.02 s; the time stops at the end of the clip and the
    // clip's name stays.
    frames(31);  // past the end: it holds the last pose
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_EQ(anim->stateName(), "Press");
    EXPECT_FLOAT_EQ(anim->normalizedTime(), 1.0f);
    expectVec(button->transform().localPosition(), {2, 4, 6});
    expectVec(button->transform().localScale(), {3, 3, 3});
    EXPECT_NEAR(std::abs(glm::dot(button->transform().localRotation(), fl::quatFromEuler({0, 90, 0}))), 1.0f, 1e-5f);
    EXPECT_TRUE(cap->activeSelf());

    // Fired again, it starts over.
    anim->setTrigger("Active");
    frames(1);
    EXPECT_TRUE(anim->isPlaying());
    expectVec(button->transform().localPosition(), {0, 0, 0});
}

TEST_F(RenderDataTest, UnknownTriggersAreIgnoredQuietly) {
    auto* anim = world.findPath("Bomb/Button")->getComponent<fl::Animator>();
    frames(1);
    // Drops what was logged so far, so the empty log below speaks for the triggers alone.
    log.clear();
    anim->setTrigger("Explode");
    anim->setTrigger("");
    // Neither name belongs to a clip of this animator, so nothing is queued for the step.
    EXPECT_FALSE(anim->hasPendingTrigger());
    frames(3);
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_EQ(world.errorCount(), 0);
    EXPECT_TRUE(log.lines().empty());

    // A trigger taken back before the step does nothing either.
    anim->setTrigger("Active");
    anim->resetTrigger("Active");
    frames(1);
    EXPECT_FALSE(anim->isPlaying());
}

TEST_F(RenderDataTest, TheDefaultClipLoopsUntilATriggerTakesOver) {
    fl::GameObject* spinner = world.findPath("Bomb/Spinner");
    auto* anim = spinner->getComponent<fl::Animator>();
    frames(1);
    EXPECT_EQ(anim->stateName(), "spin");  // named after its file
    EXPECT_TRUE(anim->isPlaying());
    EXPECT_FLOAT_EQ(anim->time(), 0.0f);  // a clip shows its first pose in the step that starts it
    // 150 frames are 2.5 s, which wraps to 0.5 s in the 2 s loop. That is 0.25 of the clip, and a
    // quarter of 360 degrees is 90.
    frames(150);  // 2.5 s into a 2 s loop
    EXPECT_NEAR(anim->normalizedTime(), 0.25f, 1e-3f);
    EXPECT_NEAR(std::abs(glm::dot(spinner->transform().localRotation(), fl::quatFromEuler({0, 90, 0}))), 1.0f, 1e-4f);

    // The trigger replaces a looping clip in the next step, without waiting for the loop to end.
    anim->setTrigger("Active");
    frames(1);
    EXPECT_EQ(anim->stateName(), "Press");
    // By name, at once.
    anim->play("spin");
    EXPECT_EQ(anim->stateName(), "spin");
    EXPECT_FLOAT_EQ(anim->time(), 0.0f);
    // A name that matches no clip leaves the current one running.
    anim->play("nothing");
    EXPECT_EQ(anim->stateName(), "spin");
}

TEST(AnimatorTest, BrokenClipsAndMissingTargetsNameFileFieldAndObject) {
    fl::LogCapture log{true};
    fltest::TempContent content;
    struct Case {
        const char* text;
        const char* field;
    };
    const Case cases[] = {
        {R"({"duration": -1})", "duration: expected seconds"},
        {R"({"loop": "yes"})", "loop: expected true or false"},
        {R"({"tracks": [{"position": [[0, [1, 2]]]}]})", "tracks[0].position[0]: expected [time, [x, y, z]]"},
        {R"({"tracks": [{"scale": [[1, [1, 1, 1]], [0.5, [2, 2, 2]]]}]})", "tracks[0].scale[1]: key time 0.5 is negative or before"},
        {R"({"tracks": [{"active": [[0, 1]]}]})", "tracks[0].active[0]: expected [time, true or false]"},
        {R"({"tracks": [{"colour": []}]})", "tracks[0].colour: unknown key of a track"},
        {R"({"speed": 2})", "speed: unknown key of a clip"},
        {R"({"tracks": [)", "malformed JSON"},
    };
    // Every broken clip gets an object of its own, O0, O1 and so on, so that a message can be tied
    // to its animator.
    std::string objects;
    for (size_t i = 0; i < std::size(cases); ++i) {
        content.file("animations/bad_" + std::to_string(i) + ".json", cases[i].text);
        if (i) objects += ",";
        // The raw strings stop where the index goes in: for i = 0 this makes an object O0 whose
        // animator lists animations/bad_0.json.
        objects += R"({"name": "O)" + std::to_string(i) + R"(", "components": [{"type": "Animator", "fields": {"clips": ["animations/bad_)" +
                   std::to_string(i) + R"(.json"]}}]})";
    }
    // One track names an object that is not in the scene, the other moves the animator's own
    // object and is valid.
    content.file("animations/lost.json", R"({"trigger": "Go", "duration": 1, "tracks": [{"path": "Lid/Screw_9", "active": [[0, false]]}, {"position": [[0, [1, 1, 1]]]}]})");
    objects += R"(, {"name": "Bomb", "components": [{"type": "Animator", "fields": {"clips": ["animations/lost.json", "animations/gone.json"]}}],
                 "children": [{"name": "Lid"}]})";
    content.scene("S", R"({"objects": [)" + objects + "]}");
    fl::World world{content.content()};
    ASSERT_TRUE(world.loadSceneNow("S"));
    world.step(kFrame);  // clips are read when the animators start

    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string file = content.content().asset("animations/bad_" + std::to_string(i) + ".json").string();
        bool found = false;
        // File, field and object have to be in the same line; three separate searches could be
        // satisfied by messages about different clips.
        for (auto& line : log.lines())
            if (line.find(file) != std::string::npos && line.find(cases[i].field) != std::string::npos &&
                line.find("(clip of O" + std::to_string(i) + ":Animator)") != std::string::npos)
                found = true;
        EXPECT_TRUE(found) << cases[i].text;
    }
    EXPECT_TRUE(log.contains(content.content().asset("animations/gone.json").string() + ": animation clip not found"));
    EXPECT_TRUE(log.contains("animations/lost.json: tracks[0].path: no object \"Lid/Screw_9\" below \"Bomb\" (Bomb:Animator)"));
    // One error for each broken clip, plus one for the missing target and one for the missing clip
    // file.
    EXPECT_EQ(world.errorCount(), static_cast<int>(std::size(cases)) + 2);

    // The clip still plays on the targets it found.
    auto* anim = world.find("Bomb")->getComponent<fl::Animator>();
    anim->setTrigger("Go");
    world.step(kFrame);
    // A single key holds for the whole clip, so the position is (1, 1, 1) from the first step.
    expectVec(world.find("Bomb")->transform().localPosition(), {1, 1, 1});
    // Playing the clip does not report the missing target again.
    EXPECT_EQ(world.errorCount(), static_cast<int>(std::size(cases)) + 2);
}

TEST(AnimatorTest, KeysHoldOutsideTheirRangeAndStepForActivation) {
    // Two keys share time 1.0, which makes a jump. Before it, 0.75 lies half way from 0 to 10 and
    // gives 5; at 1.0 the later key wins with 20; and 1.5 lies half way from 20 to 40 and gives
    // 30. Times outside the keys hold the first or last value.
    const std::vector<fl::VectorKey> keys = {{0.5f, {0, 0, 0}}, {1.0f, {10, 0, 0}}, {1.0f, {20, 0, 0}}, {2.0f, {40, 0, 0}}};
    const std::pair<float, float> table[] = {{0.0f, 0}, {0.5f, 0}, {0.75f, 5}, {1.0f, 20}, {1.5f, 30}, {2.0f, 40}, {3.0f, 40}};
    for (auto [t, x] : table) EXPECT_NEAR(fl::sampleKeys(keys, t).x, x, 1e-5f) << t;
    // Without any keys the result is the zero vector.
    EXPECT_EQ(fl::sampleKeys(std::vector<fl::VectorKey>{}, 1.0f), fl::Vec3(0.0f));

    const std::vector<fl::ActiveKey> active = {{0.25f, false}, {0.75f, true}};
    // The third argument is the state to report while no key has been reached yet.
    EXPECT_TRUE(fl::sampleKeys(active, 0.0f, true));
    EXPECT_FALSE(fl::sampleKeys(active, 0.0f, false));
    // A key applies from its exact time on, and activation switches there without blending.
    EXPECT_FALSE(fl::sampleKeys(active, 0.25f, true));
    EXPECT_TRUE(fl::sampleKeys(active, 0.8f, false));
}

// ---------------------------------------------------------------- the game's own asset files

TEST(RenderContentTest, TheShippedMaterialsAndClipsRead) {
    fl::LogCapture log{true};
    // No scene is loaded; the libraries are asked for each file directly, so files no scene uses
    // are checked too.
    fl::World world{fl::Content(FUSELAB_CONTENT_DIR)};
    int read = 0;
    for (const char* folder : {"materials", "animations"}) {
        const auto dir = std::filesystem::path(FUSELAB_CONTENT_DIR) / folder;
        // A folder that does not exist is skipped, which the final count makes up for.
        if (!std::filesystem::is_directory(dir)) continue;
        for (auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".json") continue;
            const std::string path = std::string(folder) + "/" + entry.path().filename().string();
            if (std::string(folder) == "materials") {
                world.service<fl::MaterialLibrary>().get(path);
                // A broken material comes back as a magenta fallback and not as null, so its
                // failure has to be asked for. A clip is checked by its pointer instead.
                EXPECT_FALSE(world.service<fl::MaterialLibrary>().failed(path)) << path;
            } else {
                EXPECT_NE(world.service<fl::AnimationLibrary>().get(path), nullptr) << path;
            }
            ++read;
        }
    }
    // Without this the test would pass with nothing checked if both folders were missing or empty.
    EXPECT_GT(read, 0);
    EXPECT_EQ(world.errorCount(), 0) << (log.lines().empty() ? "" : log.lines().front());
}

} // namespace
