#include "platform/DataDir.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "platform/Log.h"

namespace fl {
namespace {

namespace fs = std::filesystem;

const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

fs::path homeDirectory() {
    if (const char* home = env("HOME")) return home;
    // Started without HOME (a service, a stripped-down shell): ask the user database.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return found->pw_dir;
    return fs::current_path();
}

} // namespace

std::filesystem::path dataDirectory(const std::optional<std::filesystem::path>& override) {
    fs::path dir;
    if (override && !override->empty()) {
        dir = *override;
    } else if (const char* fromEnv = env("FUSELAB_DATA_DIR")) {
        dir = fromEnv;
    } else if (const char* xdg = env("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute()) {
        // The XDG rules say a relative XDG_DATA_HOME is invalid and must be ignored.
        dir = fs::path(xdg) / "fuselab";
    } else {
        dir = homeDirectory() / ".local" / "share" / "fuselab";
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Not fatal: the preference store and the log report their own failures to write.
    if (ec) Log::line(fmt::format("DataDir: cannot create {} ({})", dir.string(), ec.message()));
    return dir;
}

} // namespace fl
