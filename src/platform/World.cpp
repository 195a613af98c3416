/*
 * Owns the game's objects and components and drives them frame by frame. Each object and component
 * sits in a numbered slot with a generation, and a reference resolves only while its generation
 * matches, so destroying something empties the references to it. Destroyed things leave the tree
 * at once, but their memory waits in graveyards until the end of the frame, because code further
 * up the stack may still be using them. Scenes and templates are built as a whole tree, then given
 * their fields, then woken. step runs the passes of a frame in a fixed order, and endOfFrame
 * carries out the destruction and scene changes put off until then.
 */
#include "platform/World.h"

#include <algorithm>

#include "platform/Log.h"

namespace fl {

namespace {
// The world constructed last; each world remembers the one before it and puts it back when it
// goes.
World* g_current = nullptr;
}

namespace detail {
GameObject* resolveObject(const World* world, uint32_t index, uint32_t generation) {
    return world->resolveObject(index, generation);
}
Component* resolveComponent(const World* world, uint32_t index, uint32_t generation) {
    return world->resolveComponent(index, generation);
}
} // namespace detail

// Takes slot and generation, not the pointer, so the reference can still be tested after the
// object's memory is gone.
ObjectRef::ObjectRef(const GameObject* object) {
    if (object && !object->destroyed_) {
        world_ = object->world_;
        index_ = object->slot_;
        generation_ = object->generation_;
    }
}

AnyRef::AnyRef(const Component* component) {
    if (component && !component->destroyed_ && component->owner_) {
        world_ = &component->owner_->world();
        index_ = component->slot_;
        generation_ = component->generation_;
    }
}

std::string describe(const Component& c) {
    return c.gameObject().path() + ":" + c.componentClass().name;
}

// The name must match the class exactly, and the first match in component order wins.
Component* componentOfClass(const GameObject* object, std::string_view className) {
    if (!object || object->destroyed()) return nullptr;
    for (size_t i = 0; i < object->componentCount(); ++i) {
        Component* c = object->component(i);
        if (c && !c->destroyed() && c->componentClass().name == className) return c;
    }
    return nullptr;
}

// False means nothing was called: no such component, no such operation, or an argument of the
// wrong kind. Whether the component is enabled or its object active is not looked at.
bool callOperation(const GameObject* object, std::string_view className, std::string_view operation, const Value& argument) {
    Component* c = componentOfClass(object, className);
    if (!c) return false;
    const OperationInfo* op = c->componentClass().operation(operation);
    if (!op) return false;
    // Nothing is converted: an int given to a Float operation is refused, and an operation without
    // an argument accepts only an empty Value.
    const bool fits = [&] {
        switch (op->arg) {
        case ArgType::None: return std::holds_alternative<std::monostate>(argument);
        case ArgType::Bool: return std::holds_alternative<bool>(argument);
        case ArgType::Int: return std::holds_alternative<int>(argument);
        case ArgType::Float: return std::holds_alternative<float>(argument);
        case ArgType::String: return std::holds_alternative<std::string>(argument);
        }
        return false;
    }();
    if (!fits) return false;
    op->call(*c, argument);
    return true;
}

World::World(Content content, Preferences* prefs) : content_(std::move(content)), prefs_(prefs) {
    if (!prefs_) {
        ownPrefs_ = std::make_unique<Preferences>();
        prefs_ = ownPrefs_.get();
    }
    // Slot 0 is never used, so a zeroed reference is always empty.
    objects_.emplace_back();
    components_.emplace_back();
    previousCurrent_ = g_current;
    g_current = this;
}

World::~World() {
    // Everything goes, persistent objects included; destruction steps run as for a scene unload.
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) (*it)->keepAcrossLoads_ = false;
    // A copy, because each destroy takes its object out of roots_. The loop above drops the keep
    // marks first.
    auto roots = roots_;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) destroy(*it);
    for (auto& r : routines_) r.handle.destroy();
    routines_.clear();
    // Emptied before the services go, so the destructors of objects and components still run with
    // the services in place.
    graveyard_.clear();
    componentGraveyard_.clear();
    // Services go while the rest of the world still stands: a service that is a frame hook removes itself.
    services_.clear();
    // A world created later may have become current in the meantime; its place is left alone.
    if (g_current == this) g_current = previousCurrent_;
}

