// The preference file as the game finds it on disk: any bytes either load or are moved aside with the
// store left empty; a store that loads is saved and read back unchanged.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "platform/Preferences.h"

namespace {

bool sameValue(const fl::Preferences::Value& a, const fl::Preferences::Value& b) {
    if (a.index() != b.index()) return false;
    if (const int* i = std::get_if<int>(&a)) return *i == std::get<int>(b);
    // Bit for bit: NaN and -0 must come back as they were.
    const float fa = std::get<float>(a), fb = std::get<float>(b);
    return std::memcmp(&fa, &fb, sizeof fa) == 0 || (std::isnan(fa) && std::isnan(fb));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog quiet;
    const auto dir = fuzz::scratchDir() / "prefs";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / "prefs.json";
    fuzz::writeFile(file, fuzz::text(data, size));

    fl::Preferences prefs(file);
    if (!prefs.movedAside().empty()) {
        // A rejected file starts an empty store and is kept beside it, byte for byte.
        if (!prefs.values().empty() || std::filesystem::exists(file)) std::abort();
        if (std::filesystem::file_size(prefs.movedAside()) != size) std::abort();
        return 0;
    }
    // Saving writes the whole store; a fresh reader must see exactly what was loaded, plus the new key.
    auto expected = prefs.values();
    prefs.setInt("fuzz.saved", 1);
    expected["fuzz.saved"] = 1;
    fl::Preferences again(file);
    if (!again.movedAside().empty() || again.values().size() != expected.size()) std::abort();
    for (const auto& [key, value] : expected) {
        auto it = again.values().find(key);
        if (it == again.values().end() || !sameValue(it->second, value)) std::abort();
    }
    return 0;
}
