/*
 * Reads scene and template JSON into trees of object definitions and collects what is wrong with
 * them as a list of errors. A scene file goes through a Parser that reads objects recursively,
 * expands template instances in place, applies their overrides and rewrites template paths into
 * scene paths. References are checked last, when the whole tree exists. Problems are appended to
 * the result and reading goes on where it can, so one run can report many; a scene is handed out
 * only when the error list is empty.
 */
#include "platform/SceneFile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/Component.h"
#include "platform/JsonSupport.h"
#include "platform/ValueCodec.h"

namespace fl {

// Judges the path by its file status alone, following links; nothing is opened. Each failure sets
// `why` to words that can follow the file's name, and success leaves `why` as it was.
bool Content::isReadableFile(const std::filesystem::path& file, std::string& why) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    // A status that cannot be read at all is reported in the same way as a missing file.
    if (ec || status.type() == std::filesystem::file_type::not_found) {
        why = "does not exist";
        return false;
    }
    if (status.type() == std::filesystem::file_type::directory) {
        why = "is a folder, not a file";
        return false;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        why = "is not a regular file";
        return false;
    }
    return true;
}

using nlohmann::json;
using jsonsupport::kindOf;

// Empty parts are left out. With all four set the result looks like: a.json: object "Bomb/Wire":
// Wire.color: message. With only file and message it is: a.json: message.
std::string SceneError::text() const {
    std::string out = file;
    if (!object.empty()) out += ": object \"" + object + "\"";
    if (!field.empty()) out += ": " + field;
    return out + ": " + message;
}

std::string SceneParse::errorText() const {
    std::string out;
    for (auto& e : errors) {
        if (!out.empty()) out += '\n';
        out += e.text();
    }
    // A result without a scene must never give an empty text, since callers print it as the reason
    // for the failure. The text is empty only when there are no errors and a scene is present.
    if (out.empty() && !scene) out = "scene could not be read";
    return out;
}

bool Content::hasScene(const std::string& name) const {
    std::error_code ec;
    // A slash is refused so that the name cannot reach into a subfolder. Passing `ec` makes a file
    // system error answer false instead of throwing.
    return !name.empty() && name.find('/') == std::string::npos && std::filesystem::is_regular_file(sceneFile(name), ec);
}

// Works on the text of the path only; the disk is not consulted. Parts are compared whole, so
// "a..b" is accepted, while "art/../x" is refused even though it would end up inside.
bool Content::staysInside(const std::string& path) {
    const std::filesystem::path p(path);
    if (p.is_absolute()) return false;
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}