World* World::current() { return g_current; }

GameObject* World::resolveObject(uint32_t index, uint32_t generation) const {
    if (index == 0 || index >= objects_.size()) return nullptr;
    const auto& slot = objects_[index];
    // The slot may have been reused since the reference was made; the generation tells the new
    // occupant from the old one.
    return slot.generation == generation ? slot.object.get() : nullptr;
}

Component* World::resolveComponent(uint32_t index, uint32_t generation) const {
    if (index == 0 || index >= components_.size()) return nullptr;
    const auto& slot = components_[index];
    return slot.generation == generation ? slot.component : nullptr;
}

// ---------------------------------------------------------------- frame hooks

template <typename Fn>
void World::eachHook(Fn&& fn) {
    // Counts rounds that run inside one another. Only when the outermost ends, even through an
    // exception, are the entries nulled by removeHook erased, so no running loop sees its indexes
    // shift.
    struct Round {
        World& world;
        explicit Round(World& w) : world(w) { ++world.hookRounds_; }
        ~Round() {
            if (--world.hookRounds_ == 0) std::erase(world.hooks_, nullptr);
        }
    } round(*this);
    // By index and size each time: a hook added during the round is called in it too.
    for (size_t i = 0; i < hooks_.size(); ++i)
        if (FrameHook* hook = hooks_[i]) fn(*hook);
}

// ---------------------------------------------------------------- objects

GameObject* World::newObject(std::string name, GameObject* parent) {
    // The slot freed last is reused first. Its generation was raised when it was freed, so
    // references to the former object stay empty.
    uint32_t index;
    if (!freeObjects_.empty()) {
        index = freeObjects_.back();
        freeObjects_.pop_back();
    } else {
        index = static_cast<uint32_t>(objects_.size());
        objects_.emplace_back();
    }
    auto& slot = objects_[index];
    slot.object.reset(new GameObject());
    GameObject* o = slot.object.get();
    o->world_ = this;
    o->slot_ = index;
    o->generation_ = slot.generation;
    o->name_ = std::move(name);
    o->transform_.owner_ = o;
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o);
    } else {
        roots_.push_back(o);
    }
    return o;
}

// A destroyed parent counts as none, and the object becomes a root.
GameObject* World::createObject(std::string name, GameObject* parent) {
    return newObject(std::move(name), parent && !parent->destroyed() ? parent : nullptr);
}

// Gives the component its slot, its owner and its place in order_, which is the order the frame
// passes call components in. It does not run the creation step; that is left to awakeTree or to
// the start pass of step.
Component* World::attach(GameObject& object, std::unique_ptr<Component> component, const ComponentClass& cls) {
    uint32_t index;
    if (!freeComponents_.empty()) {
        index = freeComponents_.back();
        freeComponents_.pop_back();
    } else {
        index = static_cast<uint32_t>(components_.size());
        components_.emplace_back();
    }
    Component* c = component.get();
    c->owner_ = &object;
    c->class_ = &cls;
    c->slot_ = index;
    c->generation_ = components_[index].generation;
    components_[index].component = c;
    object.components_.push_back(std::move(component));
    // Raised when a component is attached and when an object or component is destroyed; a new
    // object without components leaves it as it is.
    ++sceneRevision_;
    order_.emplace_back(c);
    return c;
}

void World::awakeComponent(Component& c) {
    if (c.awoken_ || c.destroyed_) return;
    // Set before the call, so a creation step that leads back here does not run twice.
    c.awoken_ = true;
    c.awake();
}

