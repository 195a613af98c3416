// Scene and template files: what a good file builds, and how every kind of broken file is reported and
// refused (by the parser, by the runtime's scene load and by the headless runner).

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "sim/Sim.h"
#include "support/TestContent.h"

namespace {

// Counts creation and destruction steps, so a test can tell that nothing was built and torn down again.
struct Steps {
    // Both counters are shared by the two probe classes and are never reset between tests, so a
    // test notes the value beforehand and compares with it.
    static inline int awoken = 0;
    static inline int destroyed = 0;
};

// The component that references of type Ref look for. Its tag tells which of several targets a
// reference reached, such as "knob", "pin" or "gadget".
class ProbeTarget : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<ProbeTarget>& c) { c.field("tag", &ProbeTarget::tag); }
    std::string tag;

protected:
    void awake() override { ++Steps::awoken; }
    void onDestroy() override { ++Steps::destroyed; }
};
FL_REGISTER_COMPONENT(ProbeTarget);

// Has a field of each kind these tests cover, so one component can show both how a good value is
// converted and how a wrong one is refused.
class SceneProbe : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<SceneProbe>& c) {
        c.field("flag", &SceneProbe::flag)
            .field("count", &SceneProbe::count)
            .field("speed", &SceneProbe::speed)
            .field("label", &SceneProbe::label)
            .field("offset", &SceneProbe::offset)
            .field("other", &SceneProbe::other)
            .field("target", &SceneProbe::target)
            .field("mask", &SceneProbe::mask)
            .field("ids", &SceneProbe::ids)
            .field("clip", &SceneProbe::clip);
    }
    bool flag = false;
    // The defaults of count, speed and label are neither zero nor empty, so a field the file
    // leaves out can be told from one that was cleared.
    int count = 7;
    float speed = 1.5f;
    std::string label = "unset";
    fl::Vec3 offset{0.0f};
    fl::ObjectRef other;
    // The file writes an object path for this as well, but what is stored is the ProbeTarget on
    // that object. An object without one is an error, as row ComponentReferenceWithoutComponent
    // shows.
    fl::Ref<ProbeTarget> target;
    fl::LayerMask mask;
    std::vector<int> ids;
    fl::AssetPath clip;

    // What the creation step saw: every field and reference is set before it runs.
    fl::GameObject* otherAtAwake = nullptr;
    // These two are left out of reflect, so a scene file can't set them; awake() alone fills them.
    ProbeTarget* targetAtAwake = nullptr;

protected:
    // Copies the pointers at this moment. Looking at other and target after the load could not
    // show whether they were already set when creation ran.
    void awake() override {
        ++Steps::awoken;
        otherAtAwake = other.get();
        targetAtAwake = target.get();
    }
    void onDestroy() override { ++Steps::destroyed; }
};
FL_REGISTER_COMPONENT(SceneProbe);

// A template with a reference inside itself (Core -> Core/Pin, Core -> the root's ProbeTarget).
constexpr const char* kGadget = R"({"prefab": "Gadget", "root": {
  "name": "Gadget",
  "components": [{"type": "ProbeTarget", "fields": {"tag": "gadget"}}],
  "children": [
    {"name": "Core", "components": [{"type": "SceneProbe", "fields": {"other": "Gadget/Core/Pin", "target": "Gadget"}}],
     "children": [{"name": "Pin", "components": [{"type": "ProbeTarget", "fields": {"tag": "pin"}}]}]},
    {"name": "Lamp"}
  ]}})";

// A scene that stays loaded while a broken one is refused.
constexpr const char* kKeep = R"({"scene": "Keep", "objects": [
  {"name": "Survivor", "components": [{"type": "SceneProbe", "fields": {"label": "kept"}}],
   "children": [{"prefab": "Gadget"}]}]})";