std::vector<std::string> Content::sceneNames() const {
    std::vector<std::string> out;
    std::error_code ec;
    // With `ec` given, a scenes folder that is missing or cannot be opened yields an empty range,
    // and so an empty list, instead of an exception.
    for (auto& e : std::filesystem::directory_iterator(root_ / "scenes", ec))
        if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
    // Directory iteration has no defined order, so sorting is what makes the list the same on
    // every run.
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// The first level gets no leading slash: "" and "Bomb" give "Bomb", then "Bomb" and "Wire" give
// "Bomb/Wire". References are looked up in this same form.
std::string joinPath(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

constexpr const char* kTemplateObject = "an object with \"root\"";




// State for reading one file together with the templates it places. The object count, the template
// cache and the stack of open templates all belong to that one parse, so each parse makes its own
// Parser. It keeps references to the content and the result, which must both outlive it.
class Parser {
public:
    Parser(const Content& content, SceneParse& result) : content_(content), result_(result) {}

    // Parses a file's JSON object; reports syntax errors with line and column.
    std::optional<json> parseJson(const std::string& text, const std::string& file, const char* expected) {
        json j;
        jsonsupport::FileError e;
        if (jsonsupport::parseObject(text, file, expected, j, e)) return j;
        // The position found by the JSON reader goes into the file slot of the error, as there is
        // no object or field to name yet.
        error(e.where, "", "", e.message);
        return std::nullopt;
    }

    void error(const std::string& file, const std::string& object, const std::string& field, const std::string& message) {
        result_.errors.push_back({file, object, field, message});
    }

    // Context of the file being read: which file, and how its paths map into the scene.
    struct Ctx {
        // Names the file in errors and is copied into each non-empty reference, so that checkRefs
        // can later blame the file where the reference was written.
        std::string file;
        // Path of the template instance's root in the scene, and the template root's own name.
        std::string instanceRoot;
        // Empty for a file whose paths are used as written, which is the case for a scene file and
        // for a template read on its own.
        std::string templateRoot;
    };

    // Turns a path written in a file into a path from the scene root.
    std::string scenePath(const Ctx& ctx, const std::string& written) const {
        // With templateRoot "Bomb" and instanceRoot "Level/Bomb2", the path "Bomb" becomes
        // "Level/Bomb2" and "Bomb/Wire" becomes "Level/Bomb2/Wire". "Bombs/Wire" stays as it is,
        // because the whole first part is compared and not just a prefix.
        if (ctx.templateRoot.empty() || written.empty()) return written;
        const size_t slash = written.find('/');
        if (written.substr(0, slash) != ctx.templateRoot) return written; // not inside the template: as written
        return slash == std::string::npos ? ctx.instanceRoot : ctx.instanceRoot + written.substr(slash);
    }

    // Reads one field value; false with `why` set when it does not fit the field's type.
    bool readField(const Ctx& ctx, const FieldInfo& info, const json& j, FieldDef& out, std::string& why) {
        // The address of the FieldInfo serves as the field's identity when values are replaced and
        // when references are checked. The definition does not own it, so the component class must
        // outlive the definition.
        out.info = &info;
        std::vector<std::string> refs;
        ValueError error;
        if (!valueFromJson(info.type, j, &content_, out.value, refs, error)) {
            why = error.text();
            return false;
        }
        for (auto& written : refs) {
            RefDef r;
            if (!written.empty()) {
                r.path = scenePath(ctx, written);
                r.file = ctx.file;
                r.written = std::move(written);
            }
            // An empty path still adds an empty RefDef, so positions are kept: "A", "", "B" give
            // three refs. checkRefs passes over the empty ones.
            out.refs.push_back(std::move(r));
        }
        return true;
    }

    // Sets the fields written in `fields` on `comp`, replacing earlier values of the same field.
    void readFields(const Ctx& ctx, const std::string& objPath, ComponentDef& comp, const json& fields) {
        const std::string& cname = comp.cls->name;
        if (!fields.is_object()) {
            error(ctx.file, objPath, cname, std::string("expected an object of fields, got ") + kindOf(fields));
            return;
        }
        for (auto& [key, value] : fields.items()) {
            const FieldInfo* info = comp.cls->field(key);
            const std::string label = cname + "." + key;
            if (!info) {
                error(ctx.file, objPath, label, "unknown field of " + cname);
                continue;
            }
            // The value is read into a separate FieldDef and moved in only when it fits, so a bad
            // value leaves an earlier one untouched.
            FieldDef f;
            std::string why;
            if (!readField(ctx, *info, value, f, why)) {
                error(ctx.file, objPath, label, why + " (" + fieldTypeName(info->type) + ")");
                continue;
            }
            // A field appears at most once per component. When a template sets a field to 1 and an
            // override sets it to 2, the one entry then holds 2; the references of the old value
            // go away together with it.
            auto existing = std::find_if(comp.fields.begin(), comp.fields.end(), [&](const FieldDef& d) { return d.info == info; });
            if (existing != comp.fields.end()) *existing = std::move(f);
            else comp.fields.push_back(std::move(f));
        }
    }

    void readComponent(const Ctx& ctx, const std::string& objPath, const json& j, std::vector<ComponentDef>& out) {
        if (!j.is_object()) {
            error(ctx.file, objPath, "components", std::string("expected a component object, got ") + kindOf(j));
            return;
        }
        auto type = j.find("type");
        if (type == j.end() || !type->is_string()) {
            error(ctx.file, objPath, "components", "component without a \"type\" name");
            return;
        }
        const std::string tname = type->get<std::string>();
        const ComponentClass* cls = Registry::global().find(tname);
        if (!cls) {
            error(ctx.file, objPath, tname, "unknown component " + tname);
            return;
        }
        // From here on the component is added even if some of its keys are wrong. The errors
        // already keep the scene from being handed out, and going on lets later problems be
        // reported in the same run.
        ComponentDef def;
        def.cls = cls;
        for (auto& [key, value] : j.items()) {
            if (key == "type") continue;
            if (key == "enabled") {
                if (!value.is_boolean()) error(ctx.file, objPath, tname + ".enabled", std::string("expected true or false, got ") + kindOf(value));
                else def.enabled = value.get<bool>();
            } else if (key == "fields") {
                readFields(ctx, objPath, def, value);
            } else {
                error(ctx.file, objPath, tname + "." + key, "unknown key of a component (expected type, enabled, fields)");
            }
        }
        out.push_back(std::move(def));
    }

    // Reads the keys an object and an override share (active, layer, position, ...). Returns false for
    // a key it does not know.
    bool readCommonKey(const Ctx& ctx, const std::string& objPath, const std::string& key, const json& value, ObjectDef& def) {
        // Three floats are written starting at &v.x, so this relies on Vec3 holding x, y and z
        // next to each other in that order.
        auto vec = [&](Vec3& v) {
            if (!jsonsupport::readFloats(value, 3, 3, &v.x)) error(ctx.file, objPath, key, std::string("expected a list of 3 numbers, got ") + kindOf(value));
        };
        if (key == "active") {
            if (!value.is_boolean()) error(ctx.file, objPath, key, std::string("expected true or false, got ") + kindOf(value));
            else def.active = value.get<bool>();
        } else if (key == "layer") {
            // The type test must come first, because get on a string or list would throw. The
            // range is tested as long long before narrowing to int: 4294967296 would become 0 in a
            // 32-bit int and pass as a valid layer. A number written as 3.0 is not an integer here
            // and is refused.
            if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > 31)
                error(ctx.file, objPath, key, "expected a layer 0 to 31");
            else def.layer = value.get<int>();
        } else if (key == "keepAcrossLoads") {
            if (!value.is_boolean()) error(ctx.file, objPath, key, std::string("expected true or false, got ") + kindOf(value));
            else def.keepAcrossLoads = value.get<bool>();
        } else if (key == "position") {
            vec(def.position);
        } else if (key == "rotation") {
            vec(def.rotation);
        } else if (key == "scale") {
            vec(def.scale);
        } else {
            // False means only that the key is not one of these. A known key with a bad value
            // reports its own error and still returns true, so the caller does not call it unknown
            // as well.
            return false;
        }
        return true;
    }

    // `rename` replaces the object's own name (a template root takes its instance's name).
    std::optional<ObjectDef> readObject(const Ctx& ctx, const std::string& parentPath, const json& j, size_t index,
                                        const std::string& rename = {}) {
        // The name is not known yet, so errors up to that point use the position in the list,
        // counted from 0: "Level/#2" is the third child of Level.
        const std::string where = joinPath(parentPath, "#" + std::to_string(index));
        if (!j.is_object()) {
            error(ctx.file, where, "", std::string("expected an object, got ") + kindOf(j));
            return std::nullopt;
        }
        // The mere presence of "prefab" makes this an instance. It is passed on before the count
        // below, since the template's root comes back through this method and is counted there.
        if (j.contains("prefab")) {
            auto inst = readInstance(ctx, parentPath, j, index, rename);
            return inst;
        }
        auto name = j.find("name");
        if (name == j.end() || !name->is_string() || name->get<std::string>().empty()) {
            error(ctx.file, where, "name", "object without a name");
            return std::nullopt;
        }
        if (++objects_ > kMaxObjects) {
            // Reported once, for the first object over the limit. Later ones are dropped silently,
            // which keeps the error list short, and that single error is enough to reject the
            // scene.
            if (objects_ == kMaxObjects + 1)
                error(ctx.file, where, "", "more than " + std::to_string(kMaxObjects) +
                                               " objects in one scene (templates placed inside templates over and over?)");
            return std::nullopt;
        }
        ObjectDef def;
        // A template root needs a name of its own even when it is renamed, because the check above
        // comes first and the template's references start with that name.
        def.name = rename.empty() ? name->get<std::string>() : rename;
        const std::string path = joinPath(parentPath, def.name);
        for (auto& [key, value] : j.items()) {
            if (key == "name" || readCommonKey(ctx, path, key, value, def)) continue;
            if (key == "components") {
                if (!value.is_array()) error(ctx.file, path, key, "expected a list of components");
                else for (auto& c : value) readComponent(ctx, path, c, def.components);
            } else if (key == "children") {
                readChildren(ctx, path, value, def);
            } else {
                error(ctx.file, path, key, "unknown key of an object");
            }
        }
        return def;
    }

    void readChildren(const Ctx& ctx, const std::string& path, const json& value, ObjectDef& def) {
        if (!value.is_array()) {
            error(ctx.file, path, "children", "expected a list of objects");
            return;
        }
        // Reading, building and destroying a tree each recurse once per level: a file nested thousands
        // deep would run out of stack. No bomb comes near this.
        if (depth_ >= kMaxDepth && !value.empty()) {
            error(ctx.file, path, "children", "objects nested more than " + std::to_string(kMaxDepth) + " levels deep");
            return;
        }
        // Roots are read at depth 0 and their children at 1, so objects can sit up to 64 levels
        // below a root. An empty list at the limit is accepted. The refusal above returns before
        // the increment, which keeps the count balanced.
        ++depth_;
        for (size_t i = 0; i < value.size(); ++i)
            if (auto child = readObject(ctx, path, value[i], i)) def.children.push_back(std::move(*child));
        --depth_;
    }

    // A template instance: the template's objects, renamed, placed and with the overrides applied.
    std::optional<ObjectDef> readInstance(const Ctx& ctx, const std::string& parentPath, const json& j, size_t index,
                                          const std::string& rename) {
        const std::string where = joinPath(parentPath, "#" + std::to_string(index));
        // The const operator[] must not be used on a missing key; readObject has already made sure
        // that "prefab" is there.
        const json& p = j["prefab"];
        if (!p.is_string() || p.get<std::string>().empty()) {
            error(ctx.file, where, "prefab", "expected a template name");
            return std::nullopt;
        }
        const std::string prefab = p.get<std::string>();
        // The name becomes part of a file path. Here ".." is refused anywhere in the name, so
        // "a..b" fails too, unlike in staysInside.
        if (prefab.find('/') != std::string::npos || prefab.find("..") != std::string::npos) {
            error(ctx.file, where, "prefab", "template names are plain names: " + prefab);
            return std::nullopt;
        }
        // Without this test a template that contains itself would be expanded without end. With A
        // placing B and B placing A, the message reads "A -> B -> A".
        if (std::find(stack_.begin(), stack_.end(), prefab) != stack_.end()) {
            std::string cycle;
            for (auto& s : stack_) cycle += s + " -> ";
            error(ctx.file, where, "prefab", "template cycle: " + cycle + prefab);
            return std::nullopt;
        }
        const json* tmpl = loadTemplate(ctx, where, prefab);
        // No error is added here: loadTemplate has already reported the reason, either now or when
        // the template was first asked for.
        if (!tmpl) return std::nullopt;

        std::string name;
        if (auto n = j.find("name"); n != j.end()) {
            if (!n->is_string() || n->get<std::string>().empty()) error(ctx.file, where, "name", "expected a name");
            else name = n->get<std::string>();
        }
        const json& root = (*tmpl)["root"];
        const std::string templateRootName = rootName(ctx, where, root, 0);
        // The name is chosen in this order: the one passed in by an enclosing template whose root
        // is this instance, then the instance's own "name", then the name of the template's root.
        if (!rename.empty()) name = rename;
        if (name.empty()) name = templateRootName;
        const std::string path = joinPath(parentPath, name);

        // Paths in the template are written from its root's own name, while `path` is where this
        // copy stands in the scene. This pair is what scenePath uses to point each copy's
        // references into that copy.
        Ctx inner{content_.prefabFile(prefab).string(), path, templateRootName};
        stack_.push_back(prefab);
        std::optional<ObjectDef> def = readObject(inner, parentPath, root, index, name);
        // Popped before the instance's own keys are read, because those belong to the outer file.
        // An instance of "Wire" can therefore have another "Wire" among its added children without
        // being taken for a cycle.
        stack_.pop_back();
        if (!def) return std::nullopt;
        def->name = name;

        // These keys are read into the finished copy, so a position given here replaces the
        // template's and a key left out keeps the template's value. They are read with `ctx`, not
        // `inner`, since their paths are written in the placing file's terms. The JSON library
        // iterates keys in sorted order, so children and components are added before overrides are
        // applied, whatever their order in the file.
        for (auto& [key, value] : j.items()) {
            if (key == "prefab" || key == "name" || readCommonKey(ctx, path, key, value, *def)) continue;
            if (key == "overrides") applyOverrides(ctx, path, prefab, value, *def);
            else if (key == "components") {
                if (!value.is_array()) error(ctx.file, path, key, "expected a list of components");
                else for (auto& c : value) readComponent(ctx, path, c, def->components);
            } else if (key == "children") readChildren(ctx, path, value, *def);
            else error(ctx.file, path, key, "unknown key of a template instance");
        }
        return def;
    }

    // The name a template root gets: its own, or for a root that is itself an instance, that instance's.
    std::string rootName(const Ctx& ctx, const std::string& where, const json& root, int depth) {
        // If template A has only {"prefab": "B"} as its root and B's root is named "Body", A's
        // root is called "Body" too, and references written in A start with "Body". An empty
        // result means no name could be found.
        if (auto n = root.find("name"); n != root.end() && n->is_string()) return n->get<std::string>();
        auto p = root.find("prefab");
        // Deep chains are cycles; readInstance reports them.
        if (p == root.end() || !p->is_string() || depth > 32) return "";
        const json* inner = loadTemplate(ctx, where, p->get<std::string>());
        return inner ? rootName(ctx, where, (*inner)["root"], depth + 1) : "";
    }

    // Walks down by child names and returns nullptr as soon as a part has no match. An empty path
    // gives `root` itself, which is how an override with the key "" reaches the instance's root.
    // Among children with the same name, the first one is taken.
    static ObjectDef* findDef(ObjectDef& root, const std::string& rel) {
        ObjectDef* o = &root;
        std::string_view p = rel;
        while (o && !p.empty()) {
            const size_t slash = p.find('/');
            const std::string_view head = p.substr(0, slash);
            ObjectDef* next = nullptr;
            for (auto& c : o->children)
                if (c.name == head) {
                    next = &c;
                    break;
                }
            o = next;
            // For "Panel/Wire" the first round looks for "Panel" and leaves "Wire"; after the last
            // part the view is empty and the loop ends.
            p = slash == std::string_view::npos ? std::string_view() : p.substr(slash + 1);
        }
        return o;
    }

    void applyOverrides(const Ctx& ctx, const std::string& path, const std::string& prefab, const json& value, ObjectDef& def) {
        if (!value.is_object()) {
            error(ctx.file, path, "overrides", "expected an object of overrides by child path");
            return;
        }
        // Every key is a path below the instance's root, without the root's name. A patch that
        // cannot be applied is reported and skipped, and the remaining ones are still tried.
        for (auto& [rel, patch] : value.items()) {
            const std::string target = rel.empty() ? path : path + "/" + rel;
            ObjectDef* o = findDef(def, rel);
            if (!o) {
                error(ctx.file, path, "overrides", "template " + prefab + " has no object \"" + rel + "\"");
                continue;
            }
            if (!patch.is_object()) {
                error(ctx.file, target, "overrides", "expected an object");
                continue;
            }
            for (auto& [key, v] : patch.items()) {
                if (readCommonKey(ctx, target, key, v, *o)) continue;
                if (key != "components" || !v.is_object()) {
                    error(ctx.file, target, key, "unknown key of an override (expected active, layer, position, rotation, scale, components)");
                    continue;
                }
                // Here "components" is an object from class name to fields, not a list as in an
                // object. It changes components that are already present and does not add any;
                // with two of the same class, the first is changed.
                for (auto& [cname, fields] : v.items()) {
                    auto comp = std::find_if(o->components.begin(), o->components.end(),
                                             [&name = cname](const ComponentDef& c) { return c.cls->name == name; });
                    if (comp == o->components.end()) {
                        error(ctx.file, target, cname, "template " + prefab + " has no component " + cname + " here");
                        continue;
                    }
                    readFields(ctx, target, *comp, fields);
                }
            }
        }
    }

    const json* loadTemplate(const Ctx& ctx, const std::string& where, const std::string& prefab) {
        // A stored nullptr is a file already found missing, so the caller gets nullptr again
        // without a second error.
        if (auto it = templates_.find(prefab); it != templates_.end()) return it->second.get();
        const auto file = content_.prefabFile(prefab);
        std::string text;
        if (!jsonsupport::readTextFile(file, text)) {
            // A missing template is blamed on the file that places it; errors in the contents
            // below are blamed on the template's own file.
            error(ctx.file, where, "prefab", "template not found: " + prefab + " (" + file.string() + ")");
            // Said once: a template placed many times would otherwise fill the log with the same line.
            templates_.emplace(prefab, nullptr);
            return nullptr;
        }
        auto j = parseJson(text, file.string(), kTemplateObject);
        if (!j) return nullptr;
        if (!j->contains("root") || !(*j)["root"].is_object()) {
            error(file.string(), "", "root", "a template file needs a \"root\" object");
            return nullptr;
        }
        // Problems with these extra keys do not stop the template from being used, so errors
        // inside its objects are still found in the same run.
        for (auto& [key, value] : j->items()) {
            if (key == "root") continue;
            if (key != "prefab") error(file.string(), "", key, "unknown key of a template file (expected prefab, root)");
            else if (!value.is_string() || value.get<std::string>() != prefab)
                error(file.string(), "", key, "template name does not match the file name " + prefab);
        }
        auto stored = std::make_unique<json>(std::move(*j));
        // The pointer stays valid as long as the parser: entries are not replaced or removed, and
        // each document lives in its own allocation. Callers depend on this, because they keep
        // using it while nested templates are being added.
        const json* ptr = stored.get();
        templates_.emplace(prefab, std::move(stored));
        return ptr;
    }

    // Every reference must name an object of the scene (and for components, one that carries the class).
    void checkRefs(const std::string& file, const std::vector<ObjectDef>& roots) {
        // Must run after the whole tree has been read, since a reference may point to an object
        // that comes later in the file. A std::function is used because the lambda calls itself.
        std::function<void(const ObjectDef&, const std::string&)> walk = [&](const ObjectDef& o, const std::string& path) {
            for (auto& c : o.components)
                for (auto& f : c.fields)
                    for (auto& r : f.refs) {
                        if (r.path.empty()) continue;
                        const ObjectDef* target = findInRoots(roots, r.path);
                        const std::string label = c.cls->name + "." + f.info->name;
                        // Report where the reference was written (a template's file, in its own words).
                        const std::string& where = r.file.empty() ? file : r.file;
                        if (!target) {
                            // The scene path is added only when it differs from the written one,
                            // as in: "Bomb/Wire" ("Level/Bomb2/Wire" in the scene).
                            error(where, path, label, "reference to a missing object \"" + r.written + "\"" +
                                                          (r.written != r.path ? " (\"" + r.path + "\" in the scene)" : ""));
                        } else if (f.info->type == FieldType::Component || f.info->type == FieldType::ComponentList) {
                            const bool fits = std::any_of(target->components.begin(), target->components.end(),
                                                          [&](const ComponentDef& d) { return classFits(*f.info, *d.cls); });
                            // For a component field it is not enough that the object exists: at
                            // least one of its components must be of a class the field accepts.
                            if (!fits) error(where, path, label, "\"" + r.written + "\" has no component this field can take");
                        }
                    }
            for (auto& child : o.children) walk(child, path + "/" + child.name);
        };
        for (auto& r : roots) walk(r, r.name);
    }

    static const ObjectDef* findInRoots(const std::vector<ObjectDef>& roots, const std::string& path) {
        const size_t slash = path.find('/');
        for (auto& r : roots) {
            if (r.name != path.substr(0, slash)) continue;
            if (slash == std::string::npos) return &r;
            // A root with the right name but without the rest of the path does not end the search;
            // the next root of that name is tried. The const_cast is there because findDef also
            // serves overrides, which need a mutable result; here the object is only read.
            if (ObjectDef* o = findDef(const_cast<ObjectDef&>(r), path.substr(slash + 1))) return o;
        }
        return nullptr;
    }

    bool classFits(const FieldInfo& info, const ComponentClass& cls) {
        auto key = std::make_pair(&info, &cls);
        if (auto it = fits_.find(key); it != fits_.end()) return it->second;
        // Whether a class fits can be asked only of an instance, so one is created for the test
        // and discarded at the end of the call. The answer is kept per field and class, which
        // avoids creating a component for every reference. A field without an `accepts` test takes
        // nothing.
        auto probe = cls.create();
        const bool fits = info.accepts && info.accepts(probe.get());
        fits_.emplace(key, fits);
        return fits;
    }

private:
    const Content& content_;
    SceneParse& result_;
    // Names of the templates being expanded right now, outermost first.
    std::vector<std::string> stack_;
    static constexpr size_t kMaxDepth = 64;
    size_t depth_ = 0;  // levels of children being read
    // Templates placed inside templates multiply: a few lines can describe millions of objects. The
    // most crowded bomb has about a thousand.
    static constexpr size_t kMaxObjects = 100000;
    // Counts over the whole parse and never goes down, so objects from every expanded template add
    // up.
    size_t objects_ = 0;
    // Parsed templates by name; a nullptr value marks a missing file.
    std::map<std::string, std::unique_ptr<json>> templates_;
    std::map<std::pair<const FieldInfo*, const ComponentClass*>, bool> fits_;
};

} // namespace

