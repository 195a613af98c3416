#pragma once
// The game's settings file, content/settings.json: one JSON object of text values ("shareBaseUrl",
// "shareAppId", ...). Every address or id the game hands to the outside is a setting here, never a
// literal in code. The environment variable FUSELAB_SETTING_<key> (the key as written, e.g.
// FUSELAB_SETTING_shareBaseUrl) overrides the file, so tests and builds can point elsewhere.

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/World.h"

namespace fl {

class Settings : public Service {
public:
    // Reads settings.json of the world's content folder (at the first lookup).
    static std::unique_ptr<Settings> makeDefault(World& world);
    Settings(World& world, std::filesystem::path file);

    // The text of setting `key`: the environment override, else the file's value. A missing or broken
    // file, or a missing key, is reported once (world.reportError) and reads as "".
    std::string get(const std::string& key);
    // Whether `key` has a value (environment or file); only a missing or broken file is reported.
    bool has(const std::string& key);
    // The file the settings come from.
    const std::filesystem::path& file() const { return file_; }
    // Where the value of `key` comes from, for errors about it: "environment variable FUSELAB_SETTING_<key>"
    // while that variable is set, else the file's path.
    std::string source(const std::string& key) const;
    // Forgets the file's values and the errors already reported; the next lookup reads the file again.
    void reload();

    // The environment variable that overrides `key`.
    static std::string environmentName(const std::string& key);

private:
    void ensureLoaded();

    World* world_;
    std::filesystem::path file_;
    bool loaded_ = false;
    bool fileOk_ = false;
    std::map<std::string, std::string> values_;
    std::set<std::string> reportedKeys_;
};

} // namespace fl