// Sends std::cout into a string for as long as the object lives, so a test can read what the
// runner prints.
class CoutCapture {
public:
    CoutCapture() : old_(std::cout.rdbuf(out_.rdbuf())) {}
    // Without this, std::cout would go on writing to a buffer that is destroyed together with this
    // object.
    ~CoutCapture() { std::cout.rdbuf(old_); }
    // A copy would put the old buffer back a second time, possibly while the first object is still
    // capturing.
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;
    std::string text() const { return out_.str(); }

private:
    // Must stay declared before old_: members are initialised in declaration order, and the
    // initialiser of old_ hands this stream's buffer to std::cout.
    std::ostringstream out_;
    std::streambuf* old_;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The size test comes first because the subtraction is unsigned and would wrap around for a text
// shorter than the ending.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Passes a null object through as a null component, so a failed findPath ends in a failed check
// and not in a crash inside the lookup.
template <typename T>
T* first(fl::GameObject* o) {
    return o ? o->getComponent<T>() : nullptr;
}

// ---------------------------------------------------------------- a good scene

class SceneFileGoodTest : public ::testing::Test {
protected:
    // Writes the template and the sound before the scene is loaded, since the scene names both and
    // a missing one would refuse it. The Rig holds two copies of Gadget: G1 with overrides and one
    // left as the template has it.
    void SetUp() override {
        files.prefab("Gadget", kGadget);
        files.file("sounds/beep.wav", "RIFF");
        // Main comes first in the list yet refers to objects under Rig, which comes later.
        // References therefore can't be resolved while the list is still being read from top to
        // bottom; the targets have to exist first.
        files.scene("Good", R"({"scene": "Good", "objects": [
  {"name": "Main", "components": [
    {"type": "SceneProbe", "fields": {"flag": true, "count": -5, "speed": 0.25, "label": "main", "offset": [1, 2.5, -3],
       "other": "Rig/Panel/Knob", "target": "Rig/Panel/Knob", "mask": [1, 3], "ids": [4, 5, 6], "clip": "sounds/beep.wav"}},
    {"type": "SceneProbe", "enabled": false, "fields": {"other": "Rig/G1/Core/Pin", "target": "Rig/G1/Core/Pin", "mask": 5}}]},
  {"name": "Rig", "layer": 3, "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2], "children": [
    {"name": "Panel", "children": [{"name": "Knob", "components": [{"type": "ProbeTarget", "fields": {"tag": "knob"}}]}]},
    {"prefab": "Gadget", "name": "G1", "position": [0, 0, 5], "overrides": {
       "Core": {"components": {"SceneProbe": {"count": 42, "label": "overridden"}}},
       "Lamp": {"active": false}}},
    {"prefab": "Gadget"}]}]})");
    }

    fl::LogCapture log{true};
    fltest::TempContent files;
    fl::World world{files.content()};
};