void World::awakeTree(GameObject& object) {
    // An inactive object stops the walk for its whole branch. Its components get their creation
    // step in the start pass of step, once they are active and enabled.
    if (object.destroyed_ || !object.activeInHierarchy()) return;
    // Index loops: a creation step may add components or children.
    for (size_t i = 0; i < object.components_.size(); ++i) {
        Component* c = object.components_[i].get();
        awakeComponent(*c);
        // The creation step just run may have destroyed this object; its remaining components and
        // children must then not be woken.
        if (object.destroyed_) return;
    }
    for (size_t i = 0; i < object.children_.size(); ++i) awakeTree(*object.children_[i]);
}

void World::destroyTree(GameObject& object) {
    if (object.destroyed_) return;
    ++sceneRevision_;
    // Children first, last child first, so teardown mirrors construction.
    while (!object.children_.empty()) {
        // Each call takes the child out of this list, so the loop gets shorter until it is empty.
        GameObject* child = object.children_.back();
        destroyTree(*child);
    }
    // Hooks hear of the object after its children are gone but while its own components are still
    // attached and not yet marked destroyed.
    eachHook([&](FrameHook& hook) { hook.objectDestroyed(*this, object); });
    for (size_t i = object.components_.size(); i-- > 0;) {
        Component* c = object.components_[i].get();
        if (c->destroyed_) continue;
        // Marked before onDestroy, so a second destroy of the component from inside that step does
        // nothing. A component that never had its creation step gets no destruction step either.
        c->destroyed_ = true;
        if (c->awoken_) c->onDestroy();
        // Released only after onDestroy, so resolveComponent still finds the component during its
        // own destruction step and no longer afterwards.
        components_[c->slot_].component = nullptr;
        ++components_[c->slot_].generation;
        freeComponents_.push_back(c->slot_);
    }
    object.destroyed_ = true;
    auto& siblings = object.parent_ ? object.parent_->children_ : roots_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &object), siblings.end());
    object.parent_ = nullptr;
    auto& slot = objects_[object.slot_];
    // Moves ownership without freeing, so pointers held by callers on the stack last until
    // endOfFrame. Raising the generation next makes every existing reference to the slot stale.
    graveyard_.push_back(std::move(slot.object));
    ++slot.generation;
    freeObjects_.push_back(object.slot_);
}

void World::destroy(GameObject* object) {
    if (object && !object->destroyed_) destroyTree(*object);
}

void World::destroyLater(GameObject* object) {
    // Queued as a reference, so an object destroyed by another route before the frame ends is
    // simply skipped.
    if (object && !object->destroyed_) destroyQueue_.push_back({ObjectRef(object), AnyRef()});
}

void World::destroyComponentNow(Component& c) {
    if (c.destroyed_) return;
    ++sceneRevision_;
    c.destroyed_ = true;
    if (c.awoken_) c.onDestroy();
    components_[c.slot_].component = nullptr;
    ++components_[c.slot_].generation;
    freeComponents_.push_back(c.slot_);
    auto& list = c.owner_->components_;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == &c) {
            // The component may be destroying itself from one of its own methods, so its memory
            // has to outlive this call.
            componentGraveyard_.push_back(std::move(*it));
            list.erase(it);
            break;
        }
    }
}

void World::destroy(Component* component) {
    if (component) destroyComponentNow(*component);
}

void World::destroyLater(Component* component) {
    if (component && !component->destroyed_) destroyQueue_.push_back({ObjectRef(), AnyRef(component)});
}

void World::keepAcrossLoads(GameObject* object) {
    if (!object || object->destroyed_) return;
    // unloadScene looks for the mark on roots only, so a marked child would go with its parent.
    if (object->parent_) object->setParent(nullptr);
    object->keepAcrossLoads_ = true;
    // Kept objects follow the scene's roots.
    roots_.erase(std::remove(roots_.begin(), roots_.end(), object), roots_.end());
    roots_.push_back(object);
}

GameObject* World::find(std::string_view name) const {
    GameObject* found = nullptr;
    visit([&](GameObject& o) {
        // An inactive object of the same name does not end the search, so it cannot hide an active
        // one further on. findAny takes the first of either.
        if (o.name_ == name && o.activeInHierarchy()) found = &o;
        return found == nullptr;
    });
    return found;
}

