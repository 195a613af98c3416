#pragma once
// The runtime: scene objects, components, time, input, scheduling and scene loading.
//
// Engine conventions: types UpperCamel, functions lowerCamel, private members with a trailing underscore.
// Game components keep the game's own names for their fields and operations.
//
// ## Lifecycle of a component
// - Creation step (`awake`): once, when the component is added to an object that is active in the scene,
//   or when its object first becomes active. For a loaded scene every object is built and every field
//   set (references resolved) first; then the creation steps run, objects depth first in child order,
//   components in their order on the object.
// - Start step (`start`): once, at the start pass of the next frame, before the component's first
//   per-frame step; only while it is enabled and its object active (otherwise it waits).
// - Per-frame step (`update`), after-frame step (`lateUpdate`): every frame while enabled and active.
// - Focus step (`onApplicationFocus`): when the application gains or loses focus, at the start of the next frame.
// - Contact steps (`onContactBegin`, `onContactEnd`): from the physics step, when a physics service runs.
// - Destruction step (`onDestroy`): when the component, its object or its scene is destroyed; only for
//   components that had their creation step. Children are destroyed before their parents, components in
//   reverse order.
//
// ## One frame (`World::step`)
//  1. Time advances; the input feed becomes this frame's input state.
//  2. Focus changes are delivered (focus steps); frame hooks see the frame begin (the UI claims presses).
//  3. Start pass: start steps of every component that has not started, in creation order; components
//     created by a start step are started in the same pass.
//  4. Per-frame pass, in creation order.
//  5. Frame hooks (the physics step, when present).
//  6. Delayed calls that are due (game time), in due order; then routines whose wait is over, in the
//     order they were started.
//  7. After-frame pass.
//  8. End of frame: objects and components queued with `destroyLater` are destroyed, in the order they
//     were queued (those a destruction step queues meanwhile too); a requested scene load runs; an
//     asynchronous load moves on (reaches 0.9, or activates when allowed).
//
// ## Objects created or destroyed during a frame
// - A component created during a pass gets no step of that pass: its start step comes at the next
//   frame's start pass (for passes before the start pass of a frame, the same frame).
// - `destroy` acts at once: destruction steps run, the object leaves its parent and the scene, every
//   reference to it reads as empty, find no longer sees it and a later ray cast no longer hits it. Its
//   memory lives to the end of the frame, so a component may destroy its own object in its step and
//   return safely. Passes skip destroyed components.
// - `destroyLater` (an object or a single component) waits for the end of the frame, so every pass of
//   the frame still sees it. Queued between frames, it acts at the end of the next frame. Queuing twice,
//   or destroying the object or component before the frame ends, is harmless.
// - Delayed calls and routines of a destroyed component are dropped; routines of a component whose
//   object is inactive are stopped.
// - Frame hooks may be added and removed from inside any hook call or step. A removed hook is not called
//   again, not even later in the round of calls that is running; an added hook goes last and is called
//   in that same round (so a hook added by a frame-begin call also sees this frame's frame-begin).
//
// ## Services
// - A service (physics, audio, UI events, ...) is one per world, made on first use by its type's
//   `makeDefault`. The device services (audio device, media probe, video service, share service,
//   clipboard) belong to the backend: it puts its own in with `Backend::installServices` before any
//   scene starts, and components keep the service they first used.
// - A world without a backend (tests, tools, the fuzz programs, the runner) is a headless world: its
//   device services default to the headless backend's (platform/headless): an audio device that follows
//   clips by their lengths and a video service that reads lengths, both recording every play, a media
//   probe that reads the containers' headers, and recording fakes of the share service and clipboard.
//   So it plays as the headless backend does and needs no device and no desktop library. Those defaults
//   are defined in platform/headless (part of the core library), so no core file includes a backend.

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <typeindex>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Application.h"
#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/Registry.h"
#include "platform/SceneFile.h"
#include "platform/Time.h"