TEST_F(SceneFileGoodTest, BuildsObjectsFieldsAndReferences) {
    // On failure the loader's own error is printed, which says more than a plain false.
    ASSERT_TRUE(world.loadSceneNow("Good")) << world.lastLoadError();
    EXPECT_EQ(world.activeScene(), "Good");
    EXPECT_EQ(world.errorCount(), 0);

    fl::GameObject* main = world.findPath("Main");
    fl::GameObject* knob = world.findPath("Rig/Panel/Knob");
    fl::GameObject* pin1 = world.findPath("Rig/G1/Core/Pin");
    ASSERT_NE(main, nullptr);
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(pin1, nullptr);

    // The two probes sit on one object, and the checks below rely on getting them in file order:
    // the enabled one first, then the disabled one.
    auto probes = main->getComponents<SceneProbe>();
    ASSERT_EQ(probes.size(), 2u);
    const SceneProbe& a = *probes[0];
    EXPECT_TRUE(a.enabled());
    EXPECT_TRUE(a.flag);
    EXPECT_EQ(a.count, -5);
    EXPECT_FLOAT_EQ(a.speed, 0.25f);
    EXPECT_EQ(a.label, "main");
    EXPECT_EQ(a.offset, fl::Vec3(1.0f, 2.5f, -3.0f));
    EXPECT_EQ(a.other.get(), knob);
    EXPECT_EQ(a.target.get(), first<ProbeTarget>(knob));
    // A list names layers: [1, 3] sets bits 1 and 3, which is 2 + 8 = 10.
    EXPECT_EQ(a.mask.bits, (1u << 1) | (1u << 3));
    EXPECT_EQ(a.ids, (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(a.clip.path, "sounds/beep.wav");
    EXPECT_EQ(a.otherAtAwake, knob) << "references are resolved before creation steps";
    EXPECT_EQ(a.targetAtAwake, first<ProbeTarget>(knob));

    // Fields left out keep the class's defaults; a reference may point into a template instance.
    const SceneProbe& b = *probes[1];
    EXPECT_FALSE(b.enabled());
    EXPECT_EQ(b.count, 7);
    EXPECT_FLOAT_EQ(b.speed, 1.5f);
    EXPECT_EQ(b.label, "unset");
    EXPECT_TRUE(b.ids.empty());
    EXPECT_TRUE(b.clip.empty());
    // A plain number is taken as the bits themselves: 5 means layers 0 and 2, not layer 5.
    EXPECT_EQ(b.mask.bits, 5u);
    EXPECT_EQ(b.other.get(), pin1);
    // The path in the file names the object Pin; the field receives the ProbeTarget found on it.
    EXPECT_EQ(b.target.get(), first<ProbeTarget>(pin1));
    EXPECT_EQ(first<ProbeTarget>(pin1)->tag, "pin");

    // Transform, layer and nesting.
    fl::GameObject* rig = world.findPath("Rig");
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->layer(), 3);
    EXPECT_EQ(knob->parent()->parent(), rig);
    EXPECT_EQ(rig->transform().localPosition(), fl::Vec3(1, 2, 3));
    EXPECT_EQ(rig->transform().localScale(), fl::Vec3(2, 2, 2));
    const fl::Vec3 euler = rig->transform().localEulerAngles();
    EXPECT_NEAR(euler.y, 90.0f, 1e-3f);
    // (0, 0, 5) scaled by 2 and turned 90 degrees about y lands at +10 on x.
    const fl::Vec3 g1World = world.findPath("Rig/G1")->transform().position();
    // The Rig's own position (1, 2, 3) is added last, so x is 1 + 10 = 11 while y and z stay 2 and
    // 3. The tolerance takes up the rounding of the rotation.
    EXPECT_NEAR(g1World.x, 11.0f, 1e-4f);
    EXPECT_NEAR(g1World.y, 2.0f, 1e-4f);
    EXPECT_NEAR(g1World.z, 3.0f, 1e-4f);

    // The renamed instance has the override; the other copy (default name) keeps the template's values.
    fl::GameObject* g1 = world.findPath("Rig/G1");
    fl::GameObject* g2 = world.findPath("Rig/Gadget");
    ASSERT_NE(g2, nullptr);
    // Panel, G1 and Gadget. Giving the first copy its own name keeps the two copies apart, so each
    // can be found by path.
    EXPECT_EQ(rig->childCount(), 3u);
    EXPECT_EQ(first<ProbeTarget>(g1)->tag, "gadget");
    SceneProbe* core1 = first<SceneProbe>(world.findPath("Rig/G1/Core"));
    SceneProbe* core2 = first<SceneProbe>(world.findPath("Rig/Gadget/Core"));
    ASSERT_NE(core1, nullptr);
    ASSERT_NE(core2, nullptr);
    // The "Core" key is a path below the copy's root. The override replaces just count and label;
    // the references checked further down still come from the template.
    EXPECT_EQ(core1->count, 42);
    EXPECT_EQ(core1->label, "overridden");
    EXPECT_EQ(core2->count, 7);
    EXPECT_EQ(core2->label, "unset");
    // Lamp carries no component, so this override changes the object's own active flag.
    EXPECT_FALSE(world.findPath("Rig/G1/Lamp")->activeSelf());
    EXPECT_TRUE(world.findPath("Rig/Gadget/Lamp")->activeSelf());

    // The template's own references point inside each copy.
    EXPECT_EQ(core1->other.get(), pin1);
    // The template writes "Gadget" as the target, but this copy is called G1. The first part of
    // such a path stands for the copy's root, whatever its name.
    EXPECT_EQ(core1->target.get(), first<ProbeTarget>(g1));
    EXPECT_EQ(core2->other.get(), world.findPath("Rig/Gadget/Core/Pin"));
    EXPECT_EQ(core2->target.get(), first<ProbeTarget>(g2));
    EXPECT_NE(core1->other.get(), core2->other.get());
}

// A scene under a second name builds the other scene's objects and is active under its own name.
TEST_F(SceneFileGoodTest, ObjectsOfAnotherSceneBuildUnderTheSecondName) {
    // The file has no objects of its own. Everything found below comes from Good.json, while the
    // active name comes from this file.
    files.scene("Second", R"({"scene": "Second", "objectsOf": "Good"})");
    ASSERT_TRUE(world.loadSceneNow("Second")) << world.lastLoadError();
    EXPECT_EQ(world.activeScene(), "Second");
    SceneProbe* main = first<SceneProbe>(world.findPath("Main"));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->label, "main");
    // References resolve as they do in Good itself, since the borrowed objects keep their names
    // and paths.
    EXPECT_EQ(main->other.get(), world.findPath("Rig/Panel/Knob"));
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(SceneFileGoodTest, InstantiateMakesIndependentCopies) {
    fl::GameObject* holder = world.createObject("Holder");
    // With no parent given the copy becomes a root; the next one goes under Holder. Both are
    // called Gadget and don't clash, because their paths differ.
    fl::GameObject* a = world.instantiate("Gadget");
    fl::GameObject* b = world.instantiate("Gadget", holder);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(b->parent(), holder);
    EXPECT_EQ(b->path(), "Holder/Gadget");

    SceneProbe* coreA = first<SceneProbe>(a->findPath("Core"));
    SceneProbe* coreB = first<SceneProbe>(b->findPath("Core"));
    ASSERT_NE(coreA, nullptr);
    ASSERT_NE(coreB, nullptr);
    EXPECT_EQ(coreA->other.get(), a->findPath("Core/Pin"));
    EXPECT_EQ(coreB->other.get(), b->findPath("Core/Pin"));
    EXPECT_EQ(coreA->target.get(), first<ProbeTarget>(a));
    EXPECT_EQ(coreB->target.get(), first<ProbeTarget>(b));
    // The order seen in a scene load holds here too: a copy made at runtime has its references set
    // before awake() runs.
    EXPECT_EQ(coreB->otherAtAwake, b->findPath("Core/Pin"));

    // Changing or destroying one copy leaves the other alone.
    coreA->count = 100;
    // Still the class default, since the template doesn't set count.
    EXPECT_EQ(coreB->count, 7);
    // From here on a and coreA must not be used; the checks that follow go through b alone.
    world.destroy(a);
    EXPECT_EQ(coreB->other.get(), b->findPath("Core/Pin"));
    EXPECT_EQ(coreB->target.get(), first<ProbeTarget>(b));
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(SceneFileGoodTest, ATemplateWhoseRootIsAnInstanceTakesThatInstancesName) {
    // The template's root is itself a copy of Gadget and gives no name, so two levels of templates
    // have to agree on what the object is called.
    files.prefab("Wrapper", R"({"root": {"prefab": "Gadget"}})");
    // The first entry ends up as "Gadget", taken from the inner template; the second is renamed
    // "W" by the scene.
    files.scene("Wrapped", R"({"objects": [{"prefab": "Wrapper"}, {"prefab": "Wrapper", "name": "W"}]})");
    ASSERT_TRUE(world.loadSceneNow("Wrapped")) << world.lastLoadError();
    for (const char* root : {"Gadget", "W"}) {
        SceneProbe* core = first<SceneProbe>(world.findPath(std::string(root) + "/Core"));
        ASSERT_NE(core, nullptr) << root;
        // The inner reference "Gadget/Core/Pin" must still be found when the root is called W,
        // through both template levels.
        EXPECT_EQ(core->other.get(), world.findPath(std::string(root) + "/Core/Pin")) << root;
    }
    // The same nesting has to work outside a scene file as well.
    EXPECT_NE(world.instantiate("Wrapper"), nullptr);
}

TEST_F(SceneFileGoodTest, InstantiateOfAMissingOrBrokenTemplateBuildsNothing) {
    files.prefab("Broken", R"({"root": {"name": "Broken", "components": [{"type": "SceneProbe", "fields": {"count": "x"}}],
                               "children": [{"name": "Child"}]}})");
    // Taken before the calls because the counter keeps what earlier tests added.
    const int awokenBefore = Steps::awoken;
    EXPECT_EQ(world.instantiate("Nowhere"), nullptr);
    EXPECT_EQ(world.instantiate("Broken"), nullptr);
    // One error for each refused call: the missing file and the wrongly typed field.
    EXPECT_EQ(world.errorCount(), 2);
    // Child has nothing wrong with it, so a loader that built objects before checking the whole
    // template could leave something behind here.
    EXPECT_TRUE(world.roots().empty());
    EXPECT_EQ(Steps::awoken, awokenBefore);
    EXPECT_TRUE(log.contains("prefabs/Nowhere.json"));
    EXPECT_TRUE(log.contains("Broken.json: object \"Broken\": SceneProbe.count: expected an integer, got a string"));
}

