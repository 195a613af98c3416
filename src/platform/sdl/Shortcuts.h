#pragma once
// Desktop keys that press on-screen controls, read from content/shortcuts.json:
//
//     {"shortcuts": [{"key": "1", "binding": "InGameMenu.ChangeTool(0)"},
//                    {"key": "Escape", "binding": "InGameMenu.PauseGame"}]}
//
// A key press clicks the topmost active, interactable button whose bindings call that operation (with
// that argument) on a component of that class, as a player's click would, provided a player could
// reach it (no other control covers it). No such button: nothing happens.
// Internal to platform/sdl.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fl {

class World;

class Shortcuts {
public:
    struct Entry {
        std::string key;        // a key name as the input model reads it ("1", "Escape")
        std::string binding;    // as written: "Class.Operation" or "Class.Operation(argument)"
        std::string className;
        std::string operation;
        std::optional<std::string> argument;
    };

    // Reads the file; on any error no shortcut is kept and `error` names the file, the entry and the
    // field. A missing file is no error (no shortcuts).
    bool load(const std::filesystem::path& file, std::string& error);
    // The same for text already read; `file` names it in errors.
    bool loadText(const std::string& text, const std::string& file, std::string& error);
    // Clicks the control bound to every shortcut of `key`; true when a button was clicked.
    bool press(World& world, std::string_view key) const;
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

} // namespace fl