namespace fl {

// An asynchronous scene load. Progress stops at 0.9 while activation is held back.
class AsyncLoad {
public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& sceneName() const { return scene_; }
    // Game time at which the load reached 0.9 (the scene read, waiting to be allowed in); 0 before.
    double readyAt() const { return readyAt_; }
    bool allowSceneActivation = true;

private:
    friend class World;
    std::string scene_;
    float progress_ = 0.0f;
    double readyAt_ = 0.0;
    bool done_ = false;
    std::string error_;
    std::optional<SceneDef> def_;
};

// A service that runs inside the frame (the physics step); see "One frame" above.
struct FrameHook {
    virtual ~FrameHook() = default;
    // After focus changes, before the start pass (input routing: which presses belong to the UI).
    virtual void beforeUpdate(World&) {}
    // After the per-frame pass.
    virtual void afterUpdate(World&) {}
    // Objects are about to be destroyed at once (children included).
    virtual void objectDestroyed(World&, GameObject&) {}
};

// An engine service (physics, audio, UI events, ...), one per world, made on first use. A service type
// provides `static std::unique_ptr<T> makeDefault(World&)`; a backend installs its own with setService
// (see "Services" above).
struct Service {
    virtual ~Service() = default;
};

class World {
public:
    explicit World(Content content = Content(), Preferences* prefs = nullptr);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world that class-level operations of the game act on (the last one created that still lives).
    static World* current();

    // ---- objects
    // A new active root object (or a child of `parent`, last in its child order).
    GameObject* createObject(std::string name, GameObject* parent = nullptr);
    // Destroys the object, its children and components at once (see the top of this file).
    void destroy(GameObject* object);
    // Destroys the object at the end of the frame.
    void destroyLater(GameObject* object);
    // Destroys the component at once; its object stays.
    void destroy(Component* component);
    // Destroys the component at the end of the frame; its object stays.
    void destroyLater(Component* component);
    // Keeps a root object (and its children) when scenes are loaded. A child is moved to the root first.
    void keepAcrossLoads(GameObject* object);

    // The first object named `name` that is active in the scene, objects kept across loads included.
    GameObject* find(std::string_view name) const;
    // The first object named `name`, active or not.
    GameObject* findAny(std::string_view name) const;
    // An object by its path from the scene root ("Bomb/Wires/Wire_1").
    GameObject* findPath(std::string_view path) const;
    // Root objects in order: those of the loaded scene, then those kept across loads.
    const std::vector<GameObject*>& roots() const { return roots_; }
    // The first component of the given class anywhere in the scene, depth first.
    Component* findComponent(const ComponentClass& cls) const;
    template <typename T>
    T* findComponent() const {
        T* found = nullptr;
        visit([&](GameObject& o) { if (!found) found = o.getComponent<T>(); return found == nullptr; });
        return found;
    }
    // Walks every object depth first in child order until `fn` (bool(GameObject&)) returns false.
    template <typename Fn>
    void visit(Fn&& fn) const {
        for (size_t i = 0; i < roots_.size(); ++i)
            if (!visitNode(*roots_[i], fn)) return;
    }

    // ---- templates
    // Builds a copy of template `name` under `parent` (nullptr: a root). Returns nullptr and logs the
    // error (file, object, field) when the template cannot be read.
    GameObject* instantiate(const std::string& prefab, GameObject* parent = nullptr);
    // Builds objects from checked definitions (scene roots or a template) under `parent`.
    std::vector<GameObject*> build(const std::vector<ObjectDef>& defs, GameObject* parent);

