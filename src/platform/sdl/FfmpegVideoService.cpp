#include "platform/sdl/FfmpegVideoService.h"

#include <chrono>
#include <future>
#include <system_error>

#include <fmt/format.h>

#include "platform/GameObject.h"
#include "platform/sdl/VideoCodecs.h"

namespace fl {

// A player's decoder: made at once when the codecs are loaded, else opened on a thread of its own while
// the video module loads (the splash's video starts in the first frame, and a launch does not wait for
// FFmpeg's libraries). Until it is open the player shows no picture and, waiting for its first one,
// holds its time; a decoder that never opens leaves the video black for its length.
class FfmpegVideoService::Entry {
public:
    explicit Entry(std::unique_ptr<VideoDecoder> decoder) : decoder_(std::move(decoder)) {}
    explicit Entry(std::future<Opened> opening) : opening_(std::move(opening)) {}

    // The decoder once it is open (waiting for it with `wait`), or nullptr while it opens or when it failed.
    VideoDecoder* decoder(bool wait) const {
        if (!decoder_ && opening_.valid() &&
            (wait || opening_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
            Opened opened = opening_.get();
            decoder_ = std::move(opened.decoder);
            error_ = std::move(opened.error);
            if (decoder_) decoder_->setPlaying(playing_);
        }
        return decoder_.get();
    }
    // Nothing will come: the decoder did not open.
    bool failed() const { return !decoder_ && !opening_.valid(); }
    // The reason it did not open, the first time it is asked.
    std::string takeError() {
        if (reported_ || !failed()) return {};
        reported_ = true;
        return error_;
    }
    void setPlaying(bool playing) {
        playing_ = playing;
        if (VideoDecoder* d = decoder(false)) d->setPlaying(playing);
    }

private:
    mutable std::unique_ptr<VideoDecoder> decoder_;
    mutable std::future<Opened> opening_;
    mutable std::string error_;
    bool reported_ = false;
    bool playing_ = false;
};

namespace {

// Makes, opens and starts a decoder for `file`; the reason in `error` when it cannot.
std::unique_ptr<VideoDecoder> startDecoder(const VideoCodecs& codecs, const std::filesystem::path& file,
                                           double frameRate, std::string& error) {
    std::unique_ptr<VideoDecoder> decoder = codecs.makeDecoder();
    if (!decoder->open(file, frameRate, error) || !decoder->start(error)) return nullptr;
    return decoder;
}

} // namespace

FfmpegVideoService::FfmpegVideoService(World& world, Pacing pacing, std::filesystem::path module)
    : world_(world), pacing_(pacing), module_(std::move(module)) {}

FfmpegVideoService::~FfmpegVideoService() { decoders_.clear(); }

const VideoCodecs* FfmpegVideoService::loadedCodecs() const {
    if (const VideoCodecs* codecs = codecs_.load()) return codecs;
    return module_.empty() ? loadedVideoCodecs() : nullptr;
}

bool FfmpegVideoService::open(VideoPlayer& player, MediaInfo& info, std::string& error) {
    close(player);
    const std::filesystem::path file = world_.content().asset(player.file.path);
    const MediaInfo* probed = probes_.get(file, error);
    if (!probed) return false;
    info = *probed;
    // The player refuses a file without pictures itself; nothing to decode for it.
    if (!info.hasVideo) return true;
    if (const VideoCodecs* codecs = loadedCodecs()) {
        std::unique_ptr<VideoDecoder> decoder = startDecoder(*codecs, file, info.frameRate, error);
        if (!decoder) return false;
        decoders_.emplace(&player, std::make_unique<Entry>(std::move(decoder)));
        return true;
    }
    const double frameRate = info.frameRate;
    std::future<Opened> opening;
    try {
        opening = std::async(std::launch::async, [this, file, frameRate] {
            Opened opened;
            std::string why;
            const VideoCodecs* codecs = module_.empty() ? videoCodecs(why) : openVideoModule(module_, why);
            if (codecs) {
                codecs_.store(codecs);
                opened.decoder = startDecoder(*codecs, file, frameRate, why);
            }
            if (!opened.decoder) opened.error = "cannot be decoded: " + why;
            return opened;
        });
    } catch (const std::system_error& e) {
        error = std::string("cannot start opening the video decoder: ") + e.what();
        return false;
    }
    decoders_.emplace(&player, std::make_unique<Entry>(std::move(opening)));
    return true;
}

bool FfmpegVideoService::frameReady(const VideoPlayer& player) const {
    auto it = decoders_.find(&player);
    if (it == decoders_.end()) return true;
    const bool lockstep = pacing_ == Pacing::Lockstep;
    VideoDecoder* decoder = it->second->decoder(lockstep);
    if (!decoder) return it->second->failed();
    return lockstep ? decoder->waitReady() : decoder->ready();
}

void FfmpegVideoService::play(VideoPlayer& player) {
    if (auto it = decoders_.find(&player); it != decoders_.end()) it->second->setPlaying(true);
}

void FfmpegVideoService::pause(VideoPlayer& player) {
    if (auto it = decoders_.find(&player); it != decoders_.end()) it->second->setPlaying(false);
}

void FfmpegVideoService::show(VideoPlayer& player) {
    auto it = decoders_.find(&player);
    if (it == decoders_.end()) return;
    const bool lockstep = pacing_ == Pacing::Lockstep;
    std::string problem;
    if (VideoDecoder* decoder = it->second->decoder(lockstep)) {
        if (decoder->show(player.time(), nextSerial_, lockstep, problem)) ++nextSerial_;
    } else {
        problem = it->second->takeError();
    }
    if (!problem.empty())
        world_.reportError(fmt::format("{}: object \"{}\": VideoPlayer.file: the video {}",
                                       world_.content().asset(player.file.path).string(), player.gameObject().path(),
                                       problem));
}

void FfmpegVideoService::close(VideoPlayer& player) { decoders_.erase(&player); }

const VideoFrame* FfmpegVideoService::currentFrame(const VideoPlayer& player) const {
    auto it = decoders_.find(&player);
    VideoDecoder* decoder = it == decoders_.end() ? nullptr : it->second->decoder(false);
    return decoder ? decoder->picture() : nullptr;
}

double FfmpegVideoService::shownTime(const VideoPlayer& player) const {
    auto it = decoders_.find(&player);
    VideoDecoder* decoder = it == decoders_.end() ? nullptr : it->second->decoder(false);
    return decoder ? decoder->shownTime() : -1.0;
}

int FfmpegVideoService::seekCount(const VideoPlayer& player) const {
    auto it = decoders_.find(&player);
    VideoDecoder* decoder = it == decoders_.end() ? nullptr : it->second->decoder(false);
    return decoder ? decoder->seeks() : 0;
}

} // namespace fl
