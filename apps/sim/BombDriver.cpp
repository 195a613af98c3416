/*
 * Drives a bomb in the running game through simulated pointer input and reads its state back
 * through component fields looked up by name. An action resolves a PartTarget to an object, looks
 * for a screen pixel where the rig's ray meets it, turns the bomb by drags while there is none,
 * then presses and releases there. The frame and wait callbacks advance the game between input
 * samples, so an object found before an action can be gone after it. A part that does not exist
 * throws BombScriptError, while a part that exists but cannot be seen comes back as a failed
 * BombCheck.
 */
#include "sim/BombDriver.h"

#include <algorithm>
#include <cmath>

#include "bomb/Navigation.h"
#include "platform/ValueCodec.h"

namespace sim {

namespace {

using navigation::kTapRayLength;
// Past the rig's drag distance, so the third sample starts the turn.
constexpr float kDragStartStep = navigation::kDragDistance + 2.0f;
// Degrees of turn for a drag across the HUD canvas, as the rig turns the pivot.
constexpr float kYawPerWidth = 360.0f * navigation::kTurnGain;
// Pitch spans half a circle over the canvas height where yaw spans a full one over its width. Both
// constants are divisors in turn(), which converts degrees back into pixels, so they must keep
// matching how the rig converts pixels into degrees.
constexpr float kPitchPerHeight = 180.0f * navigation::kTurnGain;
// Pixels sampled across a target's outline on screen, per axis.
constexpr int kSampleGrid = 24;

// Marked noreturn so that functions such as rig() and resolve() can end in it without returning a
// value.
[[noreturn]] void bad(const std::string& message) { throw BombScriptError{message}; }

// The name in `what` goes into the message, so "wire x" reports: expected an integer for the wire
// id, got "x".
int intWord(const std::string& s, const char* what) {
    int v = 0;
    if (!fl::parseInt(s, v)) bad(std::string("expected an integer for ") + what + ", got \"" + s + "\"");
    return v;
}

// A null component gives a null field here, which lets callers chain a failed component lookup
// straight into readField.
const fl::FieldInfo* fieldOf(const fl::Component* c, const char* name) {
    return c ? c->componentClass().field(name) : nullptr;
}

// Empty in three cases alike: no component, no such field, or a field whose value has another type
// than T. A caller that adds value_or therefore treats a renamed or retyped field as the default
// instead of failing.
template <typename T>
std::optional<T> readField(const fl::Component* c, const char* name) {
    const fl::FieldInfo* f = fieldOf(c, name);
    if (!f) return std::nullopt;
    fl::Value v = f->get(*c);
    if (auto* x = std::get_if<T>(&v)) return *x;
    return std::nullopt;
}

// Objects without the class give an empty optional, which compares unequal to any plain int. That
// is why the searches below can compare the result with an id directly and skip unrelated
// children.
std::optional<int> idOf(const fl::GameObject* obj, const char* cls, const char* field) {
    return readField<int>(fl::componentOfClass(obj, cls), field);
}

std::string number(int v) { return std::to_string(v); }

} // namespace

// Writes the target in the form parseTarget reads, for use in failure reports: wire 3 with segment
// 2 becomes "wire 3 2", and without a segment "wire 3".
std::string PartTarget::text() const {
    switch (kind) {
    case Kind::Wire: return "wire " + number(id) + (sub ? " " + number(*sub) : std::string());
    case Kind::Lid: return "lid " + number(id);
    case Kind::Screw: return "screw " + number(id) + " " + number(sub.value_or(0));
    case Kind::Element: return "element " + number(id);
    case Kind::Object: return "object " + path;
    }
    // Reached only for a kind outside the enum; every listed kind has returned above.
    return path;
}

// The world is held by reference and must outlive the driver; the two callbacks are moved in and
// owned.
BombDriver::BombDriver(fl::World& world, std::function<void()> frame, std::function<void(double)> wait)
    : world_(world), frame_(std::move(frame)), wait_(std::move(wait)) {}

// Picks the kind from the first word and the number of words after it, so a wrong count ends in
// the same usage message as an unknown kind. In "hold screw 2 1 3.5" the range is [1, 4): n is 2,
// the lid id is 2 and the screw id is 1, and the seconds stay outside.
PartTarget BombDriver::parseTarget(const std::vector<std::string>& w, size_t from, size_t to) {
    const char* usage = "a target is wire ID [SEG] | lid ID | screw LIDID N | element ID | object PATH";
    // The empty range has to be refused before n is computed, because to - from - 1 is unsigned
    // and would wrap round to a huge count.
    if (from >= to || to > w.size()) bad(usage);
    const std::string& kind = w[from];
    const size_t n = to - from - 1;
    PartTarget t;
    if (kind == "wire" && (n == 1 || n == 2)) {
        t.kind = PartTarget::Kind::Wire;
        t.id = intWord(w[from + 1], "the wire id");
        if (n == 2) t.sub = intWord(w[from + 2], "the segment");
    } else if (kind == "lid" && n == 1) {
        t.kind = PartTarget::Kind::Lid;
        t.id = intWord(w[from + 1], "the lid id");
    } else if (kind == "screw" && n == 2) {
        t.kind = PartTarget::Kind::Screw;
        t.id = intWord(w[from + 1], "the lid id");
        t.sub = intWord(w[from + 2], "the screw id");
    } else if (kind == "element" && n == 1) {
        t.kind = PartTarget::Kind::Element;
        t.id = intWord(w[from + 1], "the element id");
    } else if (kind == "object" && n == 1) {
        t.kind = PartTarget::Kind::Object;
        t.path = w[from + 1];
    } else {
        bad(usage);
    }
    return t;
}

// ---- the controlled rig

void BombDriver::controlRig(fl::GameObject* object, const std::string& name) {
    // The check comes before the assignment, so a refused name leaves the earlier choice in place.
    if (!object || !fl::componentOfClass(object, "BombRig")) bad("object \"" + name + "\" carries no BombRig");
    chosenRig_ = object;
}

fl::Component& BombDriver::rig() {
    std::string why;
    if (fl::Component* r = findRig(&why)) return *r;
    bad(why);
}

// Tries three sources in order: the object chosen by controlRig, the rig the menu refers to, then
// a scan of the scene. A source that yields no BombRig falls through to the next one, so a chosen
// object that no longer carries a rig does not end the search.
fl::Component* BombDriver::findRig(std::string* why) {
    if (fl::Component* r = fl::componentOfClass(chosenRig_.get(), "BombRig")) return r;
    // The rig the in-level menu controls, else the scene's only one.
    if (const fl::ComponentClass* menuClass = fl::Registry::global().find("InGameMenu"))
        if (fl::Component* menu = world_.findComponent(*menuClass))
            if (auto ref = readField<fl::ObjectRef>(menu, "GameControllerRig"))
                if (fl::Component* r = fl::componentOfClass(ref->get(), "BombRig")) return r;
    // A second rig already makes the choice ambiguous, so the callback answers false from then on.
    // Exactly one rig is accepted; none and several give different reasons.
    std::vector<fl::Component*> rigs;
    world_.visit([&](fl::GameObject& o) {
        if (fl::Component* r = fl::componentOfClass(&o, "BombRig")) rigs.push_back(r);
        return rigs.size() < 2;
    });
    if (rigs.size() == 1) return rigs.front();
    if (why) *why = rigs.empty() ? "no bomb rig in the scene" : "the scene has several bomb rigs; choose one with rig NAME";
    return nullptr;
}

// Returns a list of its own, so callers can walk it while the group changes. The pointers in it
// are plain ones, though, and must be looked up again once a frame has run. A missing or empty
// group reference gives an empty list, while a missing rig throws through rig().
std::vector<fl::GameObject*> BombDriver::groupChildren(const char* groupField) {
    auto group = readField<fl::ObjectRef>(&rig(), groupField);
    if (!group || !group->get()) return {};
    return group->get()->children();
}

fl::GameObject* BombDriver::wireContainer(int id) {
    for (fl::GameObject* w : groupChildren("BombWiresGroup"))
        if (idOf(w, "WireContainer", "id") == id) return w;
    return nullptr;
}

fl::GameObject* BombDriver::lidObject(int id) {
    for (fl::GameObject* l : groupChildren("BombLidsGroup"))
        if (idOf(l, "LidContainer", "lid_id") == id) return l;
    return nullptr;
}

// Uses findRig rather than rig(), so it can be called when the scene has no rig and then does
// nothing. Ids are added and not taken out again, which is what lets lid() recognise a lid that
// has since gone.
void BombDriver::noteLids() {
    fl::Component* r = findRig();
    auto group = r ? readField<fl::ObjectRef>(r, "BombLidsGroup") : std::nullopt;
    if (!group || !group->get()) return;
    for (fl::GameObject* l : group->get()->children())
        if (auto id = idOf(l, "LidContainer", "lid_id")) knownLids_.insert(*id);
}

// Returns a usable object or throws; callers dereference the result without a null check. The
// pointer is good for the current frame, so anything kept over a frame needs an ObjectRef, as in
// reach() and openLid().
fl::GameObject* BombDriver::resolve(const PartTarget& t) {
    switch (t.kind) {
    case PartTarget::Kind::Wire: {
        fl::GameObject* wire = wireContainer(t.id);
        if (!wire) bad("the rig has no wire " + number(t.id));
        std::vector<fl::GameObject*> segments;
        for (fl::GameObject* s : wire->children())
            if (fl::componentOfClass(s, "WireComponent")) segments.push_back(s);
        // A named segment is matched by its ID field and not by its position, and it may be an end
        // segment. Without a name the middle one is taken: 5 segments give index 2, 4 give index
        // 2, and 3 give index 1.
        if (t.sub) {
            for (fl::GameObject* s : segments)
                if (idOf(s, "WireComponent", "ID") == *t.sub) return s;
            bad("wire " + number(t.id) + " has no segment " + number(*t.sub));
        }
        // Not the first or last: those are the ends the wire's protection keeps from being cut.
        if (segments.size() < 3) bad("wire " + number(t.id) + " has no inner segment left; name one with wire ID SEG");
        return segments[segments.size() / 2];
    }
    case PartTarget::Kind::Lid: {
        fl::GameObject* l = lidObject(t.id);
        if (!l) bad("the rig has no lid " + number(t.id));
        return l;
    }
    case PartTarget::Kind::Screw: {
        fl::GameObject* l = lidObject(t.id);
        if (!l) bad("the rig has no lid " + number(t.id));
        // Both sides of this comparison are optionals, and two empty ones compare equal. The screw
        // id must therefore be set before a Screw target gets here; parseTarget and openLid both
        // set it.
        for (fl::GameObject* s : l->children())
            if (idOf(s, "LidComponent", "id") == t.sub) return s;
        bad("lid " + number(t.id) + " has no screw " + number(t.sub.value_or(0)));
    }
    case PartTarget::Kind::Element:
        for (fl::GameObject* e : groupChildren("BombInteractableObjectsGroup"))
            if (idOf(e, "ActiveElement", "id") == t.id) return e;
        bad("the rig has no element " + number(t.id));
    case PartTarget::Kind::Object:
        if (fl::GameObject* o = world_.findPath(t.path)) return o;
        bad("no object at path \"" + t.path + "\"");
    }
    bad("unknown target");
}

// ---- seeing a target

bool BombDriver::freeOfUI(fl::Vec2 p) { return world_.service<fl::UIEvents>().hitTest(p) == nullptr; }

// Projects the target's bounds to a screen rectangle, casts rays through a grid of pixels in it
// and keeps those that hit the target first. An empty result means not visible in this pose, which
// reach() answers by turning the bomb. A rig without a camera throws instead, since no turn could
// help.
std::optional<fl::Vec2> BombDriver::visiblePoint(fl::GameObject& object) {
    fl::Component& r = rig();
    auto camRef = readField<fl::AnyRef>(&r, "CameraObject");
    auto* cam = camRef ? dynamic_cast<fl::Camera*>(camRef->get()) : nullptr;
    if (!cam) bad("the rig has no camera");
    // The rays use the rig's own layer mask, so an object that would block or take a player's tap
    // does the same here.
    const fl::LayerMask mask = readField<fl::LayerMask>(&r, "ColliderLayer").value_or(fl::kDefaultRaycastMask);
    if (!object.activeInHierarchy()) return std::nullopt;

    // The target's extent in its own space: its mesh, else its box or sphere collider, else a small cube.
    fl::Vec3 lo(-0.05f), hi(0.05f);
    // A mesh filter without a mesh does not count and leaves the choice to the colliders.
    if (auto* mf = object.getComponent<fl::MeshFilter>(); mf && mf->mesh()) {
        lo = mf->mesh()->boundsMin;
        hi = mf->mesh()->boundsMax;
    } else if (auto* box = object.getComponent<fl::BoxCollider>()) {
        lo = box->center - box->size * 0.5f;
        hi = box->center + box->size * 0.5f;
    } else if (auto* sphere = object.getComponent<fl::SphereCollider>()) {
        lo = sphere->center - fl::Vec3(sphere->radius);
        hi = sphere->center + fl::Vec3(sphere->radius);
    }
    const fl::Mat4 toWorld = object.transform().localToWorld();
    const fl::Vec2 screen = world_.input().screenSize();
    fl::Vec2 smin(1e30f), smax(-1e30f);
    bool inFront = false;
    // The bits of i choose low or high on each axis, which gives the eight corners: i = 5 is
    // binary 101 and takes hi.x, lo.y, hi.z.
    for (int i = 0; i < 8; ++i) {
        const fl::Vec3 local((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        const fl::Vec3 p = cam->worldToScreenPoint(fl::Vec3(toWorld * fl::Vec4(local, 1.0f)));
        // A corner at or behind the camera has no meaningful screen position and would distort the
        // rectangle. The target stays in play as long as one corner lies in front.
        if (p.z <= 0.0f) continue;
        inFront = true;
        smin = glm::min(smin, fl::Vec2(p));
        smax = glm::max(smax, fl::Vec2(p));
    }
    if (!inFront) return std::nullopt;
    // Clips the rectangle to the screen. If it lay wholly outside, the clipped minimum ends up
    // beyond the maximum, which the next test reports as not visible.
    smin = glm::max(smin, fl::Vec2(0.0f));
    smax = glm::min(smax, screen - fl::Vec2(1.0f));
    if (smin.x > smax.x || smin.y > smax.y) return std::nullopt;

    // Pixels across the outline whose ray meets the target first; the tap goes to the one nearest their
    // middle, away from the edges.
    std::vector<fl::Vec2> hits;
    auto& physics = world_.service<fl::PhysicsWorld>();
    {
        // The batch is scoped to the sampling loop and ends before the hits are sorted.
        fl::PhysicsWorld::QueryBatch batch(physics);
        const fl::Vec2 span = smax - smin;
        // About one sample per pixel for small targets, capped for large ones: a span of 9.5
        // pixels gives 10 columns and a span of 200 gives 24. The cost is thus at most 24 x 24 =
        // 576 rays a pose.
        const int nx = std::clamp(static_cast<int>(span.x) + 1, 1, kSampleGrid);
        const int ny = std::clamp(static_cast<int>(span.y) + 1, 1, kSampleGrid);
        for (int ix = 0; ix < nx; ++ix)
            for (int iy = 0; iy < ny; ++iy) {
                // Takes the middle of each grid cell and moves it to a pixel centre. With smin.x =
                // 100, a span of 48 and 24 columns, the first sample is floor(100 + 1) + 0.5 =
                // 101.5.
                const fl::Vec2 p(std::floor(smin.x + span.x * (static_cast<float>(ix) + 0.5f) / static_cast<float>(nx)) + 0.5f,
                                 std::floor(smin.y + span.y * (static_cast<float>(iy) + 0.5f) / static_cast<float>(ny)) + 0.5f);
                auto hit = physics.raycast(*cam, p, kTapRayLength, mask);
                // The hit must be the target object itself; a hit on one of its children does not
                // count.
                if (hit && hit->object.get() == &object) hits.push_back(p);
            }
    }
    fl::Vec2 mid(0.0f);
    for (const fl::Vec2& p : hits) mid += p;
    // Without hits there is nothing to average, and the division would be by zero.
    if (!hits.empty()) mid /= static_cast<float>(hits.size());
    // Orders by distance from the mean of the hits, so the loop below returns the most central
    // pixel that no UI element covers. The mean itself may be no hit at all, for instance on a
    // ring, so it is not used as the tap point.
    std::sort(hits.begin(), hits.end(), [&](fl::Vec2 a, fl::Vec2 b) { return glm::length(a - mid) < glm::length(b - mid); });
    for (const fl::Vec2& p : hits)
        if (freeOfUI(p)) return p;
    return std::nullopt;
}

// Every entry is relative to the pose the one before it left. The 21 turns add up to three full
// circles of yaw and to 0 + 45 - 90 + 45 = 0 degrees of pitch, so a search that finds nothing ends
// nominally where it began.
const std::vector<std::pair<float, float>>& BombDriver::searchTurns() {
    // Round the bomb in six steps, then the same tilted up and tilted down, then back level.
    static const std::vector<std::pair<float, float>> turns = [] {
        std::vector<std::pair<float, float>> t;
        for (float pitch : {0.0f, 45.0f, -90.0f}) {
            if (pitch != 0.0f) t.emplace_back(0.0f, pitch);
            for (int i = 0; i < 6; ++i) t.emplace_back(60.0f, 0.0f);
        }
        t.emplace_back(0.0f, 45.0f);
        return t;
    }();
    return turns;
}

// On success the bomb stays in the pose that showed the target, because the returned pixel is
// valid for that pose alone.
std::optional<fl::Vec2> BombDriver::reach(fl::GameObject& object) {
    const fl::ObjectRef ref(&object);
    if (auto p = visiblePoint(object)) return p;
    for (auto [yaw, pitch] : searchTurns()) {
        turn(yaw, pitch);
        // Turning runs game frames in which the object may be destroyed, so the reference has to
        // be tested before `object` is used again.
        if (!ref) return std::nullopt;
        if (auto p = visiblePoint(object)) return p;
    }
    return std::nullopt;
}

// ---- actions

void BombDriver::tapAt(fl::Vec2 p) {
    // Press and release get a frame each, so the game sees the pointer go down and come up as two
    // separate samples.
    world_.inputFeed().pointerPress(p);
    frame_();
    world_.inputFeed().pointerRelease(p);
    frame_();
}

std::optional<BombCheck> BombDriver::tap(const PartTarget& target) {
    fl::GameObject* obj = resolve(target);
    auto p = reach(*obj);
    if (!p) return BombCheck{false, target.text() + " visible to tap", "no pose shows it"};
    tapAt(*p);
    return std::nullopt;
}

// The press gets one frame of its own before the wait, so the pointer is down slightly longer than
// `seconds`. It stays on the same pixel throughout.
std::optional<BombCheck> BombDriver::hold(const PartTarget& target, double seconds) {
    fl::GameObject* obj = resolve(target);
    auto p = reach(*obj);
    if (!p) return BombCheck{false, target.text() + " visible to hold", "no pose shows it"};
    world_.inputFeed().pointerPress(*p);
    frame_();
    wait_(seconds);
    world_.inputFeed().pointerRelease(*p);
    frame_();
    return std::nullopt;
}

void BombDriver::pressControl(const std::string& operation, const std::optional<std::string>& argument) {
    auto point = world_.service<fl::UIEvents>().buttonPoint(operation, argument);
    if (!point) bad("no active control bound to " + operation + (argument ? "(" + *argument + ")" : "") + " can be pressed");
    tapAt(*point);
}

// Selects the tool, taps the screws that are still attached and then the lid itself. It stops at
// the first tap that fails and leaves the screws already dealt with as they are.
std::optional<BombCheck> BombDriver::openLid(int lidId) {
    fl::GameObject* l = lidObject(lidId);
    if (!l) bad("the rig has no lid " + number(lidId));
    const fl::ObjectRef lidRef(l);
    pressControl("ChangeTool", std::string("3"));
    // The ids are gathered before the first tap, since every tap runs frames and the lid's
    // children may change under the loop. Screws whose is_atached is false or cannot be read are
    // left out.
    std::vector<int> screws;
    for (fl::GameObject* s : l->children())
        if (fl::Component* screw = fl::componentOfClass(s, "LidComponent"))
            if (readField<bool>(screw, "is_atached").value_or(false))
                if (auto id = readField<int>(screw, "id")) screws.push_back(*id);
    for (int id : screws) {
        if (!lidRef) break;
        PartTarget t{PartTarget::Kind::Screw, lidId, id, {}};
        if (auto f = tap(t)) return f;
    }
    // A lid that went away while its screws were tapped counts as opened; resolving it again would
    // throw.
    if (!lidRef) return std::nullopt;
    return tap(PartTarget{PartTarget::Kind::Lid, lidId, std::nullopt, {}});
}

std::optional<BombCheck> BombDriver::openLids() {
    std::vector<int> ids;
    for (fl::GameObject* l : groupChildren("BombLidsGroup"))
        if (auto id = idOf(l, "LidContainer", "lid_id")) ids.push_back(*id);
    // Opening one lid can take others with it, so each id is looked up again and skipped when its
    // lid is gone. The first failure ends the whole command.
    for (int id : ids)
        if (lidObject(id))
            if (auto f = openLid(id)) return f;
    return std::nullopt;
}

// Converts degrees into a drag in pixels: a yaw of half kYawPerWidth becomes a drag of half the
// canvas width. A turn of zero on both axes returns without any input.
void BombDriver::turn(float yawDegrees, float pitchDegrees) {
    fl::Component& r = rig();
    // The rig turns by the drag over the menu's canvas size; before the menu measured it, the screen's.
    fl::Vec2 size = world_.input().screenSize();
    if (auto menu = readField<fl::AnyRef>(&r, "IGM"); menu && menu->get()) {
        const float x = readField<float>(menu->get(), "scren_resolution_x").value_or(0.0f);
        const float y = readField<float>(menu->get(), "scren_resolution_y").value_or(0.0f);
        if (x > 0.0f && y > 0.0f) size = fl::Vec2(x, y);
    }
    fl::Vec2 move(yawDegrees / kYawPerWidth * size.x, pitchDegrees / kPitchPerHeight * size.y);
    if (move == fl::Vec2(0.0f)) return;
    // Long turns go in several drags, each well inside the screen.
    const fl::Vec2 screen = world_.input().screenSize();
    // On a 1280x720 screen the limit is 432 pixels, so a drag of 1000 goes in ceil(2.31) = 3 parts
    // of about 333 each.
    const float limit = 0.6f * std::min(screen.x, screen.y);
    const int parts = std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(move.x), std::fabs(move.y)) / limit)));
    for (int i = 0; i < parts; ++i) turnOnce(move / static_cast<float>(parts));
}