    // ---- scenes
    const Content& content() const { return content_; }
    const std::string& activeScene() const { return activeScene_; }
    // True once the active scene has run a frame since it was built, so its start steps have run.
    bool sceneHasRunAFrame() const { return time_.frameCount > sceneBuiltAtFrame_; }
    // Replaces every object not kept across loads with scene `name` now. Returns false and logs the
    // error when the scene cannot be read; the old scene then stays.
    bool loadSceneNow(const std::string& name);
    // Loads scene `name` in single-scene mode at the end of this frame.
    void loadScene(const std::string& name);
    // Starts an asynchronous load in single-scene mode; set `allowSceneActivation` false to hold it at 0.9.
    std::shared_ptr<AsyncLoad> loadSceneAsync(const std::string& name);
    // The last scene load error, empty if none.
    const std::string& lastLoadError() const { return lastLoadError_; }

    // ---- frames
    // Runs one frame of `realSeconds` (game time advances by that times the time scale).
    void step(float realSeconds);
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Input& input() { return input_; }
    const Input& input() const { return input_; }
    InputFeed& inputFeed() { return feed_; }
    Application& app() { return app_; }
    const Application& app() const { return app_; }
    // Delivers a focus change at the start of the next frame.
    void setFocus(bool focused);
    Random& random() { return random_; }
    // The preference store; an in-memory one when none was given.
    Preferences& prefs() { return *prefs_; }
    // Hooks are called in the order they were added; adding or removing one during a call is safe (see the
    // top of this file).
    void addHook(FrameHook* hook) { hooks_.push_back(hook); }
    void removeHook(FrameHook* hook);