namespace {
// Declared ahead because the two call each other: a scene with "objectsOf" reads another scene
// file. `mayShare` says whether "objectsOf" is allowed; the second call passes false, so the chain
// ends after one step.
SceneParse parseScene(const Content& content, const std::string& text, const std::string& file, bool mayShare);
SceneParse readSceneFile(const Content& content, const std::string& name, bool mayShare);
} // namespace

SceneParse parseSceneText(const Content& content, const std::string& text, const std::string& file) {
    return parseScene(content, text, file, true);
}

namespace {

SceneParse parseScene(const Content& content, const std::string& text, const std::string& file, bool mayShare) {
    SceneParse result;
    Parser parser(content, result);
    auto j = parser.parseJson(text, file, "an object with \"objects\" or \"objectsOf\"");
    if (!j) return result;
    SceneDef scene;
    scene.file = file;
    // The name comes from the file: "scenes/Level01.json" gives "Level01". A "scene" key can only
    // confirm it.
    scene.name = std::filesystem::path(file).stem().string();
    Parser::Ctx ctx{file, "", ""};
    for (auto& [key, value] : j->items()) {
        if (key == "scene") {
            if (!value.is_string()) parser.error(file, "", key, "expected the scene's name");
            else if (value.get<std::string>() != scene.name)
                parser.error(file, "", key, "scene name \"" + value.get<std::string>() + "\" does not match the file name");
        } else if (key == "objects") {
            if (!value.is_array()) {
                parser.error(file, "", key, "expected a list of objects");
                continue;
            }
            // With both keys present the roots would depend on which one is read last, so the pair
            // is refused.
            if (j->contains("objectsOf")) {
                parser.error(file, "", key, "a scene has its own objects or those of another (objectsOf), not both");
                continue;
            }
            for (size_t i = 0; i < value.size(); ++i)
                if (auto o = parser.readObject(ctx, "", value[i], i)) scene.roots.push_back(std::move(*o));
        } else if (key == "objectsOf") {
            // A second name for a scene (the main menu's "Level01" is the first level): one copy of the
            // level to keep up to date.
            if (!value.is_string()) {
                parser.error(file, "", key, "expected the name of the scene whose objects this one has");
                continue;
            }
            if (!mayShare) {
                parser.error(file, "", key, "names a scene that itself has another scene's objects; name that one instead");
                continue;
            }
            // The other file is read by its own parser, with its own object count and template
            // cache. Only its roots are taken over; this scene keeps its own name and file.
            SceneParse other = readSceneFile(content, value.get<std::string>(), false);
            for (auto& e : other.errors) result.errors.push_back(std::move(e));
            // The other scene is present only if it had no errors, so checking its references
            // again below does not report the same problem twice.
            if (other.scene) scene.roots = std::move(other.scene->roots);
        } else {
            parser.error(file, "", key, "unknown key of a scene file (expected scene, objects, objectsOf)");
        }
    }
    parser.checkRefs(file, scene.roots);
    // One error anywhere is enough to withhold the scene, so a caller never gets a partly read
    // tree.
    if (result.errors.empty()) result.scene = std::move(scene);
    return result;
}

SceneParse readSceneFile(const Content& content, const std::string& name, bool mayShare) {
    const auto file = content.sceneFile(name);
    // The path above is built only to name the file in the message; nothing is opened before the
    // name has passed this test.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
        SceneParse r;
        r.errors.push_back({file.string(), "", "", "not a scene name: \"" + name + "\""});
        return r;
    }
    std::string text;
    if (!jsonsupport::readTextFile(file, text)) {
        SceneParse r;
        r.errors.push_back({file.string(), "", "", "no scene named \"" + name + "\" (file missing or unreadable)"});
        return r;
    }
    return parseScene(content, text, file.string(), mayShare);
}

} // namespace

