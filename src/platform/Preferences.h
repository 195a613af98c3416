#pragma once
// The key-value preference store: typed int and float values under text keys, kept in one file in the
// player's data directory. Every write replaces the file atomically (temporary file, flush, rename), so a
// crash at any moment leaves either the old or the new value of every key.

#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace fl {

class Preferences {
public:
    // An in-memory store that never touches the disk (tests that need no file).
    Preferences() = default;
    // Opens the store backed by `file`. A missing file is an empty store; a corrupt or unreadable one is
    // logged once, moved aside next to itself (never overwritten) and the store starts empty.
    explicit Preferences(std::filesystem::path file);

    // Absent keys, and keys holding the other type, read as 0.
    int getInt(const std::string& key) const;
    float getFloat(const std::string& key) const;
    bool hasKey(const std::string& key) const;

    // Each write is durable when the call returns; a failed write is logged and keeps the value in memory.
    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    // Removes every key (the runner's `prefs clear`; the game itself never deletes keys).
    void deleteAll();

    const std::filesystem::path& file() const { return file_; }
    // Where the last corrupt file was moved, empty if none was.
    const std::filesystem::path& movedAside() const { return movedAside_; }

    using Value = std::variant<int, float>;
    const std::map<std::string, Value>& values() const { return values_; }

private:
    void load();
    void save();

    std::filesystem::path file_;
    std::filesystem::path movedAside_;
    std::map<std::string, Value> values_;
    bool writable_ = true;
    // A store that may not be written says so once, not on every change.
    bool warnedUnsaved_ = false;
};

} // namespace fl