    // ---- services
    template <typename T>
    T& service() {
        auto it = services_.find(typeid(T));
        if (it == services_.end()) it = services_.emplace(typeid(T), T::makeDefault(*this)).first;
        return static_cast<T&>(*it->second);
    }
    template <typename T>
    T* findService() const {
        auto it = services_.find(typeid(T));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <typename T>
    void setService(std::unique_ptr<T> service) { services_[typeid(T)] = std::move(service); }
    // Calls `fn(Service&)` for every service made so far (to empty caches, for one).
    template <typename Fn>
    void eachService(Fn&& fn) const {
        for (auto& entry : services_)
            if (entry.second) fn(*entry.second);
    }

    // Bumped by every change a query over the scene could see: a transform, activation, enabling,
    // re-parenting, a component added or destroyed. Physics compares it to skip re-reading the scene.
    uint64_t sceneRevision() const { return sceneRevision_; }
    void bumpSceneRevision() { ++sceneRevision_; }

    // ---- errors
    // Engine errors: logged, counted; the runner fails a script on them.
    void reportError(const std::string& text);
    int errorCount() const { return errors_; }
    // The text of error `index` (0 is the first reported); empty once it is older than the last
    // kRecentErrors, so a long run that keeps failing does not keep every line.
    static constexpr int kRecentErrors = 256;
    std::string errorText(int index) const;

    // ---- scheduling (used through Component)
    void invoke(Component& c, std::string_view operation, float seconds);
    void cancelInvoke(const Component& c, std::string_view operation);
    bool isInvoking(const Component& c, std::string_view operation) const;
    void startRoutine(Component& c, Routine routine);
    void stopRoutines(const Component& c);
    // Delayed calls not yet run (those of destroyed components stay until they fall due, then drop).
    size_t pendingInvokeCount() const { return invocations_.size(); }
    // Routines started and not yet finished or stopped.
    size_t runningRoutineCount() const { return routines_.size(); }

    // Slot lookups behind ObjectRef and Ref.
    GameObject* resolveObject(uint32_t index, uint32_t generation) const;
    Component* resolveComponent(uint32_t index, uint32_t generation) const;

private:
    friend class GameObject;
    struct ObjectSlot { uint32_t generation = 1; std::unique_ptr<GameObject> object; };
    struct ComponentSlot { uint32_t generation = 1; Component* component = nullptr; };
    struct Invocation { AnyRef target; const OperationInfo* op; double due; uint64_t order; };
    // `late`: how far past its time the routine's last Seconds wait ended, until an on-schedule wait takes it.
    struct RunningRoutine { AnyRef owner; Routine::Handle handle; double resumeAt; long long frame; double late = 0.0; };
    // One destroyLater request: an object, or else a component.
    struct LateDestruction { ObjectRef object; AnyRef component; };

    template <typename Fn>
    static bool visitNode(GameObject& o, Fn& fn) {
        if (!fn(o)) return false;
        for (size_t i = 0; i < o.childCount(); ++i)
            if (!visitNode(*o.child(i), fn)) return false;
        return true;
    }
    GameObject* newObject(std::string name, GameObject* parent);
    Component* attach(GameObject& object, std::unique_ptr<Component> component, const ComponentClass& cls);
    void awakeTree(GameObject& object);
    void awakeComponent(Component& c);
    void destroyTree(GameObject& object);
    void destroyComponentNow(Component& c);
    void unloadScene();
    void applyScene(SceneDef def);
    // Builds objects and sets their fields; no creation steps yet.
    std::vector<GameObject*> buildTree(const std::vector<ObjectDef>& defs, GameObject* parent);
    bool routineReady(RunningRoutine& r);
    bool resumeRoutine(RunningRoutine& r);  // false when finished
    void runInvocations();
    void runRoutines();
    void endOfFrame();
    template <typename Fn>
    void eachLive(Fn&& fn, size_t count);
    // Calls `fn(FrameHook&)` for every hook, in order, skipping those removed meanwhile.
    template <typename Fn>
    void eachHook(Fn&& fn);

    Content content_;
    // Declared first so they outlive every object: components call services in their destruction steps.
    std::map<std::type_index, std::unique_ptr<Service>> services_;
    std::unique_ptr<Preferences> ownPrefs_;
    Preferences* prefs_ = nullptr;
    std::vector<ObjectSlot> objects_;
    std::vector<uint32_t> freeObjects_;
    std::vector<ComponentSlot> components_;
    std::vector<uint32_t> freeComponents_;
    std::vector<GameObject*> roots_;
    // Every live component in creation order; destroyed ones are left as empty refs until the frame ends.
    std::vector<AnyRef> order_;
    std::vector<std::unique_ptr<GameObject>> graveyard_;
    std::vector<std::unique_ptr<Component>> componentGraveyard_;
    std::vector<LateDestruction> destroyQueue_;
    std::vector<Invocation> invocations_;
    uint64_t invocationOrder_ = 0;
    std::vector<RunningRoutine> routines_;
    // A hook removed while hooks are being called leaves a null slot, compacted once the outermost
    // round of calls is over (a hook's call may destroy objects, which calls the hooks again).
    std::vector<FrameHook*> hooks_;
    int hookRounds_ = 0;
    std::string activeScene_;
    long long sceneBuiltAtFrame_ = 0;
    std::string pendingScene_;
    std::shared_ptr<AsyncLoad> asyncLoad_;
    std::string lastLoadError_;
    Time time_;
    Input input_;
    InputFeed feed_;
    Application app_;
    bool focusPending_ = false;
    bool pendingFocus_ = true;
    Random random_;
    int errors_ = 0;
    std::deque<std::string> recentErrors_;
    uint64_t sceneRevision_ = 1;
    bool inFrame_ = false;
    World* previousCurrent_ = nullptr;
};

// A component's path from the scene root and its class, for messages ("Bomb/Wires:WireContainer").
std::string describe(const Component& c);

// The first live component of registered class `className` on `object`, or nullptr.
Component* componentOfClass(const GameObject* object, std::string_view className);
// Calls the public operation `operation` of the first component of class `className` on `object`,
// through the registry, so code can reach a class it does not include (a guarded call to a manager
// that may be absent). False, and nothing happens, when the object, component or operation is missing
// or the argument does not fit.
bool callOperation(const GameObject* object, std::string_view className, std::string_view operation,
                   const Value& argument = Value());

} // namespace fl