SceneParse parseSceneFile(const Content& content, const std::string& name) { return readSceneFile(content, name, true); }

SceneParse parsePrefab(const Content& content, const std::string& name) {
    // A one-object scene holding an instance of the template; its paths stay the template's own.
    const std::string text = json{{"objects", json::array({json{{"prefab", name}}})}}.dump();
    // For "Bomb" the text is {"objects":[{"prefab":"Bomb"}]}. The instance has no name, so the
    // root keeps the template's. Passing the template's file makes errors of this wrapper point
    // there.
    SceneParse r = parseSceneText(content, text, content.prefabFile(name).string());
    // parseScene has set the name from the file's stem, but a lone template is not a scene.
    if (r.scene) r.scene->name.clear();
    return r;
}

// Takes a file path rather than a template name, so the file can lie outside the folder that
// prefabFile points to. Templates placed inside it are still looked up by name.
SceneParse parseTemplateFile(const Content& content, const std::filesystem::path& path) {
    SceneParse result;
    Parser parser(content, result);
    const std::string file = path.string();
    std::string text;
    if (!jsonsupport::readTextFile(path, text)) {
        parser.error(file, "", "", "file missing or unreadable");
        return result;
    }
    auto j = parser.parseJson(text, file, kTemplateObject);
    if (!j) return result;
    if (!j->contains("root") || !(*j)["root"].is_object()) {
        parser.error(file, "", "root", "a template file needs a \"root\" object");
        return result;
    }
    const std::string stem = path.stem().string();
    for (auto& [key, value] : j->items()) {
        if (key == "root") continue;
        if (key != "prefab") parser.error(file, "", key, "unknown key of a template file (expected prefab, root)");
        else if (!value.is_string() || value.get<std::string>() != stem)
            parser.error(file, "", key, "template name does not match the file name " + stem);
    }
    // The file's own paths start at its root's name, which the copy keeps: they map to themselves.
    SceneDef scene;
    scene.file = path;
    // A root that cannot be read has left an error behind, so a successful result holds exactly
    // one root. Position 0 only shows up in messages, as "#0".
    if (auto root = parser.readObject(Parser::Ctx{file, "", ""}, "", (*j)["root"], 0)) scene.roots.push_back(std::move(*root));
    parser.checkRefs(file, scene.roots);
    if (result.errors.empty()) result.scene = std::move(scene);
    return result;
}

} // namespace fl
