// fuselab_prefs_crash_writer DIR KEYS: saves preference keys in a fixed order, forever, so the crash test can kill
// it at any moment and check that what survives on disk is a clean prefix of the writes.
//
// Round r writes k0..k{KEYS-1} in order; even keys hold the int r, odd keys the float r + 0.25.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/DataDir.h"
#include "platform/Preferences.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[2]) <= 0) {
        std::fputs("usage: fuselab_prefs_crash_writer DIR KEYS\n", stderr);
        return 2;
    }
    const int keys = std::atoi(argv[2]);
    fl::Preferences prefs(std::filesystem::path(argv[1]) / fl::kPreferencesFile);
    auto key = [](int i) { return "k" + std::to_string(i); };

    // Carry on exactly where the last run stopped. Each write raises one key by one round, so the number
    // of writes already on disk is the sum of the stored rounds (a float key's round is its whole part).
    long long next = 0;
    for (int i = 0; i < keys; ++i)
        next += i % 2 == 0 ? prefs.getInt(key(i)) : static_cast<int>(prefs.getFloat(key(i)));

    // The test starts its clock only once we are past loading.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (;; ++next) {
        const int round = static_cast<int>(next / keys) + 1;
        const int i = static_cast<int>(next % keys);
        if (i % 2 == 0)
            prefs.setInt(key(i), round);
        else
            prefs.setFloat(key(i), static_cast<float>(round) + 0.25f);
    }
}