void BombDriver::turnOnce(fl::Vec2 move) {
    fl::Component& r = rig();
    // The rig turns only while both axes of the drag pass its dead zone, so the quiet axis gets a pixel more.
    const float dead = static_cast<float>(readField<int>(&r, "navigatin_death_zone").value_or(0));
    // With a dead zone of 5, a move of (100, 0) becomes (100, 6), and (100, -2) becomes (100, -6).
    // An axis exactly at the dead zone is raised too. The small extra turn on the quiet axis is
    // the price of the other axis turning at all.
    for (float* axis : {&move.x, &move.y})
        if (std::fabs(*axis) <= dead) *axis = (*axis < 0.0f ? -1.0f : 1.0f) * (dead + 1.0f);
    const float len = glm::length(move);
    // The lead goes in the direction of the move and comes before it, so the distance spent on
    // starting the drag is not taken from the turn.
    const fl::Vec2 lead = len > 0.0f ? move / len * kDragStartStep : fl::Vec2(kDragStartStep, 0.0f);
    const fl::Vec2 screen = world_.input().screenSize();
    // Start where the whole stroke stays on the screen and away from the controls.
    fl::Vec2 from = screen * 0.5f - (lead + move) * 0.5f;
    // Tries strokes centred on five places and takes the first whose two ends are both clear of
    // the UI; points in between are not tested. If none fits, the stroke through the screen's
    // centre is used.
    for (fl::Vec2 c : {fl::Vec2(0.5f, 0.5f), fl::Vec2(0.4f, 0.4f), fl::Vec2(0.6f, 0.4f), fl::Vec2(0.4f, 0.6f), fl::Vec2(0.6f, 0.6f)}) {
        const fl::Vec2 a = screen * c - (lead + move) * 0.5f;
        if (freeOfUI(a) && freeOfUI(a + lead + move)) {
            from = a;
            break;
        }
    }
    auto& feed = world_.inputFeed();
    feed.pointerPress(from);
    frame_();
    // Past the tap distance, then still for a frame: the third sample starts the turn there.
    feed.pointerMove(from + lead);
    frame_();
    frame_();
    // The move is spread evenly over eight frames, so 80 pixels arrive as eight steps of 10. The
    // release happens at the last position and adds no movement.
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i) {
        feed.pointerMove(from + lead + move * (static_cast<float>(i) / kSteps));
        frame_();
    }
    feed.pointerRelease(from + lead + move);
    frame_();
}