// ---------------------------------------------------------------- broken files

struct BrokenCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and use only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::string scene;  // text of scenes/Broken.json
    std::vector<std::pair<const char*, const char*>> extra;  // more files, by path below the content folder
    const char* file;     // where the error is reported: the end of SceneError::file
    // A path from the scene's root, or empty if the error belongs to no object. An entry that has
    // no name is shown by its place in the list: "A/#0" is the first child of A. Inside a template
    // the path uses the name given to the copy, so Faulty placed as F gives "A/F".
    const char* object;   // SceneError::object
    // For a value inside a component this is "Type.field", such as "SceneProbe.count"; for other
    // errors it is the key or the component type. Empty if no key is to blame.
    const char* field;    // SceneError::field
    // The integer rows sit just past the limits: 2147483648 is one above the largest 32-bit value
    // and -2147483649 one below the smallest. 18446744073709551615 would turn into -1 if it were
    // squeezed into a signed type, so the message must show the number as written.
    const char* message;  // part of SceneError::message
};
// GoogleTest finds this by its name and argument type. Without it a failing row would be printed
// as raw bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

// The fields text goes in unchanged, so a row can pass any wrong value. Object A carries the
// probe. B has no components, which gives the row "target": "B" an object that exists but can't
// fill the field.
std::string probeScene(const std::string& fields) {
    return R"({"objects": [{"name": "A", "components": [{"type": "SceneProbe", "fields": )" + fields +
           R"(}]}, {"name": "B"}]})";
}

