/*
 * Hands out the one VideoCodecs object the program uses, either linked in or fetched from a shared
 * library. With a library, videoCodecs tries the candidate paths in order through openVideoModule,
 * once per run, and publishes the first success in an atomic that loadedVideoCodecs reads without
 * triggering a load. If every path fails, the joined reasons are kept and given to each later
 * caller.
 */
#include "platform/sdl/VideoCodecs.h"

#include <atomic>
#include <mutex>
#include <vector>

#include <SDL2/SDL.h>

#include "platform/Log.h"

#if defined(FUSELAB_VIDEO_BUILT_IN)
extern "C" const fl::VideoCodecs* fuselab_video_codecs();
#endif

namespace fl {
namespace {

#if !defined(FUSELAB_VIDEO_BUILT_IN)
// Where the module may be: beside the program (an installed game), then the build folder that made it
// (the tests and benchmarks, which run from folders of their own).
std::vector<std::filesystem::path> moduleCandidates() {
    std::vector<std::filesystem::path> out;
    if (char* base = SDL_GetBasePath()) {
        out.push_back(std::filesystem::path(base) / kVideoModuleFile);
        SDL_free(base);
    }
#if defined(FUSELAB_VIDEO_MODULE_DIR)
    const std::filesystem::path built = std::filesystem::path(FUSELAB_VIDEO_MODULE_DIR) / kVideoModuleFile;
    // The emptiness test must come first, since front() needs an element; an equal path is dropped
    // so one failure isn't tried and reported twice.
    if (out.empty() || out.front() != built) out.push_back(built);
#endif
    return out;
}

// Atomic because loadedVideoCodecs reads it without passing through the call_once that writes it;
// null until a module opens.
std::atomic<const VideoCodecs*> opened{nullptr};
#endif

} // namespace

const VideoCodecs* openVideoModule(const std::filesystem::path& file, std::string& error) {
    // The module stays loaded for the rest of the run: its decoders and threads may outlive any one user.
    void* handle = SDL_LoadObject(file.c_str());
    if (!handle) {
        error = "the video module " + file.string() + " cannot be opened: " + SDL_GetError();
        return nullptr;
    }
    using Entry = const VideoCodecs* (*)();
    auto entry = reinterpret_cast<Entry>(SDL_LoadFunction(handle, kVideoModuleEntry));
    const VideoCodecs* codecs = entry ? entry() : nullptr;
    if (!codecs) {
        error = "the video module " + file.string() + " has no " + kVideoModuleEntry;
        return nullptr;
    }
    // Checked before any other virtual call, as a differing interface may lay out its functions
    // differently.
    if (codecs->interfaceVersion() != VideoCodecs::kInterfaceVersion) {
        error = "the video module " + file.string() + " was built from other sources (interface " +
                std::to_string(codecs->interfaceVersion()) + ", this program's is " +
                std::to_string(VideoCodecs::kInterfaceVersion) + ")";
        return nullptr;
    }
    return codecs;
}

bool videoCodecsBuiltIn() {
#if defined(FUSELAB_VIDEO_BUILT_IN)
    return true;
#else
    return false;
#endif
}

const VideoCodecs* loadedVideoCodecs() {
#if defined(FUSELAB_VIDEO_BUILT_IN)
    return fuselab_video_codecs();
#else
    return opened.load();
#endif
}

const VideoCodecs* videoCodecs(std::string& error) {
#if defined(FUSELAB_VIDEO_BUILT_IN)
    (void)error;
    return fuselab_video_codecs();
#else
    static std::once_flag once;
    static const VideoCodecs* codecs = nullptr;
    static std::string why;
    std::call_once(once, [] {
        std::string tried;
        for (const std::filesystem::path& file : moduleCandidates()) {
            std::string e;
            // A failed try leaves codecs null and moves on to the next path.
            if ((codecs = openVideoModule(file, e))) {
                opened.store(codecs);
                return;
            }
            // Two failures a and b join as "a; b".
            tried += (tried.empty() ? "" : "; ") + e;
        }
        why = tried.empty() ? std::string("no place to look for the video module ") + kVideoModuleFile : tried;
        why += "; videos stay black";
        Log::line("video: " + why);
    });
    // call_once has finished for every caller here, so both statics are read without a lock.
    if (!codecs) error = why;
    return codecs;
#endif
}

} // namespace fl
