/*
 * Looks up text settings by key, first in the process environment, then in a JSON file that is
 * read at the first lookup the environment doesn't answer. The parsed values and the keys already
 * reported as absent are kept until reload() clears them. Failures go to the world's error report
 * and the caller gets an empty string.
 */
#include "platform/Settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/JsonSupport.h"

namespace fl {

std::unique_ptr<Settings> Settings::makeDefault(World& world) {
    return std::make_unique<Settings>(world, world.content().asset("settings.json"));
}

Settings::Settings(World& world, std::filesystem::path file) : world_(&world), file_(std::move(file)) {}

std::string Settings::environmentName(const std::string& key) { return "FUSELAB_SETTING_" + key; }

std::string Settings::source(const std::string& key) const {
    const std::string name = environmentName(key);
    if (std::getenv(name.c_str())) return "environment variable " + name;
    return file_.string();
}

void Settings::reload() {
    loaded_ = false;
    fileOk_ = false;
    values_.clear();
    reportedKeys_.clear();
}

void Settings::ensureLoaded() {
    if (loaded_) return;
    // Set before the read, so a missing or broken file is reported once and not tried again at
    // every lookup until reload().
    loaded_ = true;
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        world_->reportError(fmt::format("{}: settings file missing or unreadable", file_.string()));
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    nlohmann::json j;
    if (jsonsupport::FileError e; !jsonsupport::parseObject(text.str(), file_.string(), "an object of settings", j, e)) {
        world_->reportError(e.text());
        return;
    }
    // get() reports absent keys only when this is set, so a file that failed to parse doesn't add
    // an error per key.
    fileOk_ = true;
    for (auto& [key, value] : j.items()) {
        if (value.is_string()) values_[key] = value.get<std::string>();
        else world_->reportError(fmt::format("{}: {}: expected a text value", file_.string(), key));
    }
}

bool Settings::has(const std::string& key) {
    // A variable that is set but empty still counts as present, and get() then returns that empty
    // text.
    if (std::getenv(environmentName(key).c_str())) return true;
    ensureLoaded();
    return values_.count(key) > 0;
}

std::string Settings::get(const std::string& key) {
    if (const char* env = std::getenv(environmentName(key).c_str())) return env;
    ensureLoaded();
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    // A missing file was reported already; a missing key is reported once per key.
    if (fileOk_ && reportedKeys_.insert(key).second)
        world_->reportError(fmt::format("{}: no setting \"{}\" (and no {} in the environment)", file_.string(), key,
                                        environmentName(key)));
    return {};
}

} // namespace fl