// Where most rows report their error.
constexpr const char* kInScene = "scenes/Broken.json";

// To add a case, add a row: each one runs through all the parameterised tests below. A row should
// be broken in just the way it describes, with any template or second scene it needs listed in its
// extra files.
const std::vector<BrokenCase>& brokenCases() {
    // Each row: name, scene text, more files; then where the error is reported (file, object, field) and what it says.
    static const std::vector<BrokenCase> cases = {
        // A second name for a scene: the other scene must exist, hold objects of its own, and be the only source.
        {"ObjectsOfMissingScene", R"({"objectsOf": "Nowhere"})", {},
         "scenes/Nowhere.json", "", "", "no scene named \"Nowhere\""},
        {"ObjectsOfASharingScene", R"({"objectsOf": "Alias"})", {{"scenes/Alias.json", R"({"objectsOf": "Keep"})"}},
         "scenes/Alias.json", "", "objectsOf", "itself has another scene's objects"},
        {"ObjectsAndObjectsOf", R"({"objectsOf": "Keep", "objects": []})", {},
         kInScene, "", "objects", "not both"},
        {"ObjectsOfNotAName", R"({"objectsOf": 3})", {},
         kInScene, "", "objectsOf", "expected the name of the scene"},
        {"MalformedJson", "{\"objects\": [\n  {\"name\": \"A\"},\n  {\"name\": \"B\",, \"active\": true}\n]}", {},
         "scenes/Broken.json:3:16", "", "", "malformed JSON"},
        {"EmptyFile", "", {},
         "scenes/Broken.json:1:1", "", "", "malformed JSON"},
        {"TopLevelList", "[]", {},
         kInScene, "", "", "expected an object with \"objects\" or \"objectsOf\", got a list"},
        {"ChildNotAnObject", R"({"objects": [{"name": "A", "children": [3]}]})", {},
         kInScene, "A/#0", "", "expected an object, got an integer"},
        {"UnknownComponent",
         R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "NoSuchProbe"}]}]}]})", {},
         kInScene, "A/B", "NoSuchProbe", "unknown component NoSuchProbe"},
        {"UnknownField", probeScene(R"({"nope": 1})"), {},
         kInScene, "A", "SceneProbe.nope", "unknown field of SceneProbe"},
        {"BoolAsString", probeScene(R"({"flag": "yes"})"), {},
         kInScene, "A", "SceneProbe.flag", "expected true or false, got a string"},
        {"IntAsFraction", probeScene(R"({"count": 1.5})"), {},
         kInScene, "A", "SceneProbe.count", "expected an integer, got a number"},
        {"FloatAsString", probeScene(R"({"speed": "fast"})"), {},
         kInScene, "A", "SceneProbe.speed", "expected a number, got a string"},
        {"StringAsInt", probeScene(R"({"label": 5})"), {},
         kInScene, "A", "SceneProbe.label", "expected a string, got an integer"},
        {"VectorTooShort", probeScene(R"({"offset": [1, 2]})"), {},
         kInScene, "A", "SceneProbe.offset", "expected a list of 3 numbers"},
        {"IntListWithString", probeScene(R"({"ids": [1, "x"]})"), {},
         kInScene, "A", "SceneProbe.ids", "expected a list of integers"},
        {"LayerOutsideMask", probeScene(R"({"mask": [32]})"), {},
         kInScene, "A", "SceneProbe.mask", "a list of layers 0 to 31"},
        {"ReferenceAsNumber", probeScene(R"({"other": 3})"), {},
         kInScene, "A", "SceneProbe.other", "expected an object path or null, got an integer"},
        {"IntOutOfRange", probeScene(R"({"count": 2147483648})"), {},
         kInScene, "A", "SceneProbe.count", "expected an integer that fits 32 bits, got 2147483648"},
        {"IntWrapsAround", probeScene(R"({"count": 18446744073709551615})"), {},
         kInScene, "A", "SceneProbe.count", "expected an integer that fits 32 bits, got 18446744073709551615"},
        {"FloatOutOfRange", probeScene(R"({"speed": 1e39})"), {},
         kInScene, "A", "SceneProbe.speed", "expected a number in the float range, got 1e+39"},
        {"IntListOutOfRange", probeScene(R"({"ids": [-2147483649]})"), {},
         kInScene, "A", "SceneProbe.ids", "expected an integer that fits 32 bits, got -2147483649"},
        {"MissingReference", probeScene(R"({"other": "A/Ghost"})"), {},
         kInScene, "A", "SceneProbe.other", "reference to a missing object \"A/Ghost\""},
        {"ComponentReferenceWithoutComponent", probeScene(R"({"target": "B"})"), {},
         kInScene, "A", "SceneProbe.target", "\"B\" has no component this field can take"},
        {"UnknownObjectKey", R"({"objects": [{"name": "A", "colour": [1, 0, 0]}]})", {},
         kInScene, "A", "colour", "unknown key of an object"},
        {"TemplateMissing", R"({"objects": [{"name": "A", "children": [{"prefab": "Nowhere"}]}]})", {},
         kInScene, "A/#0", "prefab", "template not found: Nowhere"},
        {"TemplateCycle", R"({"objects": [{"prefab": "LoopA"}]})",
         {{"prefabs/LoopA.json", R"({"root": {"name": "LoopA", "children": [{"prefab": "LoopB"}]}})"},
          {"prefabs/LoopB.json", R"({"root": {"name": "LoopB", "children": [{"prefab": "LoopA"}]}})"}},
         "prefabs/LoopB.json", "LoopA/LoopB/#0", "prefab", "template cycle: LoopA -> LoopB -> LoopA"},
        {"FieldErrorInsideTemplate", R"({"objects": [{"name": "A", "children": [{"prefab": "Faulty"}]}]})",
         {{"prefabs/Faulty.json",
           R"({"root": {"name": "Faulty", "components": [{"type": "SceneProbe", "fields": {"count": "x"}}]}})"}},
         "prefabs/Faulty.json", "A/Faulty", "SceneProbe.count", "expected an integer, got a string"},
        {"MissingReferenceInsideTemplate", R"({"objects": [{"name": "A", "children": [{"prefab": "Faulty", "name": "F"}]}]})",
         {{"prefabs/Faulty.json",
           R"({"root": {"name": "Faulty", "components": [{"type": "SceneProbe", "fields": {"other": "Faulty/Ghost"}}]}})"}},
         "prefabs/Faulty.json", "A/F", "SceneProbe.other", "reference to a missing object \"Faulty/Ghost\""},
        {"TemplateUnknownKey", R"({"objects": [{"prefab": "Odd"}]})",
         {{"prefabs/Odd.json", R"({"prefab": "Odd", "rooot": 1, "root": {"name": "Odd"}})"}},
         "prefabs/Odd.json", "", "rooot", "unknown key of a template file"},
        {"OverrideOfMissingChild",
         R"({"objects": [{"prefab": "Gadget", "name": "G", "overrides": {"Nope": {"active": false}}}]})", {},
         kInScene, "G", "overrides", "template Gadget has no object \"Nope\""},
        {"OverrideOfMissingComponent",
         R"({"objects": [{"prefab": "Gadget", "name": "G",
                          "overrides": {"Lamp": {"components": {"SceneProbe": {"count": 1}}}}}]})", {},
         kInScene, "G/Lamp", "SceneProbe", "template Gadget has no component SceneProbe here"},
        {"OverrideWithWrongType",
         R"({"objects": [{"prefab": "Gadget", "name": "G",
                          "overrides": {"Core": {"components": {"SceneProbe": {"count": "many"}}}}}]})", {},
         kInScene, "G/Core", "SceneProbe.count", "expected an integer, got a string"},
        {"SceneNameMismatch", R"({"scene": "Other", "objects": []})", {},
         kInScene, "", "scene", "scene name \"Other\" does not match the file name"},
        {"AssetMissing", probeScene(R"({"clip": "sounds/none.wav"})"), {},
         kInScene, "A", "SceneProbe.clip", "asset not found: sounds/none.wav"},
        {"AssetEscapingContent", probeScene(R"({"clip": "../secret.wav"})"), {},
         kInScene, "A", "SceneProbe.clip", "asset path must stay inside the content folder: ../secret.wav"},
        {"AssetEscapingThroughSubfolder", probeScene(R"({"clip": "sounds/../../secret.wav"})"), {},
         kInScene, "A", "SceneProbe.clip", "asset path must stay inside the content folder"},
        {"AssetAbsolute", probeScene(R"({"clip": "/etc/passwd"})"), {},
         kInScene, "A", "SceneProbe.clip", "asset path must stay inside the content folder"},
    };
    // The list is built on the first call and lives until the program ends, so the returned
    // reference stays valid.
    return cases;
}