// ---- checks

BombCheck BombDriver::outcome(const std::string& want) {
    BombCheck c;
    c.expected = "outcome " + want;
    // A field that cannot be read counts as 0 and reports "running"; a value outside 0 to 2
    // reports "unknown", which matches none of the outcomes.
    const int last = readField<int>(&rig(), "lastOutcome").value_or(0);
    static const char* kNames[] = {"running", "defused", "exploded"};
    c.saw = "outcome " + std::string(last >= 0 && last <= 2 ? kNames[last] : "unknown");
    c.ok = c.saw == c.expected;
    return c;
}

BombCheck BombDriver::view(const std::string& want) {
    // The menu's four views in its own order; ShowCanvas leaves one on. Should several be on, the last of
    // them counts, as the later views (win, lose) are drawn over the earlier ones.
    BombCheck c;
    c.expected = "view " + want;
    const fl::ComponentClass* menuClass = fl::Registry::global().find("InGameMenu");
    fl::Component* menu = menuClass ? world_.findComponent(*menuClass) : nullptr;
    if (!menu) bad("no in-level menu (InGameMenu) in the scene");
    static const std::pair<const char*, const char*> kViews[] = {
        {"in_game_ui", "hud"}, {"pause_menu", "pause"}, {"winView", "win"}, {"looseView", "lose"}};
    std::string shown = "none";
    // No early exit here: a later view that is on overwrites an earlier one. A canvas counts when
    // it is enabled and its object is active in the hierarchy.
    for (auto [field, name] : kViews) {
        auto ref = readField<fl::AnyRef>(menu, field);
        auto* canvas = ref ? dynamic_cast<fl::Canvas*>(ref->get()) : nullptr;
        if (canvas && canvas->enabled() && canvas->gameObject().activeInHierarchy()) shown = name;
    }
    c.saw = "view " + shown;
    c.ok = shown == want;
    return c;
}