GameObject* World::findAny(std::string_view name) const {
    GameObject* found = nullptr;
    visit([&](GameObject& o) {
        if (o.name_ == name) found = &o;
        return found == nullptr;
    });
    return found;
}

// Walks from the roots, active or not: for "A/B" it finds a root named A and looks for B below it.
// Where several roots are named A, the next is tried when the rest of the path is not below the
// first.
GameObject* World::findPath(std::string_view path) const {
    if (path.empty()) return nullptr;
    const size_t slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (GameObject* r : roots_) {
        if (r->name_ != head) continue;
        if (slash == std::string_view::npos) return r;
        if (GameObject* o = r->findPath(path.substr(slash + 1))) return o;
    }
    return nullptr;
}

Component* World::findComponent(const ComponentClass& cls) const {
    Component* found = nullptr;
    visit([&](GameObject& o) {
        for (auto& c : o.components_)
            if (!c->destroyed_ && c->class_ == &cls) {
                found = c.get();
                break;
            }
        return found == nullptr;
    });
    return found;
}

// ---------------------------------------------------------------- templates and scenes

std::vector<GameObject*> World::build(const std::vector<ObjectDef>& defs, GameObject* parent) {
    // applyScene calls buildTree directly instead, since it has to reorder the roots before any
    // creation step runs.
    std::vector<GameObject*> made = buildTree(defs, parent);
    for (GameObject* o : made) awakeTree(*o);
    return made;
}

std::vector<GameObject*> World::buildTree(const std::vector<ObjectDef>& defs, GameObject* parent) {
    // Build every object first, then set fields (references need the whole tree), then creation steps.
    struct Pending { Component* component; const ComponentDef* def; };
    // Holds pointers into defs, which must therefore stay unchanged until the fields are set.
    std::vector<Pending> pending;
    std::vector<GameObject*> made;
    std::function<GameObject*(const ObjectDef&, GameObject*)> make = [&](const ObjectDef& d, GameObject* p) {
        GameObject* o = newObject(d.name, p);
        // Written straight to the members: no creation step has run yet, so nobody needs to be
        // told of a change.
        o->activeSelf_ = d.active;
        o->layer_ = d.layer;
        o->transform_.position_ = d.position;
        o->transform_.rotation_ = quatFromEuler(d.rotation);
        o->transform_.scale_ = d.scale;
        for (auto& cd : d.components) {
            Component* c = attach(*o, cd.cls->create(), *cd.cls);
            c->enabled_ = cd.enabled;
            pending.push_back({c, &cd});
        }
        for (auto& child : d.children) make(child, o);
        return o;
    };
    for (auto& d : defs) made.push_back(make(d, parent));
    // Objects the file marks to survive scene changes become kept roots once the tree stands.
    std::vector<GameObject*> keep;
    // Marked objects are only collected here. Moving them out now would break both the pairing of
    // definitions with children by index and the paths looked up below.
    std::function<void(const ObjectDef&, GameObject*)> marked = [&](const ObjectDef& d, GameObject* o) {
        if (d.keepAcrossLoads) keep.push_back(o);
        for (size_t i = 0; i < d.children.size() && i < o->children_.size(); ++i) marked(d.children[i], o->children_[i]);
    };
    for (size_t i = 0; i < defs.size(); ++i) marked(defs[i], made[i]);

    // Paths start at the roots being built (a scene's roots, or a template's root), then the whole scene.
    auto resolve = [&](const RefDef& r) -> GameObject* {
        if (r.path.empty()) return nullptr;
        const std::string_view path = r.path;
        const size_t slash = path.find('/');
        // The new roots come first so that a second copy of a template refers to its own objects,
        // not to those of the same name in the first copy.
        for (GameObject* root : made) {
            if (root->name_ != path.substr(0, slash)) continue;
            if (slash == std::string_view::npos) return root;
            if (GameObject* o = root->findPath(path.substr(slash + 1))) return o;
        }
        return findPath(path);
    };
    for (auto& p : pending) {
        for (auto& f : p.def->fields) {
            Value v = f.value;
            switch (f.info->type) {
            // An Object field must come with at least one entry in refs, even for null, which is
            // an empty path; at throws when there is none.
            case FieldType::Object: v = ObjectRef(resolve(f.refs.at(0))); break;
            case FieldType::ObjectList: {
                std::vector<ObjectRef> list;
                for (auto& r : f.refs) list.emplace_back(resolve(r));
                v = std::move(list);
                break;
            }
            case FieldType::Component:
            case FieldType::ComponentList: {
                std::vector<AnyRef> list;
                for (auto& r : f.refs) {
                    // Stays null when the path leads nowhere or the object has no component the
                    // field accepts. The empty reference is still added, so three paths with a bad
                    // second one give three entries and the others keep their positions.
                    Component* target = nullptr;
                    if (GameObject* o = resolve(r))
                        for (auto& c : o->components_)
                            if (f.info->accepts(c.get())) {
                                target = c.get();
                                break;
                            }
                    list.emplace_back(target);
                }
                if (f.info->type == FieldType::Component) v = list.empty() ? AnyRef() : list[0];
                else v = std::move(list);
                break;
            }
            default: break;
            }
            if (!f.info->set(*p.component, v))
                reportError(fmt::format("{}: field {} could not be set", describe(*p.component), f.info->name));
        }
    }
    // From here a kept object may no longer be below its parent, which is fine once every path has
    // been resolved.
    for (GameObject* o : keep) keepAcrossLoads(o);
    return made;
}