// Takes one broken file through three layers: the parser alone, a scene load in a world that
// already has a scene, and the runner. Each test gets a fresh folder, so rows can't affect each
// other.
class SceneFileBrokenTest : public ::testing::TestWithParam<BrokenCase> {
protected:
    void SetUp() override {
        const BrokenCase& c = GetParam();
        // The content folder sits one level down, so "../secret.wav" names a file that exists outside it.
        files.file("secret.wav", "RIFF");
        // Written for every row, because Keep.json places a Gadget and the override rows do too.
        files.file("content/prefabs/Gadget.json", kGadget);
        files.file("content/sounds/beep.wav", "RIFF");
        files.file("content/scenes/Keep.json", kKeep);
        // May be an empty file, as in the row EmptyFile; that has to be reported like any other
        // bad JSON.
        files.file("content/scenes/Broken.json", c.scene);
        // Comes last, so a row's own files would replace the standard ones if they used the same
        // path.
        for (auto& [path, text] : c.extra) files.file(std::string("content/") + path, text);
    }
    // This is what the parser, the world and the runner get as the content folder. Passing
    // files.root() would put secret.wav inside it and make the escape rows meaningless.
    std::filesystem::path root() const { return files.root() / "content"; }

    // The error the row describes, or nullptr.
    static const fl::SceneError* match(const fl::SceneParse& parse, const std::string& file) {
        // One single error has to satisfy all four parts; parts spread over several errors don't
        // count. Further errors in the same file are allowed. The returned pointer leads into
        // parse.errors, so the parse must outlive it.
        const BrokenCase& c = GetParam();
        for (auto& e : parse.errors)
            if (endsWith(e.file, file) && e.object == c.object && e.field == c.field && contains(e.message, c.message))
                return &e;
        return nullptr;
    }
    // Added to a failed match, so the output shows what was reported in place of the expected
    // error.
    static std::string listed(const fl::SceneParse& parse) { return "errors:\n" + parse.errorText(); }

