#pragma once
// What every fuzz program shares: the game's content folder, a scratch folder of its own and a silent log.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/Log.h"

namespace fuzz {

inline std::string text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

// The shipped content: templates, materials and clips a fuzzed file may name. Read, never written.
inline const std::filesystem::path& contentDir() {
    static const std::filesystem::path dir = FUSELAB_CONTENT_DIR;
    return dir;
}

// One folder per process, below FUSELAB_FUZZ_SCRATCH (scripts/fuzz.sh sets it and removes it after the run:
// libFuzzer ends without running exit handlers), else on tmpfs where there is one, so the thousands of
// writes a second stay in memory.
inline const std::filesystem::path& scratchDir() {
    static const std::filesystem::path dir = [] {
        const char* given = std::getenv("FUSELAB_FUZZ_SCRATCH");
        std::filesystem::path base = given && *given ? std::filesystem::path(given)
                                     : std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                          : std::filesystem::temp_directory_path();
        auto d = base / ("fuselab-fuzz-" + std::to_string(::getpid()));
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

inline void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Errors still go through the engine's log, as in the game, but are dropped instead of printed: a line
// per input would cost more than the parsing.
class QuietLog {
public:
    QuietLog() : capture_(true) {}

private:
    fl::LogCapture capture_;
};

} // namespace fuzz