// Returns the first root only, after the creation steps have run; a template that cannot be read
// is reported and gives null.
GameObject* World::instantiate(const std::string& prefab, GameObject* parent) {
    SceneParse parse = parsePrefab(content_, prefab);
    if (!parse.ok()) {
        reportError(parse.errorText());
        return nullptr;
    }
    auto made = build(parse.scene->roots, parent && !parent->destroyed() ? parent : nullptr);
    return made.empty() ? nullptr : made.front();
}

void World::unloadScene() {
    auto roots = roots_;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        if (!(*it)->keepAcrossLoads_) destroy(*it);
}

void World::applyScene(SceneDef def) {
    // The old scene goes first, so paths in the new one cannot resolve to its objects. Kept
    // objects stay and can be found.
    unloadScene();
    // Set before the creation steps, which may ask for the scene's name.
    activeScene_ = def.name;
    sceneBuiltAtFrame_ = time_.frameCount;
    // Objects marked as kept may be among these roots. With roots K1, S1, S2, K2, where the K are
    // kept, the partition gives S1, S2, K1, K2; it is stable, so both groups keep their order.
    std::vector<GameObject*> made = buildTree(def.roots, nullptr);
    // The scene's roots go before the kept objects, so finds search the scene first.
    std::stable_partition(roots_.begin(), roots_.end(), [](GameObject* o) { return !o->keepAcrossLoads_; });
    for (GameObject* o : made) awakeTree(*o);
}

bool World::loadSceneNow(const std::string& name) {
    // Parsed before anything is unloaded, so a file that cannot be read leaves the running scene
    // as it was.
    SceneParse parse = parseSceneFile(content_, name);
    if (!parse.ok()) {
        lastLoadError_ = parse.errorText();
        reportError(lastLoadError_);
        return false;
    }
    lastLoadError_.clear();
    applyScene(std::move(*parse.scene));
    return true;
}

void World::loadScene(const std::string& name) {
    // Inside a frame only the name is noted, so the components being stepped are not torn down
    // under the loop. A later call in the same frame replaces the name.
    if (inFrame_) pendingScene_ = name;
    else loadSceneNow(name);
}

std::shared_ptr<AsyncLoad> World::loadSceneAsync(const std::string& name) {
    // One load is tracked at a time; a new call takes the place of an earlier one. The work itself
    // is done in endOfFrame.
    asyncLoad_ = std::make_shared<AsyncLoad>();
    asyncLoad_->scene_ = name;
    return asyncLoad_;
}