    fl::LogCapture log{true};
    fltest::TempContent files;
};

TEST_P(SceneFileBrokenTest, ParserNamesFileObjectAndField) {
    const BrokenCase& c = GetParam();
    // No world is involved here: the parser needs just the content folder, for templates, other
    // scenes and assets.
    const fl::Content content(root());
    const fl::SceneParse parse = fl::parseSceneFile(content, "Broken");
    EXPECT_FALSE(parse.ok());
    EXPECT_FALSE(parse.scene.has_value()) << "a broken file yields no definitions at all";
    const fl::SceneError* e = match(parse, c.file);
    ASSERT_NE(e, nullptr) << listed(parse);

    // The one-line text carries the same three parts.
    const std::string text = e->text();
    EXPECT_TRUE(contains(text, c.file)) << text;
    // Tests for an empty string, not a null pointer. Rows without an object would otherwise look
    // for the text object "".
    if (*c.object) {
        EXPECT_TRUE(contains(text, std::string("object \"") + c.object + "\"")) << text;
    }
    if (*c.field) {
        // The colons on both sides make sure the whole field name stands in its own place, and
        // isn't just a piece of the message.
        EXPECT_TRUE(contains(text, std::string(": ") + c.field + ": ")) << text;
    }
    // The full text must include the line of the matched error, whatever else it lists.
    EXPECT_TRUE(contains(parse.errorText(), text));

    // The same text parsed from memory names the file it was given.
    const std::string scenePrefix = kInScene;
    const std::string fileEnd = c.file;
    // rfind from position 0 can match only at the start, so this asks whether the error belongs to
    // the scene file or to another one.
    const bool inScene = fileEnd.rfind(scenePrefix, 0) == 0;
    const fl::SceneParse fromText = fl::parseSceneText(content, c.scene, "memory/Broken.json");
    EXPECT_FALSE(fromText.ok());
    // Swaps the file name and keeps what follows it: "scenes/Broken.json:3:16" becomes
    // "memory/Broken.json:3:16". Errors in other files, such as "prefabs/LoopB.json", keep their
    // path because those are still read from the content folder.
    const std::string textFile = inScene ? "memory/Broken.json" + fileEnd.substr(scenePrefix.size()) : fileEnd;
    EXPECT_NE(match(fromText, textFile), nullptr) << listed(fromText);
}

