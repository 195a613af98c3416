/*
 * Turns timeline JSON into checked, shared assets and plays them on a component. Text goes through
 * a reader that collects errors and yields an asset only when there are none; the library caches
 * that asset by path, and each director keeps its own bindings, mutes and playhead beside it.
 * Playback binds tracks to live objects, flattens markers and audio clips into one time-sorted
 * event list, then each update fires events up to the new time before evaluating activation and
 * animation tracks. A change counter lets the firing loop notice that a handler altered playback,
 * so every state change must bump it.
 */
#include "platform/Timeline.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/GameObject.h"
#include "platform/JsonSupport.h"
#include "platform/ValueCodec.h"
#include "platform/World.h"

namespace fl {

using nlohmann::json;

const char* trackKindName(TrackKind kind) {
    switch (kind) {
    case TrackKind::Activation: return "activation";
    case TrackKind::Signal: return "signal";
    case TrackKind::Audio: return "audio";
    case TrackKind::Animation: return "animation";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new kind lacks a case.
    return "?";
}

// ---------------------------------------------------------------- reading timeline files

namespace {

using jsonsupport::readFloats;

// Reads one file and gathers errors instead of stopping at the first, so an author sees several
// mistakes in one run. Tracks and markers may be stored half-read after an error; that is harmless
// only because read() returns no asset once errors_ has an entry. It keeps a reference to the
// Content, which must outlive it.
class TimelineReader {
public:
    TimelineReader(const Content& content, std::string file) : content_(content), file_(std::move(file)) {}

    void fail(const std::string& where, const std::string& what) {
        errors_.push_back(where.empty() ? file_ + ": " + what : file_ + ": " + where + ": " + what);
    }
    bool ok() const { return errors_.empty(); }
    std::string errorText() const {
        std::string out;
        for (auto& e : errors_) out += (out.empty() ? "" : "\n") + e;
        return out;
    }

    // A time in 0..duration.
    bool readTime(const json& obj, const char* key, const std::string& where, double duration, double& out) {
        // Both ends are allowed: with duration 12, the times 0 and 12 pass and 12.5 is reported.
        // `out` is already written when the range check fails, so callers must drop the item on
        // false. The number check comes first because get<double>() throws on other JSON types.
        auto it = obj.find(key);
        if (it == obj.end()) {
            fail(where + "." + key, "missing");
            return false;
        }
        if (!it->is_number() || !std::isfinite(it->get<double>())) {
            fail(where + "." + key, std::string("expected seconds, got ") + jsonsupport::kindOf(*it));
            return false;
        }
        out = it->get<double>();
        if (out < 0.0 || out > duration) {
            fail(where + "." + key, fmt::format("{} is outside the timeline (0 to {})", out, duration));
            return false;
        }
        return true;
    }

    // Keys an object may have; every other one is reported.
    void allowKeys(const json& obj, const std::string& where, std::initializer_list<const char*> keys) {
        for (auto& [key, value] : obj.items()) {
            // The name is captured through an initialiser because C++17 does not let a lambda
            // capture a structured binding directly.
            if (std::none_of(keys.begin(), keys.end(), [&name = key](const char* k) { return name == k; })) {
                std::string list;
                for (const char* k : keys) list += (list.empty() ? "" : ", ") + std::string(k);
                fail(where + "." + key, "unknown key (expected " + list + ")");
            }
        }
    }

    bool readAsset(const json& j, std::string& out, std::string& why) {
        if (!j.is_string() || j.get<std::string>().empty()) {
            why = std::string("expected an asset path, got ") + jsonsupport::kindOf(j);
            return false;
        }
        out = j.get<std::string>();
        // Normalising folds inner ".." parts first, so "audio/../intro.ogg" passes while
        // "audio/../../x.ogg" becomes "../x.ogg" and is refused. This looks at the path text
        // alone, before the disk is touched; `out` keeps the spelling from the file, not the
        // normalised one.
        const auto rel = std::filesystem::path(out).lexically_normal();
        if (rel.is_absolute() || (!rel.empty() && *rel.begin() == "..")) {
            why = "asset path must stay inside the content folder: " + out;
            return false;
        }
        // The error_code overload reports a file system failure as "not found" instead of throwing
        // out of the reader.
        std::error_code ec;
        if (!std::filesystem::exists(content_.asset(out), ec)) {
            why = "asset not found: " + out;
            return false;
        }
        return true;
    }

    // Stands in for an omitted "argument". The literal's C++ type selects the kind of value, so 0
    // and 0.0f are not interchangeable here.
    static Value zeroArgument(ArgType type) {
        switch (type) {
        case ArgType::None: return {};
        case ArgType::Bool: return false;
        case ArgType::Int: return 0;
        case ArgType::Float: return 0.0f;
        case ArgType::String: return std::string();
        }
        return {};
    }

    // Resolves names to registry entries while reading, so a component class must be registered
    // before a timeline that names it is parsed. Object references are different: their paths are
    // kept in marker.refs and looked up in bindTrack, since the asset is shared and knows no scene
    // objects. A marker that hits an early return is not added.
    void readMarker(const json& m, const std::string& where, double duration, TimelineTrack& track) {
        if (!m.is_object()) {
            fail(where, std::string("expected a marker object, got ") + jsonsupport::kindOf(m));
            return;
        }
        allowKeys(m, where, {"time", "component", "field", "value", "operation", "argument"});
        TimelineMarker marker;
        if (!readTime(m, "time", where, duration, marker.time)) return;
        auto comp = m.find("component");
        if (comp == m.end() || !comp->is_string()) {
            fail(where + ".component", "a marker names the component class it acts on");
            return;
        }
        marker.component = Registry::global().find(comp->get<std::string>());
        if (!marker.component) {
            fail(where + ".component", "unknown component " + comp->get<std::string>());
            return;
        }
        const std::string& cname = marker.component->name;
        auto field = m.find("field");
        auto op = m.find("operation");
        // True when both keys are present or both are absent, so exactly one of them gets past
        // this test.
        if ((field == m.end()) == (op == m.end())) {
            fail(where, "a marker has either \"field\" (with \"value\") or \"operation\"");
            return;
        }
        if (field != m.end()) {
            // The lookup result is stored inside the condition, so marker.field is set exactly
            // when this branch is passed. Later code uses a non-null field to tell a field marker
            // from an operation marker.
            if (!field->is_string() || !(marker.field = marker.component->field(field->get<std::string>()))) {
                fail(where + ".field", cname + " has no field " + (field->is_string() ? field->get<std::string>() : field->dump()));
                return;
            }
            if (m.contains("argument")) fail(where + ".argument", "a field marker has a \"value\", not an argument");
            auto value = m.find("value");
            if (value == m.end()) {
                fail(where + ".value", "missing");
                return;
            }
            ValueError error;
            if (!valueFromJson(marker.field->type, *value, &content_, marker.value, marker.refs, error)) {
                fail(where + ".value", error.text() + " (" + cname + "." + marker.field->name + ", " + fieldTypeName(marker.field->type) + ")");
                return;
            }
        } else {
            if (!op->is_string() || !(marker.operation = marker.component->operation(op->get<std::string>()))) {
                fail(where + ".operation", cname + " has no operation " + (op->is_string() ? op->get<std::string>() : op->dump()));
                return;
            }
            if (m.contains("value")) fail(where + ".value", "an operation marker has an \"argument\", not a value");
            auto arg = m.find("argument");
            if (arg == m.end()) {
                marker.value = zeroArgument(marker.operation->arg);
            } else if (ValueError error; !argumentFromJson(marker.operation->arg, *arg, marker.value, error)) {
                fail(where + ".argument", error.text() + " (" + cname + "." + marker.operation->name + " takes " +
                                              argTypeName(marker.operation->arg) + ")");
                return;
            }
        }
        track.markers.push_back(std::move(marker));
    }

    void readTrack(const json& t, size_t index, double duration, TimelineAsset& asset) {
        std::string where = fmt::format("tracks[{}]", index);
        if (!t.is_object()) {
            fail(where, std::string("expected a track object, got ") + jsonsupport::kindOf(t));
            return;
        }
        // Only a missing or unknown "type" gives up on the track here, because the keys to expect
        // depend on it. Later mistakes are recorded and reading goes on.
        TimelineTrack track;
        auto type = t.find("type");
        const std::string typeName = type != t.end() && type->is_string() ? type->get<std::string>() : "";
        if (typeName == "activation") track.kind = TrackKind::Activation;
        else if (typeName == "signal") track.kind = TrackKind::Signal;
        else if (typeName == "audio") track.kind = TrackKind::Audio;
        else if (typeName == "animation") track.kind = TrackKind::Animation;
        else {
            fail(where + ".type", "expected activation, signal, audio or animation");
            return;
        }
        // The default name joins type and index, so an unnamed audio track at index 2 is "audio
        // 2". Once the name is settled it is added to `where`, and later messages then start with
        // tracks[2] "audio 2".
        track.name = typeName + " " + std::to_string(index);
        if (auto n = t.find("name"); n != t.end()) {
            if (!n->is_string()) fail(where + ".name", std::string("expected a string, got ") + jsonsupport::kindOf(*n));
            else track.name = n->get<std::string>();
        }
        where += " \"" + track.name + "\"";
        if (auto m = t.find("muted"); m != t.end()) {
            if (!m->is_boolean()) fail(where + ".muted", std::string("expected true or false, got ") + jsonsupport::kindOf(*m));
            else track.muted = m->get<bool>();
        }
        auto binding = t.find("binding");
        if (binding == t.end() || !binding->is_string() || binding->get<std::string>().empty())
            fail(where + ".binding", "a track binds to an object path from the scene root");
        else track.binding = binding->get<std::string>();

        // Fetches a required array and reports it when absent or of another type. An empty array
        // is accepted here; only the animation case refuses one.
        auto list = [&](const char* key) -> const json* {
            auto it = t.find(key);
            if (it == t.end() || !it->is_array()) {
                fail(where + "." + key, "expected a list");
                return nullptr;
            }
            return &*it;
        };
        switch (track.kind) {
        case TrackKind::Activation: {
            allowKeys(t, where, {"type", "name", "muted", "binding", "clips", "postPlayback"});
            if (auto p = t.find("postPlayback"); p != t.end()) {
                const std::string v = p->is_string() ? p->get<std::string>() : "";
                if (v == "revert") track.postPlayback = PostPlayback::Revert;
                else if (v == "active") track.postPlayback = PostPlayback::Active;
                else if (v == "inactive") track.postPlayback = PostPlayback::Inactive;
                else if (v == "leave") track.postPlayback = PostPlayback::LeaveAsIs;
                else fail(where + ".postPlayback", "expected revert, active, inactive or leave");
            }
            if (const json* clips = list("clips"))
                for (size_t i = 0; i < clips->size(); ++i) {
                    const json& c = (*clips)[i];
                    const std::string at = where + fmt::format(".clips[{}]", i);
                    if (!c.is_object()) {
                        fail(at, "expected a clip object with start and end");
                        continue;
                    }
                    allowKeys(c, at, {"start", "end"});
                    ActivationClip clip;
                    // A bad start skips the check of the end, so such a clip gives one message
                    // rather than two.
                    if (!readTime(c, "start", at, duration, clip.start) || !readTime(c, "end", at, duration, clip.end)) continue;
                    // Equal times are refused too: evaluate() tests start <= t < end, which no t
                    // can meet when start equals end. Overlapping clips are allowed and act as
                    // their union.
                    if (clip.end <= clip.start) fail(at, "a clip must end after it starts");
                    else track.clips.push_back(clip);
                }
            std::stable_sort(track.clips.begin(), track.clips.end(), [](auto& a, auto& b) { return a.start < b.start; });
            break;
        }
        case TrackKind::Signal:
            allowKeys(t, where, {"type", "name", "muted", "binding", "markers"});
            if (const json* markers = list("markers"))
                for (size_t i = 0; i < markers->size(); ++i)
                    readMarker((*markers)[i], where + fmt::format(".markers[{}]", i), duration, track);
            // The sort must be stable: markers at the same time keep their file order, and bind()
            // relies on that when it merges tracks.
            std::stable_sort(track.markers.begin(), track.markers.end(), [](auto& a, auto& b) { return a.time < b.time; });
            break;
        case TrackKind::Audio:
            allowKeys(t, where, {"type", "name", "muted", "binding", "clips"});
            if (const json* clips = list("clips"))
                for (size_t i = 0; i < clips->size(); ++i) {
                    const json& c = (*clips)[i];
                    const std::string at = where + fmt::format(".clips[{}]", i);
                    if (!c.is_object()) {
                        fail(at, "expected a clip object with time and clip");
                        continue;
                    }
                    allowKeys(c, at, {"time", "clip"});
                    AudioClipKey key;
                    if (!readTime(c, "time", at, duration, key.time)) continue;
                    std::string why;
                    // The class that plays the clip is not checked here. bindTrack looks it up, so
                    // a build without that class can still load the timeline.
                    auto clip = c.find("clip");
                    if (clip == c.end()) fail(at + ".clip", "missing");
                    else if (!readAsset(*clip, key.clip, why)) fail(at + ".clip", why);
                    else track.audio.push_back(std::move(key));
                }
            std::stable_sort(track.audio.begin(), track.audio.end(), [](auto& a, auto& b) { return a.time < b.time; });
            break;
        case TrackKind::Animation:
            allowKeys(t, where, {"type", "name", "muted", "binding", "keys"});
            if (const json* keys = list("keys")) {
                if (keys->empty()) fail(where + ".keys", "an animation track needs at least one key");
                for (size_t i = 0; i < keys->size(); ++i) {
                    const json& k = (*keys)[i];
                    const std::string at = where + fmt::format(".keys[{}]", i);
                    if (!k.is_object()) {
                        fail(at, "expected a key object with time, position and/or rotation");
                        continue;
                    }
                    allowKeys(k, at, {"time", "position", "rotation"});
                    TransformKey key;
                    if (!readTime(k, "time", at, duration, key.time)) continue;
                    const bool pos = k.contains("position"), rot = k.contains("rotation");
                    // The first key in file order, not in time order, decides which channels the
                    // track animates, since sorting happens after the loop. If key 0 has only a
                    // position, a later key that adds a rotation is reported and skipped.
                    if (i == 0) {
                        track.animatesPosition = pos;
                        track.animatesRotation = rot;
                        if (!pos && !rot) fail(at, "a key sets position, rotation or both");
                    } else if (pos != track.animatesPosition || rot != track.animatesRotation) {
                        fail(at, "every key of a track animates the same channels as its first key");
                        continue;
                    }
                    // The three numbers are written through a pointer to x, so x, y and z must be
                    // adjacent floats in that order in Vec3.
                    if (pos && !readFloats(k["position"], 3, 3, &key.position.x)) fail(at + ".position", "expected a list of 3 numbers");
                    if (rot && !readFloats(k["rotation"], 3, 3, &key.rotation.x)) fail(at + ".rotation", "expected a list of 3 numbers (degrees)");
                    track.keys.push_back(key);
                }
            }
            // evaluate() searches the keys by binary search and needs them in time order. Keys
            // with equal times keep file order, which makes an instant jump: just before that time
            // the first one is approached, and from that time on the last one counts.
            std::stable_sort(track.keys.begin(), track.keys.end(), [](auto& a, auto& b) { return a.time < b.time; });
            break;
        }
        asset.tracks.push_back(std::move(track));
    }

    // Duration is read before the tracks because every marker, clip and key time is checked
    // against it. Unreadable JSON, a bad duration or a missing track list ends the read at once;
    // errors inside tracks add up and are judged together at the end.
    std::shared_ptr<TimelineAsset> read(const std::string& text) {
        json j;
        jsonsupport::FileError error;
        if (!jsonsupport::parseObject(text, file_, "an object with duration and tracks", j, error)) {
            errors_.push_back(error.text());
            return nullptr;
        }
        allowKeys(j, "", {"duration", "tracks"});
        auto asset = std::make_shared<TimelineAsset>();
        asset->file = file_;
        auto d = j.find("duration");
        if (d == j.end() || !d->is_number() || !std::isfinite(d->get<double>()) || d->get<double>() < 0.0) {
            fail("duration", "expected the timeline's length in seconds (0 or more)");
            return nullptr;
        }
        asset->duration = d->get<double>();
        auto tracks = j.find("tracks");
        if (tracks == j.end() || !tracks->is_array()) {
            fail("tracks", "expected a list of tracks");
            return nullptr;
        }
        for (size_t i = 0; i < tracks->size(); ++i) readTrack((*tracks)[i], i, asset->duration, *asset);
        return ok() ? asset : nullptr;
    }

private:
    const Content& content_;
    std::string file_;
    std::vector<std::string> errors_;
};

} // namespace

// `error` is written only on failure, with one line per problem, and is left untouched on success.
std::shared_ptr<TimelineAsset> TimelineAsset::parse(const Content& content, const std::string& text, const std::string& file,
                                                    std::string& error) {
    TimelineReader reader(content, file);
    auto asset = reader.read(text);
    if (!asset) error = reader.errorText();
    return asset;
}

std::unique_ptr<TimelineLibrary> TimelineLibrary::makeDefault(World& world) { return std::make_unique<TimelineLibrary>(world); }

// Cached under the path exactly as given, so two spellings of one file make two entries. Failures
// are not cached: after a broken file is corrected, the next call reads it again. Directors share
// the result as const, so anything that differs per director belongs in TrackState or Event.
std::shared_ptr<const TimelineAsset> TimelineLibrary::load(const std::string& path, std::string& error) {
    if (auto cached = cache_.find(path)) return cached;
    const auto file = world_->content().asset(path);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": timeline file missing or unreadable";
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::shared_ptr<const TimelineAsset> asset = TimelineAsset::parse(world_->content(), text.str(), file.string(), error);
    if (asset) cache_.put(path, asset);
    return asset;
}

// ---------------------------------------------------------------- the director

void PlayableDirector::reflect(ClassBuilder<PlayableDirector>& c) {
    c.field("timeline", &PlayableDirector::timeline)
        .field("playOnAwake", &PlayableDirector::playOnAwake)
        .field("wrapMode", &PlayableDirector::wrapMode)
        .op("Play", &PlayableDirector::Play)
        .op("Pause", &PlayableDirector::Pause)
        .op("Resume", &PlayableDirector::Resume)
        .op("Stop", &PlayableDirector::Stop);
}
FL_REGISTER_COMPONENT(PlayableDirector);

// An unknown wrapMode is reported once and replaced. A value written later is not checked;
// update() compares with "stop" only, so anything else behaves as "hold".
void PlayableDirector::awake() {
    if (wrapMode != "hold" && wrapMode != "stop") {
        world().reportError(fmt::format("{}: wrapMode: expected hold or stop, got \"{}\" (holding at the end)", describe(*this), wrapMode));
        wrapMode = "hold";
    }
    if (!timeline.empty()) loadTimeline();
}

void PlayableDirector::start() {
    // Does nothing if another caller has already played or paused the director, so that playback
    // is not disturbed.
    if (!asset_ || state_ != State::Stopped) return;
    if (playOnAwake) play();
    else if (!bound_) bind();
}

// The old asset is dropped before the new one is read, so a failed load leaves the director with
// no timeline rather than the previous one. An empty path counts as success.
bool PlayableDirector::loadTimeline() {
    setAsset(nullptr);
    if (timeline.empty()) return true;
    std::string error;
    auto asset = world().service<TimelineLibrary>().load(timeline.path, error);
    if (!asset) {
        world().reportError(fmt::format("{}: timeline {}: {}", describe(*this), timeline.path, error));
        return false;
    }
    setAsset(std::move(asset));
    return true;
}

void PlayableDirector::setAsset(std::shared_ptr<const TimelineAsset> asset) {
    // Must run before asset_ is replaced: stop() walks tracks_ and asset_->tracks with the same
    // index to apply the post-playback states.
    if (state_ != State::Stopped) stop();
    asset_ = std::move(asset);
    tracks_.clear();
    events_.clear();
    bound_ = false;
    time_ = 0.0;
    cursor_ = 0;
    evaluatedAt_ = -1.0;
    ++changes_;
    if (!asset_) return;
    // From here on tracks_[i] belongs to asset_->tracks[i]. Other methods index both with one
    // number and do not check the sizes again.
    tracks_.resize(asset_->tracks.size());
    for (size_t i = 0; i < tracks_.size(); ++i) tracks_[i].muted = asset_->tracks[i].muted;
}

const std::string& PlayableDirector::trackName(size_t index) const {
    static const std::string none;
    return asset_ && index < asset_->tracks.size() ? asset_->tracks[index].name : none;
}

void PlayableDirector::setTrackMuted(size_t index, bool muted) {
    if (index >= tracks_.size() || tracks_[index].muted == muted) return;
    TrackState& t = tracks_[index];
    t.muted = muted;
    // Forgets the last evaluated time, so the next evaluate() runs even if the playhead has not
    // moved. While paused, update() does not evaluate, so the change shows after a seek or a
    // resume.
    evaluatedAt_ = -1.0;
    // A muted track with a broken binding was kept quiet by bind(), which stored the reason in
    // bindError. Unmuting is when it starts to matter, so it is reported now, once per binding.
    if (!muted && bound_ && !t.bound && !t.reported) reportTrack(index, t.bindError);
}

void PlayableDirector::reportTrack(size_t index, const std::string& what) {
    tracks_[index].reported = true;
    const TimelineTrack& track = asset_->tracks[index];
    world().reportError(fmt::format("{}: track {} \"{}\": binding \"{}\": {} (director {})", asset_->file, index, track.name,
                                    track.binding, what, describe(*this)));
}

// Looks up the track's object and adds its events to the caller's list. On false, `why` holds the
// reason and the list may be partly filled, so the caller must discard it.
bool PlayableDirector::bindTrack(size_t index, std::vector<Event>& events, std::string& why) {
    const TimelineTrack& track = asset_->tracks[index];
    TrackState& state = tracks_[index];
    GameObject* object = world().findPath(track.binding);
    if (!object) {
        why = "no object at this path";
        return false;
    }
    state.object = object;
    // Matches the exact class by address, so a component of a derived class is not found.
    // Reference fields below use accepts() instead, which lets the field decide.
    auto componentOf = [](GameObject& o, const ComponentClass& cls) -> Component* {
        for (size_t i = 0; i < o.componentCount(); ++i)
            if (Component* c = o.component(i); c && !c->destroyed() && &c->componentClass() == &cls) return c;
        return nullptr;
    };
    const auto trackIndex = static_cast<uint32_t>(index);
    switch (track.kind) {
    case TrackKind::Activation:
    case TrackKind::Animation: return true;
    case TrackKind::Audio: {
        const ComponentClass* cls = Registry::global().find(track.audioClass);
        if (!cls) {
            why = "component class " + track.audioClass + " is not registered in this build, so the track cannot play";
            return false;
        }
        const OperationInfo* op = cls->operation("PlayOneShot");
        if (!op || op->arg != ArgType::String) {
            why = cls->name + " has no operation PlayOneShot taking a clip path";
            return false;
        }
        Component* source = componentOf(*object, *cls);
        if (!source) {
            why = "the object has no " + cls->name;
            return false;
        }
        for (auto& clip : track.audio) events.push_back({clip.time, trackIndex, source, nullptr, op, Value(clip.clip)});
        return true;
    }
    case TrackKind::Signal: {
        for (auto& m : track.markers) {
            Component* target = componentOf(*object, *m.component);
            if (!target) {
                why = "the object has no " + m.component->name;
                return false;
            }
            // A copy, because the asset is shared and these references belong to this director's
            // scene objects. With refs present, the value is rebuilt below from the objects found;
            // an empty path becomes a null reference, while a path that finds nothing fails the
            // whole track.
            Value value = m.value;
            if (m.field && !m.refs.empty()) {
                const FieldType type = m.field->type;
                const bool component = type == FieldType::Component || type == FieldType::ComponentList;
                std::vector<ObjectRef> objects;
                std::vector<AnyRef> components;
                for (auto& path : m.refs) {
                    GameObject* o = path.empty() ? nullptr : world().findPath(path);
                    if (!path.empty() && !o) {
                        why = fmt::format("marker at {} s: {}.{}: reference to a missing object \"{}\"", m.time, m.component->name,
                                          m.field->name, path);
                        return false;
                    }
                    if (!component) {
                        objects.emplace_back(o);
                        continue;
                    }
                    Component* found = nullptr;
                    for (size_t i = 0; o && !found && i < o->componentCount(); ++i)
                        if (Component* c = o->component(i); c && !c->destroyed() && m.field->accepts(c)) found = c;
                    if (o && !found) {
                        why = fmt::format("marker at {} s: {}.{}: \"{}\" has no component this field can take", m.time,
                                          m.component->name, m.field->name, path);
                        return false;
                    }
                    components.emplace_back(found);
                }
                switch (type) {
                // A single-reference field takes the first entry; refs is known to be non-empty in
                // this branch.
                case FieldType::Object: value = objects.front(); break;
                case FieldType::ObjectList: value = std::move(objects); break;
                case FieldType::Component: value = components.front(); break;
                default: value = std::move(components); break;
                }
            } else if (m.field && (m.field->type == FieldType::ObjectList || m.field->type == FieldType::ComponentList)) {
                // An empty list of references.
                if (m.field->type == FieldType::ObjectList) value = std::vector<ObjectRef>();
                else value = std::vector<AnyRef>();
            }
            events.push_back({m.time, trackIndex, target, m.field, m.operation, std::move(value)});
        }
        return true;
    }
    }
    return false;
}

// Rebuilds every binding and the event list. bound_ means that binding was attempted, not that it
// worked: each track has its own `bound`, and one broken track does not stop the others.
void PlayableDirector::bind() {
    events_.clear();
    bound_ = true;
    evaluatedAt_ = -1.0;
    if (!asset_) return;
    for (size_t i = 0; i < tracks_.size(); ++i) {
        TrackState& t = tracks_[i];
        t.object.reset();
        t.reported = false;
        t.bindError.clear();
        // Events are gathered per track and merged only on success. If a track's third marker has
        // no target, its first two do not fire either.
        std::vector<Event> events;
        t.bound = bindTrack(i, events, t.bindError);
        if (!t.bound) {
            // bindTrack may have stored the object before it failed on a component, so the
            // reference is cleared again.
            t.object.reset();
            if (!t.muted) reportTrack(i, t.bindError);
            continue;
        }
        for (auto& e : events) events_.push_back(std::move(e));
    }
    // Time order; ties keep track order, then file order.
    std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
}

// With events at 1, 5, 5 and 9 and t = 5, inclusive gives index 1, so both events at 5 are still
// to come; otherwise it gives index 3 and they count as passed. events_ must be sorted by time.
size_t PlayableDirector::firstEventAfter(double t, bool inclusive) const {
    auto it = inclusive ? std::lower_bound(events_.begin(), events_.end(), t, [](const Event& e, double v) { return e.time < v; })
                        : std::upper_bound(events_.begin(), events_.end(), t, [](double v, const Event& e) { return v < e.time; });
    return static_cast<size_t>(it - events_.begin());
}

void PlayableDirector::begin() {
    if (!bound_) bind();
    // Must come before evaluate(), which switches activation objects on or off; recorded later,
    // "revert" would restore the timeline's own state.
    for (size_t i = 0; i < tracks_.size(); ++i)
        if (GameObject* o = tracks_[i].object.get()) tracks_[i].activeAtBegin = o->activeSelf();
    // Inclusive, so a playback that starts at 0 still fires markers at 0, on the first update.
    cursor_ = firstEventAfter(time_, true);
    evaluate(time_);
}

void PlayableDirector::play() {
    if (!asset_ || state_ == State::Playing) return;
    if (state_ == State::Stopped) begin();
    state_ = State::Playing;
    ++changes_;
}

void PlayableDirector::pause() {
    // When a marker pauses in the middle of a frame, fireUntil has already set time_ to the
    // marker's time, and the evaluate below shows the tracks at that moment. From stopped, begin()
    // has just evaluated the same time, so the second call returns at once.
    if (!asset_ || state_ == State::Paused) return;
    if (state_ == State::Stopped) begin();
    state_ = State::Paused;
    ++changes_;
    evaluate(time_);
}

// The cursor is kept as it was, so events that fired before the pause do not fire again.
void PlayableDirector::resume() {
    if (state_ != State::Paused) return;
    state_ = State::Playing;
    ++changes_;
}

void PlayableDirector::stop() {
    // Remembered before the reset, because post-playback states apply only if playback had begun.
    // Stopping an already stopped director still rewinds a time set by setTime.
    const bool wasRunning = state_ != State::Stopped;
    state_ = State::Stopped;
    time_ = 0.0;
    cursor_ = 0;
    evaluatedAt_ = -1.0;
    bound_ = false;
    ++changes_;
    if (!wasRunning || !asset_) return;
    for (size_t i = 0; i < tracks_.size(); ++i) {
        const TimelineTrack& track = asset_->tracks[i];
        GameObject* o = tracks_[i].object.get();
        // Only activation tracks have something to restore. One that is muted at this moment is
        // left as it is, even if it played earlier.
        if (track.kind != TrackKind::Activation || tracks_[i].muted || !tracks_[i].bound || !o) continue;
        switch (track.postPlayback) {
        case PostPlayback::Revert: o->setActive(tracks_[i].activeAtBegin); break;
        case PostPlayback::Active: o->setActive(true); break;
        case PostPlayback::Inactive: o->setActive(false); break;
        case PostPlayback::LeaveAsIs: break;
        }
    }
}

void PlayableDirector::setTime(double seconds) {
    // A non-finite time becomes 0, since clamp cannot order NaN. Without an asset the duration is
    // 0, so the time is 0 as well.
    time_ = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, duration());
    ++changes_;
    if (state_ == State::Stopped) return;
    // Exclusive, unlike begin(): seeking to 5 skips a marker at 5. Seeking backwards moves the
    // cursor back too, so later markers fire again.
    cursor_ = firstEventAfter(time_, false);
    evaluate(time_);
}

bool PlayableDirector::fireUntil(double t) {
    // A handler may call pause, stop, setTime or setAsset on this director, and each bumps
    // changes_. Comparing with this mark after every event ends the loop before a stale cursor or
    // `t` is used. Muting does not bump it, so a handler that mutes a track affects the remaining
    // events of the same frame.
    const uint64_t mark = changes_;
    while (cursor_ < events_.size() && events_[cursor_].time <= t) {
        // The cursor moves on before the event fires, so a marker that pauses the director is not
        // fired again on resume. Muted events and events whose target is gone are passed in the
        // same way.
        const Event& e = events_[cursor_++];
        TrackState& track = tracks_[e.track];
        if (track.muted) continue;
        Component* target = e.target.get();
        if (!target) {
            if (!track.reported) reportTrack(e.track, "the bound component was destroyed");
            continue;
        }
        // Handlers see the marker's own time. In a step from 4.99 to 5.01, a Pause marker at 5
        // leaves the playhead at exactly 5.
        time_ = e.time;
        if (e.field) {
            if (!e.field->set(*target, e.value))
                world().reportError(fmt::format("{}: track {} \"{}\": {} could not be set on {}", asset_->file, e.track,
                                                asset_->tracks[e.track].name, e.field->name, describe(*target)));
        } else {
            // The handler may rebind this director (events_ rebuilt), so it gets its own argument.
            const Value argument = e.value;
            e.operation->call(*target, argument);
        }
        if (destroyed() || changes_ != mark) return false;
    }
    return true;
}

void PlayableDirector::evaluate(double t) {
    // Skips repeated work at an unchanged time, such as holding at the end. It also means that a
    // change made to the object by other code while held is not overwritten each frame.
    if (!asset_ || t == evaluatedAt_) return;
    evaluatedAt_ = t;
    for (size_t i = 0; i < tracks_.size(); ++i) {
        TrackState& state = tracks_[i];
        const TimelineTrack& track = asset_->tracks[i];
        if (state.muted || !state.bound) continue;
        if (track.kind != TrackKind::Activation && track.kind != TrackKind::Animation) continue;
        GameObject* o = state.object.get();
        if (!o) {
            if (!state.reported) reportTrack(i, "the bound object was destroyed");
            continue;
        }
        if (track.kind == TrackKind::Activation) {
            bool inside = false;
            for (auto& clip : track.clips) inside = inside || (clip.start <= t && t < clip.end);
            // With the end excluded, a clip from 8 to 12 in a timeline of 12 seconds is already
            // off when the playhead holds at 12. setActive is called only on a change.
            if (o->activeSelf() != inside) o->setActive(inside);
            continue;
        }
        // Animation: the key pair around t, linear between them.
        const auto& keys = track.keys;
        if (keys.empty()) continue;
        // Finds the first key later than t. None before it means t precedes all keys and the first
        // is held; none after it means the last is held, which is the value set by default.
        auto next = std::upper_bound(keys.begin(), keys.end(), t, [](double v, const TransformKey& k) { return v < k.time; });
        Vec3 position = keys.back().position, rotation = keys.back().rotation;
        if (next == keys.begin()) {
            position = keys.front().position;
            rotation = keys.front().rotation;
        } else if (next != keys.end()) {
            const TransformKey& a = *(next - 1);
            const TransformKey& b = *next;
            // a.time <= t < b.time holds here, so the divisor is above zero and u lies from 0 up
            // to 1. With keys at 0 and 6 and t = 3, u is 0.5 and a height going from 1 to 2 gives
            // 1.5. Angles are blended as plain numbers: from 350 to 10 passes through 180, so a
            // short turn is written as 350 to 370.
            const float u = static_cast<float>((t - a.time) / (b.time - a.time));
            position = a.position + (b.position - a.position) * u;
            rotation = a.rotation + (b.rotation - a.rotation) * u;
        }
        Transform& tr = o->transform();
        if (track.animatesPosition) tr.setLocalPosition(position);
        if (track.animatesRotation) tr.setLocalEulerAngles(rotation);
    }
}

void PlayableDirector::update() {
    if (state_ != State::Playing || !asset_) return;
    const double end = duration();
    double target = time_ + static_cast<double>(world().time().deltaTime);
    const bool atEnd = target >= end;
    // Clamping lands the last step exactly on the duration, so events at the very end fire and the
    // final pose is exact. In "hold" mode later frames come here again with no events left and an
    // unchanged time.
    if (atEnd) target = end;
    if (!fireUntil(target)) return;  // a handler paused, stopped or moved the playback: it stays as left
    time_ = target;
    evaluate(time_);
    // Stops after the last evaluation, so the final pose is set before the post-playback states
    // are applied and the time returns to 0.
    if (atEnd && wrapMode == "stop") stop();
}

} // namespace fl
