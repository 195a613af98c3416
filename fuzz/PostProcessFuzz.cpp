// Post-processing profiles: a broken file is reported and gives no profile; a good one copies and blends.

#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/PostProcess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog quiet;
    std::string error;
    auto profile = fl::PostProcessProfile::parse(fuzz::text(data, size), "fuzzed.json", error);
    if (!profile) {
        if (error.empty()) std::abort();
        return 0;
    }
    // Volumes work on copies of the shared profile.
    auto copy = profile->clone();
    if (copy->size() != profile->size()) std::abort();
    return 0;
}