TEST_P(SceneFileBrokenTest, LoadIsRefusedAndTheOldSceneStays) {
    fl::World world{fl::Content(root())};
    // Keep has to load first, since the test is about what happens to a running scene when the
    // next one is refused.
    ASSERT_TRUE(world.loadSceneNow("Keep")) << world.lastLoadError();
    world.step(1.0f / 60.0f);
    std::vector<fl::GameObject*> before;
    // Returning true lets the visit go on to the next object.
    world.visit([&](fl::GameObject& o) { before.push_back(&o); return true; });
    SceneProbe* kept = first<SceneProbe>(world.findPath("Survivor"));
    ASSERT_NE(kept, nullptr);
    // Noted after Keep was built, so its own probes are already counted and any later change comes
    // from the refused load.
    const int awoken = Steps::awoken, destroyed = Steps::destroyed;

    EXPECT_FALSE(world.loadSceneNow("Broken"));
    EXPECT_EQ(world.activeScene(), "Keep");
    // A refused load counts as one error.
    EXPECT_EQ(world.errorCount(), 1);
    EXPECT_TRUE(contains(world.lastLoadError(), GetParam().file)) << world.lastLoadError();
    // The caller and the log get the same text.
    EXPECT_TRUE(log.contains(world.lastLoadError()));

    std::vector<fl::GameObject*> after;
    world.visit([&](fl::GameObject& o) { after.push_back(&o); return true; });
    // Compares addresses and their order, so a scene that was torn down and built again with equal
    // names would be noticed.
    EXPECT_EQ(after, before) << "the old scene's objects are all there, and nothing else";
    EXPECT_EQ(Steps::awoken, awoken) << "no object of the broken scene was built";
    // Pointers alone can't show this: the counter also catches an object that was built and
    // destroyed again during the attempt.
    EXPECT_EQ(Steps::destroyed, destroyed);
    EXPECT_FALSE(kept->destroyed());
    EXPECT_EQ(kept->label, "kept");
    // One more frame, to show that the refused load has left nothing behind that would change the
    // scene later.
    world.step(1.0f / 60.0f);
    EXPECT_EQ(world.activeScene(), "Keep");
}

TEST_P(SceneFileBrokenTest, RunnerExitsWithStatusTwo) {
    sim::Options options;
    options.content = root();
    // Sits next to the content folder, so what the runner stores there can't mix with the files
    // under test.
    options.dataDir = files.root() / "data";
    options.scene = "Broken";
    // Keeps the run short should the broken scene be accepted by mistake.
    options.seconds = 1;
    // Has to exist before runScene is called, and it gives std::cout back when the test ends, even
    // if a check fails.
    CoutCapture out;
    EXPECT_EQ(sim::runScene(options), sim::kExitBroken);
    EXPECT_TRUE(contains(out.text(), GetParam().file)) << out.text();
    // The load test looks for the file name alone; here the reason must reach the console too.
    EXPECT_TRUE(contains(out.text(), GetParam().message)) << out.text();
}

// The function at the end names each test after its row, such as ".../EmptyFile". Without it they
// would be numbered, and the numbers would shift when a row is added in the middle.
INSTANTIATE_TEST_SUITE_P(SceneFile, SceneFileBrokenTest, ::testing::ValuesIn(brokenCases()),
                         [](const ::testing::TestParamInfo<BrokenCase>& row) { return std::string(row.param.name); });

// Runs the real program through a shell, so argument parsing and the process's exit status are
// covered as well, which calling runScene directly can't show.
TEST(SceneFileBinaryTest, BrokenSceneExitsWithStatusTwoAndNamesTheFile) {
    fl::LogCapture log{true};
    fltest::TempContent files;
    files.scene("Broken", R"({"objects": [{"name": "A", "components": [{"type": "NoSuchProbe"}]}]})");
    // The quotes keep paths with spaces in one piece. popen reads standard output alone, so 2>&1
    // adds the error stream to it.
    const std::string command = std::string("'") + FUSELAB_SIM_EXE + "' --content '" + files.root().string() +
                                "' --data-dir '" + (files.root() / "data").string() + "' --scene Broken --seconds 1 2>&1";
    // Null means that the pipe or the process could not be made. A missing program doesn't show
    // here: the shell starts and then exits with a status of its own, which the check further down
    // rejects.
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 4096> buffer{};
    // fread returns 0 at the end of the output. The count also goes to append, because the buffer
    // has no terminating zero.
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
    // Called after everything has been read, so the program isn't cut off while it is still
    // writing. The result is a wait status and not the exit code itself.
    const int status = pclose(pipe);
    // Has to come before WEXITSTATUS, which means something only if the program ended by itself
    // and not by a signal.
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), sim::kExitBroken) << output;
    // Here the scenes folder lies directly under the root, without the "content" level of the
    // tests above. The expected text holds the full path, the object and the component in the
    // order the one-line error prints them.
    const std::string error = (files.root() / "scenes" / "Broken.json").string() + ": object \"A\": NoSuchProbe: unknown component";
    EXPECT_TRUE(contains(output, error)) << output;
}

} // namespace
