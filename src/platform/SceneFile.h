#pragma once
// Scene and template (prefab) files: JSON under content/scenes and content/prefabs, parsed into plain
// definition structs with defaults and checked whole before any object is built, so a bad file is
// reported (file, object path, field) and never half-built. The format is written down in content/README.md.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Registry.h"

namespace fl {

struct SceneError {
    std::string file;
    std::string object;  // path from the scene root, empty for the file as a whole
    std::string field;   // "component.field", or a key of the object, or empty
    std::string message;
    std::string text() const;
};

// A reference written in a field, resolved to an object of the same scene after building.
struct RefDef {
    std::string path;     // from the scene root, '/' between names; empty for null
    std::string written;  // as the file wrote it (inside a template: from the template's root)
    std::string file;     // the file that wrote it
};

struct FieldDef {
    const FieldInfo* info = nullptr;
    Value value;                // for plain fields
    std::vector<RefDef> refs;   // for Object/Component fields (one) and their lists
};

struct ComponentDef {
    const ComponentClass* cls = nullptr;
    bool enabled = true;
    std::vector<FieldDef> fields;
};

struct ObjectDef {
    std::string name;
    bool active = true;
    int layer = 0;
    bool keepAcrossLoads = false;
    Vec3 position{0.0f};
    Vec3 rotation{0.0f};  // Euler degrees
    Vec3 scale{1.0f};
    std::vector<ComponentDef> components;
    std::vector<ObjectDef> children;
};

struct SceneDef {
    std::string name;
    std::filesystem::path file;
    std::vector<ObjectDef> roots;
};

// Where scene files, templates and assets are found.
class Content {
public:
    explicit Content(std::filesystem::path root = {}) : root_(std::move(root)) {}
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path sceneFile(const std::string& name) const { return root_ / "scenes" / (name + ".json"); }
    std::filesystem::path prefabFile(const std::string& name) const { return root_ / "prefabs" / (name + ".json"); }
    std::filesystem::path asset(const std::string& path) const { return root_ / path; }
    // Whether `file` is something a loader may open: false, with `why` set, for a missing path, a folder,
    // or anything else that is not a regular file (opening a pipe would wait for a writer for ever).
    static bool isReadableFile(const std::filesystem::path& file, std::string& why);
    bool hasScene(const std::string& name) const;
    // A relative path with no ".." in it: it cannot name a file outside the content folder.
    static bool staysInside(const std::string& path);
    // Every scene in content/scenes, by name.
    std::vector<std::string> sceneNames() const;

private:
    std::filesystem::path root_;
};

struct SceneParse {
    std::optional<SceneDef> scene;
    std::vector<SceneError> errors;
    bool ok() const { return scene.has_value() && errors.empty(); }
    // All errors, one per line.
    std::string errorText() const;
};

// Reads and checks the scene `name` (content/scenes/NAME.json) with every template it uses.
SceneParse parseSceneFile(const Content& content, const std::string& name);
// Parses scene JSON text; `file` names it in errors.
SceneParse parseSceneText(const Content& content, const std::string& text, const std::string& file);
// Reads and checks template `name` as a one-object scene (its root is the only root).
SceneParse parsePrefab(const Content& content, const std::string& name);
// Reads and checks a template file at an explicit path (resources by path) as a one-object scene; an
// optional `prefab` key must equal the file's name without its extension.
SceneParse parseTemplateFile(const Content& content, const std::filesystem::path& file);

} // namespace fl