// ---------------------------------------------------------------- scheduling

void World::invoke(Component& c, std::string_view operation, float seconds) {
    const OperationInfo* op = c.componentClass().operation(operation);
    if (!op) {
        reportError(fmt::format("{}: no operation named {} to call", describe(c), operation));
        return;
    }
    // Due in game time, so a time scale of 0 holds the call back. The running number settles the
    // order of calls due at the same moment. Even a delay of 0 waits for runInvocations.
    invocations_.push_back({AnyRef(&c), op, time_.time + static_cast<double>(seconds), invocationOrder_++});
}

void World::cancelInvoke(const Component& c, std::string_view operation) {
    AnyRef self(&c);
    std::erase_if(invocations_, [&](const Invocation& i) {
        // An empty operation name matches every call waiting for this component.
        return i.target == self && (operation.empty() || i.op->name == operation);
    });
}

bool World::isInvoking(const Component& c, std::string_view operation) const {
    AnyRef self(&c);
    return std::any_of(invocations_.begin(), invocations_.end(), [&](const Invocation& i) {
        return i.target == self && (operation.empty() || i.op->name == operation);
    });
}

void World::startRoutine(Component& c, Routine routine) {
    // From here the world owns the coroutine and must destroy its handle.
    Routine::Handle h = routine.release();
    if (!h) return;
    RunningRoutine r{AnyRef(&c), h, 0.0, time_.frameCount};
    // Runs up to the first wait right away; a routine that finishes without waiting is never
    // stored.
    if (resumeRoutine(r)) routines_.push_back(r);
}

void World::stopRoutines(const Component& c) {
    // Entries are emptied, not erased, so the indexes runRoutines is counting with stay right; it
    // sweeps them out at its end.
    AnyRef self(&c);
    for (auto& r : routines_)
        if (r.owner == self && r.handle) {
            r.handle.destroy();
            r.handle = {};
        }
}

