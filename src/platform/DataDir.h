#pragma once
// Where the player's data (preferences, log) lives.

#include <filesystem>
#include <optional>

namespace fl {

// The data directory: `override` if given, else $FUSELAB_DATA_DIR, else $XDG_DATA_HOME/fuselab, else
// ~/.local/share/fuselab. The folder is created if missing.
std::filesystem::path dataDirectory(const std::optional<std::filesystem::path>& override = std::nullopt);

// File name of the preference store inside the data directory.
inline constexpr const char* kPreferencesFile = "preferences.json";
inline constexpr const char* kLogFile = "fuselab.log";

} // namespace fl