BombCheck BombDriver::cut(int wireId, bool wantCut) {
    BombCheck c;
    c.expected = "wire " + number(wireId) + (wantCut ? " cut" : " uncut");
    fl::GameObject* wire = wireContainer(wireId);
    if (!wire) bad("the rig has no wire " + number(wireId));
    // A wire whose is_Cuted cannot be read is taken as uncut.
    const bool isCut = readField<bool>(fl::componentOfClass(wire, "WireContainer"), "is_Cuted").value_or(false);
    c.saw = "wire " + number(wireId) + (isCut ? " cut" : " uncut");
    c.ok = isCut == wantCut;
    return c;
}

BombCheck BombDriver::lid(int lidId, bool wantPresent) {
    // Records the lids present now before looking, so a lid seen by this check can later be
    // reported as gone. An id that is neither present nor remembered is a script error and not a
    // "gone".
    noteLids();
    BombCheck c;
    c.expected = "lid " + number(lidId) + (wantPresent ? " present" : " gone");
    const bool present = lidObject(lidId) != nullptr;
    if (!present && !knownLids_.count(lidId)) bad("the rig has never had a lid " + number(lidId));
    c.saw = "lid " + number(lidId) + (present ? " present" : " gone");
    c.ok = present == wantPresent;
    return c;
}

BombCheck BombDriver::led(int ledId, bool wantOn) {
    BombCheck c;
    c.expected = "every LED " + number(ledId) + (wantOn ? " on" : " off");
    // Several LEDs may share an id, and the check speaks for all of them: with 1 of 3 lit, both
    // "on" and "off" fail.
    int count = 0, on = 0;
    for (fl::GameObject* l : groupChildren("BombLedsGroup")) {
        fl::Component* e = fl::componentOfClass(l, "LedElement");
        if (!e || readField<int>(e, "id") != ledId) continue;
        ++count;
        if (readField<bool>(e, "active").value_or(false)) ++on;
    }
    if (count == 0) bad("the rig has no LED " + number(ledId));
    c.saw = number(on) + " of " + number(count) + " on";
    c.ok = wantOn ? on == count : on == 0;
    return c;
}

} // namespace sim