bool World::resumeRoutine(RunningRoutine& r) {
    // Measured before resuming, since the routine then replaces the wait with its next one.
    if (r.handle.promise().wait.kind == RoutineWait::Kind::Seconds) r.late = std::max(0.0, time_.time - r.resumeAt);
    r.handle.resume();
    auto& promise = r.handle.promise();
    if (promise.error) {
        std::string what = "unknown exception";
        try {
            std::rethrow_exception(promise.error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        // The routine may have outlived its component, for instance by destroying it, so the owner
        // is looked up afresh.
        Component* owner = r.owner.get();
        reportError(fmt::format("routine of {} failed: {}", owner ? describe(*owner) : "a destroyed component", what));
    }
    if (r.handle.done()) {
        // Comes after the error report, because destroying the handle also destroys the promise
        // that holds the exception.
        r.handle.destroy();
        r.handle = {};
        return false;
    }
    auto& w = promise.wait;
    // routineReady asks for a later frame than this, so a routine started in an update does not
    // resume again in the same frame's routine pass.
    r.frame = time_.frameCount;
    if (w.kind == RoutineWait::Kind::Seconds) {
        r.resumeAt = time_.time + w.amount;
        if (w.onSchedule) {
            // Takes the lateness off the next wait so that repeated waits do not drift. A wait due
            // at 1.0 but resumed at 1.016, followed by 0.5 on schedule, is due at 1.5 instead of
            // 1.516. The minimum keeps the result from lying before the present.
            r.resumeAt -= std::min(r.late, w.amount);
            r.late = 0.0;
        }
    }
    else if (w.kind == RoutineWait::Kind::RealSeconds) r.resumeAt = time_.realtimeSinceStartup + w.amount;
    return true;
}

bool World::routineReady(RunningRoutine& r) {
    auto& w = r.handle.promise().wait;
    switch (w.kind) {
    case RoutineWait::Kind::None:
    case RoutineWait::Kind::Frame: return time_.frameCount > r.frame;
    // A tiny tolerance keeps a 0.25 s wait at 60 fps from slipping a frame through rounding.
    case RoutineWait::Kind::Seconds: return time_.time + 1e-9 >= r.resumeAt;
    case RoutineWait::Kind::RealSeconds: return time_.realtimeSinceStartup + 1e-9 >= r.resumeAt;
    case RoutineWait::Kind::Load: return !w.load || w.load->isDone();
    }
    return true;
}

void World::runInvocations() {
    // Calls may schedule further calls; those due already run in this pass too, after the earlier ones.
    for (;;) {
        // Searched anew on each turn, since the operation just called may have added or cancelled
        // calls. Game time stands still during the pass, so an operation that schedules itself
        // again needs a delay above zero for the loop to end.
        auto due = std::min_element(invocations_.begin(), invocations_.end(), [](const Invocation& a, const Invocation& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (due == invocations_.end() || due->due > time_.time + 1e-9) return;
        // Copied and removed before the call, which may change the vector.
        Invocation call = *due;
        invocations_.erase(due);
        // A call whose component is gone is dropped silently; a disabled component or an inactive
        // object still gets it.
        if (Component* c = call.target.get()) call.op->call(*c, Value());
    }
}

void World::runRoutines() {
    // Routines started during this pass are appended beyond the count and wait for the next frame.
    const size_t count = routines_.size();
    for (size_t i = 0; i < count; ++i) {
        RunningRoutine r = routines_[i];
        if (!r.handle) continue;
        Component* owner = r.owner.get();
        // An inactive object ends its routines for good; activating it again does not bring them
        // back. Disabling only the component does not stop them.
        if (!owner || !owner->gameObject().activeInHierarchy()) {
            r.handle.destroy();
            routines_[i].handle = {};
            continue;
        }
        if (!routineReady(r)) continue;
        bool running = resumeRoutine(r);
        // The vector may have grown while the routine ran; write back by index.
        routines_[i] = running ? r : RunningRoutine{};
    }
    std::erase_if(routines_, [](const RunningRoutine& r) { return !r.handle; });
}

// ---------------------------------------------------------------- frames

void World::setFocus(bool focused) {
    // Only noted here and applied at the start of the next step, so components hear of it inside a
    // frame. The last call before that step wins.
    focusPending_ = true;
    pendingFocus_ = focused;
}

void World::removeHook(FrameHook* hook) {
    // While hooks are being called, erasing would shift the next hook into the slot being left.
    if (hookRounds_ > 0) std::replace(hooks_.begin(), hooks_.end(), hook, static_cast<FrameHook*>(nullptr));
    else std::erase(hooks_, hook);
}

void World::reportError(const std::string& text) {
    // Counts every error reported, while the texts are limited to the latest ones.
    ++errors_;
    recentErrors_.push_back(text);
    if (recentErrors_.size() > static_cast<size_t>(kRecentErrors)) recentErrors_.pop_front();
    Log::line(text);
}

std::string World::errorText(int index) const {
    // The index counts from the first error ever reported. With 120 errors and 50 texts kept,
    // first is 70: index 75 reads entry 5, while 69 and 120 give empty text.
    const int first = errors_ - static_cast<int>(recentErrors_.size());
    if (index < first || index >= errors_) return {};
    return recentErrors_[static_cast<size_t>(index - first)];
}

template <typename Fn>
void World::eachLive(Fn&& fn, size_t count) {
    for (size_t i = 0; i < count && i < order_.size(); ++i) {
        // Looked up and tested when its turn comes, so a component destroyed, disabled or made
        // inactive by an earlier one in the same pass is skipped. Components attached during the
        // pass lie beyond the count.
        Component* c = order_[i].get();
        if (c && c->enabled_ && c->owner_->activeInHierarchy()) fn(*c);
    }
}

void World::step(float realSeconds) {
    // Makes loadScene wait for endOfFrame while any of the passes below are running.
    inFrame_ = true;
    ++time_.frameCount;
    time_.unscaledDeltaTime = realSeconds;
    // The time scale affects game time only; a scale of 0 stops time while realtimeSinceStartup
    // goes on.
    time_.deltaTime = realSeconds * time_.timeScale;
    time_.time += static_cast<double>(time_.deltaTime);
    time_.realtimeSinceStartup += static_cast<double>(realSeconds);
    feed_.beginFrame(input_);

    if (focusPending_) {
        focusPending_ = false;
        // Losing and regaining focus between two frames leaves nothing to tell.
        if (app_.focused != pendingFocus_) {
            app_.focused = pendingFocus_;
            eachLive([&](Component& c) { c.onApplicationFocus(pendingFocus_); }, order_.size());
        }
    }

    eachHook([&](FrameHook& hook) { hook.beforeUpdate(*this); });

    // Start pass: loops until no component is left unstarted, so one started by a start step also starts.
    for (size_t i = 0; i < order_.size(); ++i) {
        Component* c = order_[i].get();
        if (!c || c->started_ || !c->enabled_ || !c->owner_->activeInHierarchy()) continue;
        // For components that awakeTree passed over because their object was inactive at the time.
        if (!c->awoken_) awakeComponent(*c);
        // Set before the call, so start runs once. A component that is disabled or inactive now is
        // started in the first frame whose start pass finds it live.
        c->started_ = true;
        c->start();
    }

    // Components that became live after the start pass are not started yet, so they get neither
    // update nor lateUpdate until the next frame.
    eachLive([](Component& c) { if (c.started_) c.update(); }, order_.size());
    eachHook([&](FrameHook& hook) { hook.afterUpdate(*this); });
    // Timed calls and routines run between the two update passes, so lateUpdate sees what they
    // changed.
    runInvocations();
    runRoutines();
    eachLive([](Component& c) { if (c.started_) c.lateUpdate(); }, order_.size());
    endOfFrame();
    inFrame_ = false;
}

void World::endOfFrame() {
    // By index: a destruction step may queue more.
    for (size_t i = 0; i < destroyQueue_.size(); ++i) {
        // Copied, since a destruction step may queue more and move the vector's contents. Each
        // entry has only one of the two references set.
        const LateDestruction late = destroyQueue_[i];
        if (GameObject* object = late.object.get()) destroy(object);
        else if (Component* component = late.component.get()) destroy(component);
    }
    destroyQueue_.clear();

    if (!pendingScene_.empty()) {
        // Cleared before loading: inFrame_ is still true, so a creation step that asks for another
        // scene stores its name here for the end of the next frame.
        std::string name = std::exchange(pendingScene_, {});
        loadSceneNow(name);
    }

    if (asyncLoad_) {
        auto load = asyncLoad_;
        // The first pass only reads the file and sets the progress to 0.9. The scene is put in
        // place at the end of a later frame, once allowSceneActivation is set, so there is at
        // least one frame in between.
        if (!load->def_ && !load->failed()) {
            SceneParse parse = parseSceneFile(content_, load->scene_);
            if (parse.ok()) {
                load->def_ = std::move(parse.scene);
                load->progress_ = 0.9f;
                load->readyAt_ = time_.time;
            } else {
                load->error_ = parse.errorText();
                lastLoadError_ = load->error_;
                reportError(load->error_);
                asyncLoad_.reset();
            }
        } else if (load->def_ && load->allowSceneActivation) {
            // Let go before the scene is applied, so a new load begun by one of its creation steps
            // is not thrown away. The local pointer keeps this load alive meanwhile.
            asyncLoad_.reset();
            applyScene(std::move(*load->def_));
            load->def_.reset();
            load->progress_ = 1.0f;
            // Set last, after the new scene's creation steps have run.
            load->done_ = true;
        }
    }

    // Done only here, after all passes, because they walk order_ by index.
    std::erase_if(order_, [](const AnyRef& r) { return !r; });
    // The memory of everything destroyed during the frame, including a scene just unloaded, is
    // freed here, when no pass is using it any more.
    graveyard_.clear();
    componentGraveyard_.clear();
}

} // namespace fl
